#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zmprov/engine/longvalue/long_value_chain.h"

namespace zm {

// The serial stream: a self-describing sequence of tagged items in which the catalog keeps
// table definitions, publications, the boot record and synchronization state. A stored format:
// every byte binds (docs/catalog.md). Numbers are unsigned LEB128. The stream opens with one
// number 0 and the header item, and ends with the end item.
inline constexpr uint32_t kStreamHeaderTag = 0x7FFEFEFE;
inline constexpr uint32_t kStreamEndTag = 0x7EFEFEFE;

// Item flags: the kind in the low 5 bits, then "length follows", "null", "scrambled".
enum StreamItemFlag : uint8_t {
  kItemByte = 1,
  kItemInteger = 2,
  kItemMarker = 3,
  kItemLengthBit = 0x10,
  kItemNullBit = 0x20,
  kItemScrambledBit = 0x40,
  kItemBlock = kItemByte | kItemLengthBit,
  kItemNullBlock = kItemBlock | kItemNullBit,
  kItemScrambledBlock = kItemBlock | kItemScrambledBit,
};
inline constexpr uint8_t kItemKindMask = 0x1F;

// Status bits: the low byte ORs every raw-transfer result; then a block cut to the caller's
// buffer, an item skipped, and the end item passed while seeking.
enum StreamStatus : uint16_t {
  kStreamShortTransfer = 2,
  kStreamPassedEnd = 4,
  kStreamRawMask = 0xFF,
  kStreamBlockCut = 0x100,
  kStreamItemSkipped = 0x200,
};

// Scrambling of profile text: a byte-wise XOR with a key that starts from the item's tag and
// advances before each byte. Both constants are stored formats and never change.
inline constexpr uint8_t kScrambleAddend = 0x3B;
uint8_t ScrambleStart(uint32_t tag);
void ScrambleBytes(uint32_t tag, uint8_t* data, size_t length);

// The stream object: items over a raw transport supplied by a subclass. Reading finds items by
// tag in the order they were written: a missing item reads as absent (zero, null) and every
// later read then fails too. Writes after a failed transfer are dropped.
class ZMSerialStream {
 public:
  enum class Mode : uint8_t { kRead = 0, kWrite = 1 };
  enum class RawMode : uint8_t { kRead = 0, kWrite = 1, kStart = 2, kClose = 3 };
  enum class State : uint8_t { kClosed = 0, kWriting = 1, kReading = 2, kHeaderPending = 3 };

  virtual ~ZMSerialStream() = default;

  // Stores mode and status; with status 0 runs the raw start, then writes or reads the leading
  // number and the header item.
  void Open(Mode mode, uint16_t initial_status = 0);
  // Writes (or, reading, skips forward to) the end item and closes the transport.
  void End();

  // Writing: the item by width (1 the raw byte; 2, 4, 8 LEB128 of that many bytes; 0 nothing).
  // Reading: the item's value into the field, or zero when it is absent.
  void Field(uint32_t tag, uint8_t kind, void* address, size_t width);
  void Marker(uint32_t tag) { Field(tag, kItemMarker, nullptr, 0); }
  void Byte(uint32_t tag, uint8_t& v) { Field(tag, kItemByte, &v, 1); }
  void U16(uint32_t tag, uint16_t& v) { Field(tag, kItemInteger, &v, 2); }
  void U32(uint32_t tag, uint32_t& v) { Field(tag, kItemInteger, &v, 4); }
  void U64(uint32_t tag, uint64_t& v) { Field(tag, kItemInteger, &v, 8); }

  // Writing: a block of the terminated text (a null block for null). Reading: at most size-1
  // bytes, always terminated; true when the item is a null block.
  bool String(uint32_t tag, char* buffer, size_t size);
  // Reading into a new string; nullopt when the item is absent or null.
  std::optional<std::string> ReadString(uint32_t tag, size_t limit);
  void WriteString(uint32_t tag, const std::string* text);
  // Exactly the given bytes; reading copies at most length bytes and returns the count.
  size_t Bytes(uint32_t tag, uint8_t* buffer, size_t length);
  void WriteBlock(uint32_t tag, const uint8_t* data, size_t length);

  // Reading: the next item's tag (its header read if none is pending) and its length.
  uint32_t PeekTag();
  uint64_t PeekLength() const { return length_; }

  void SetScramble(bool on) { scramble_ = on; }
  uint16_t Status() const { return status_; }
  bool RawFailed() const { return (status_ & kStreamRawMask) != 0; }
  Mode CurrentMode() const { return mode_; }

 protected:
  // Moves bytes: 0 or a status code (kStreamShortTransfer when fewer bytes moved).
  virtual uint8_t RawOp(RawMode mode, uint8_t* buffer, size_t length) = 0;

 private:
  bool Raw(RawMode mode, uint8_t* buffer, size_t length);
  void WriteNumber(uint64_t v);
  uint64_t ReadNumber();
  void WriteHeader(uint32_t tag, uint8_t flags, uint64_t length);
  bool ReadHeader();
  // Finds the item with the tag; false when it is absent.
  bool Seek(uint32_t tag);
  void SkipBytes(uint64_t n);
  void SkipCurrent();

  Mode mode_ = Mode::kRead;
  State state_ = State::kClosed;
  bool scramble_ = false;
  uint16_t status_ = 0;
  uint32_t tag_ = 0;
  uint8_t flags_ = 0;
  uint64_t length_ = 0;
};

// A stream over bytes in memory: written into a vector, or read from a copy.
class ZMSerialStreamMemory : public ZMSerialStream {
 public:
  void OpenWrite() { bytes_.clear(), position_ = 0, Open(Mode::kWrite); }
  void OpenRead(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes), position_ = 0, Open(Mode::kRead);
  }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 protected:
  uint8_t RawOp(RawMode mode, uint8_t* buffer, size_t length) override;

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

// A stream over a long value of a table: writing makes a new value, reading walks a stored one.
class ZMSerialStreamBlob : public ZMSerialStream {
 public:
  explicit ZMSerialStreamBlob(DatabaseStorage& storage) : storage_(storage) {}
  ~ZMSerialStreamBlob() override;

  // With no value (null) the stream opens failed: every item reads absent. The 8-byte
  // reference is copied.
  void OpenRead(uint16_t table, const uint8_t* reference);
  void OpenWrite(uint16_t table);
  // End, then the long-value stream is closed. A written value's reference.
  void Close();
  const std::array<uint8_t, 8>& Reference() const { return reference_; }

 protected:
  uint8_t RawOp(RawMode mode, uint8_t* buffer, size_t length) override;

 private:
  DatabaseStorage& storage_;
  std::unique_ptr<LongValueChain> chain_;
  std::array<uint8_t, 8> reference_{};
};

}  // namespace zm
