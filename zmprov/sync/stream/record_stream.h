#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <vector>

#include "zmprov/engine/digest/digests.h"
#include "zmprov/sync/stream/client_sync_stream.h"
#include "zmprov/sync/stream/stream_error.h"

namespace zm::sync {

// Segment header layout; all integers little-endian.
inline constexpr size_t kFirstHeaderSize = 7;
inline constexpr size_t kContinuationHeaderSize = 9;
inline constexpr uint8_t kFirstSegmentFlag = 1;
inline constexpr uint8_t kLastSegmentFlag = 2;
inline constexpr uint16_t kKeepAliveId = 9999;
inline constexpr uint16_t kKeepAliveType = 30001;
inline constexpr uint16_t kFirstRecordId = 10000;
inline constexpr uint16_t kLastRecordId = 65535;
// SkipToRecord with this id waits for the last record begun.
inline constexpr uint16_t kLastBegunId = 65535;
inline constexpr uint16_t kDefaultKeepAliveInterval = 120;
inline constexpr size_t kRecordBufferSize = 4096;
// The key the client and server scramble passwords with. A server must use the same value.
inline constexpr uint32_t kScrambleKey = 0x6D3A92C5u;

// Hooks around every call of the stream layer; the synchronization gives up the engine lock
// inside them.
struct StreamIoHooks {
  using Hook = void (*)(void* context);
  Hook before_write = nullptr;
  Hook after_write = nullptr;
  Hook before_read = nullptr;
  Hook after_read = nullptr;
  void* context = nullptr;
};

// The records of one conversation: typed, numbered units of payload cut into segments, written
// through the top layer of a stream stack and read back from it. The caller owns the stack and
// the error object and keeps them alive while the object is used.
class RecordStream {
 public:
  RecordStream();

  bool Open(ClientSyncStream* stream, const AllocatorCallbacks& callbacks, StreamErrorInfo& error,
            size_t buffer_size);
  bool Reset(ClientSyncStream* stream, const AllocatorCallbacks& callbacks, StreamErrorInfo& error,
             size_t buffer_size);
  void Close();

  void SetIoCallbacks(const StreamIoHooks& hooks) { hooks_ = hooks; }
  void SetKeepAliveInterval(uint32_t timeout_seconds);

  // Writers. An error held by the error object makes each of them fail at once.
  bool BeginRecord(uint16_t type, uint16_t id = 0);
  bool WriteU8(uint8_t value);
  bool WriteU16(uint32_t value);
  bool WriteU32(uint32_t value);
  bool WriteU64(uint64_t value);
  bool WriteString32(std::string_view text);
  bool WriteString16(std::string_view text);
  bool WriteString8(std::string_view text);
  bool WriteBytes32(std::span<const uint8_t> bytes);
  bool WriteBytes16(std::span<const uint8_t> bytes);
  // n bits, then (n - 1) / 8 + 1 bytes (one byte for n = 0).
  bool WriteBits(const uint8_t* bits, uint16_t n);
  bool WriteBits64(uint64_t bits, uint16_t n);
  // Null text: the u16 0 alone.
  bool WriteScrambledString(const char* text, size_t length);
  bool WriteRaw(const uint8_t* data, size_t n);
  bool FlushMessage(bool final);
  bool FlushSegment();
  size_t CopyToBuffer(const uint8_t* data, size_t n);
  size_t BufferSpace() const { return buffer_.size() - write_pos_; }

  // While on, writers feed an MD5 digest instead of the stream.
  void BeginDigest();
  void EndDigest(uint8_t* digest);

  // Readers.
  bool NextRecord();
  uint16_t RecordType() const { return in_type_; }
  uint16_t RecordId() const { return in_id_; }
  bool ReadU8(uint8_t& value);
  bool ReadU16(uint16_t& value);
  bool ReadU32(uint32_t& value);
  bool ReadU64(uint64_t& value);
  int32_t ReadRaw(uint8_t* buffer, size_t n);
  bool SkipBytes(size_t n);
  bool SkipRecordRest();
  bool SkipToRecord(uint16_t id);

  // Where the bytes a caller has read ahead but not used begin: segment number and offset
  // counted after the segment's length field.
  void GetRestartPoint(uint32_t read_ahead, uint32_t& segment, uint32_t& offset) const;
  void SetRestartBase(uint32_t offset);

  bool KeepAlive();

  uint32_t TotalWritten() const { return total_written_; }
  uint32_t TotalRead() const { return total_read_; }
  uint16_t LastBegunId() const { return last_begun_; }
  StreamErrorInfo& Error() { return *error_; }

 private:
  struct SegmentMark {
    uint32_t number;
    uint32_t length;  // length field
    uint32_t base;    // restart base
    uint32_t header_rest;
  };

  bool Failed() const { return error_ == nullptr || error_->HasError(); }
  bool Emit(const uint8_t* data, size_t n);
  void CloseSegment(bool last);
  bool WriteBuffer();
  bool ReadHeader(bool continuation);
  bool ReadFromStream(uint8_t* buffer, size_t n);
  void ResetState();

  ClientSyncStream* stream_ = nullptr;
  const AllocatorCallbacks* callbacks_ = nullptr;
  StreamErrorInfo* error_ = nullptr;
  StreamIoHooks hooks_;

  std::vector<uint8_t> buffer_;
  size_t write_pos_ = kFirstHeaderSize;
  size_t segment_start_ = 0;
  uint16_t open_type_ = 0;
  uint16_t open_id_ = 0;
  uint16_t id_counter_ = kFirstRecordId;
  uint32_t out_segment_ = 0;
  uint32_t total_written_ = 0;
  uint16_t last_begun_ = 0;

  uint32_t payload_left_ = 0;
  uint16_t in_type_ = 0;
  uint16_t in_id_ = 0;
  uint32_t in_segment_ = 0;
  uint16_t in_length_ = 0;
  uint8_t in_flags_ = 0;
  uint32_t total_read_ = 0;
  uint32_t restart_base_ = 0;
  uint32_t header_size_ = kFirstHeaderSize;
  // Earlier segments of the current record, newest last, for read-ahead reaching back.
  std::deque<SegmentMark> history_;
  uint64_t history_payload_ = 0;

  uint32_t last_keep_alive_ = 0;
  uint16_t keep_alive_interval_ = kDefaultKeepAliveInterval;
  bool in_call_ = false;

  Md5Context digest_;
  bool digest_mode_ = false;
};

}  // namespace zm::sync
