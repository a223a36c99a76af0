#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv_peers {

// One record of the synchronization protocol as the loopback server sees it. The server has
// its own framing code, apart from the client's, so that a mistake cannot cancel itself out.
struct SyncRecord {
  uint16_t id = 0;
  uint16_t type = 0;
  std::string payload;
  // An answer whose payload is already framed bytes, sent as they are.
  bool framed = false;
  // A plain connection ends once this answer has gone, as when the network breaks.
  bool close_after = false;
};

inline constexpr uint16_t kSyncKeepAliveId = 9999;
inline constexpr size_t kSyncSegmentSize = 4096;
// The password scrambling key; the client library has its own copy.
inline constexpr uint32_t kSyncScrambleKey = 0x6D3A92C5u;

// Takes bytes as they arrive and gives back whole records; keep-alives are counted and dropped.
class SyncFrameReader {
 public:
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole record, or nullopt when more bytes are needed or the stream is bad.
  std::optional<SyncRecord> Next();
  bool Malformed() const { return malformed_; }
  int KeepAlives() const { return keep_alives_; }

 private:
  std::string buffer_;
  std::optional<SyncRecord> partial_;
  uint32_t next_segment_ = 0;
  bool malformed_ = false;
  int keep_alives_ = 0;
};

// A record cut into segments of at most segment_size bytes, little-endian headers.
std::string EncodeSyncRecord(const SyncRecord& record, size_t segment_size = kSyncSegmentSize);

// The bytes of an encoded record from a resume point on: the segment numbered `segment` from
// `offset` (counted after its length field, header included), then the segments after it, each
// keeping its number. Offset 0 means the whole record. Empty when the point lies outside it.
std::string ResumeEncodedRecord(const std::string& encoded, uint32_t segment, uint32_t offset);

// The text of a scrambled block (its u16 length taken off), or nullopt when it does not fit.
std::optional<std::string> UnscrambleBlock(std::string_view block);

}  // namespace qv_peers
