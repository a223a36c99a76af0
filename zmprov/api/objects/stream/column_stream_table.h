#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zm::api {

// The kinds of column-value stream an object keeps open between calls.
enum class ColumnStreamKind : uint8_t {
  kNone = 0,
  kReadNarrow = 1,
  kReadBytes = 2,
  kAppendNarrow = 3,
  kAppendBytes = 4,
  kReadWide = 5,
  kAppendWide = 6,
};
bool IsAppendKind(ColumnStreamKind kind);

// An offset that reads on from where the last read of the stream stopped.
inline constexpr uint32_t kContinueOffset = 0xFFFFFFFF;

// One open stream over a column's value (or a parameter's), in the units of its kind: bytes,
// bytes of narrow text, or 16-bit units of UTF-16 text. The runtime layer makes them; the
// stream table owns them. Failures are raised in the engine state of the owning connection.
class ColumnStream {
 public:
  virtual ~ColumnStream() = default;
  // Moves a read stream to an offset from the start of the value.
  virtual void Seek(uint32_t offset) = 0;
  // Copies at most count units from the position on (whole characters only) and advances.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  // Units from the position to the end of the value.
  virtual uint32_t Remaining() = 0;
  // Appends to the value of an append stream.
  virtual bool Append(const void* data, uint32_t count) = 0;
  // Gives the value its final form (append streams) and ends the stream; false when that
  // failed, with the error raised.
  virtual bool Close() = 0;
};

// What opens streams for a stream table: a result set, a table or a prepared statement. Null
// when the stream cannot be opened (the reason is raised).
class ColumnStreamSource {
 public:
  virtual ~ColumnStreamSource() = default;
  virtual std::unique_ptr<ColumnStream> OpenColumnStream(uint16_t ordinal,
                                                         ColumnStreamKind kind) = 0;
};

// The open value streams of one object, one slot per column or parameter (ordinal 1 first), so
// that successive pieces of a long value go on from where the last one stopped. The object
// closes them all (CloseAll) before every state change: a stream never outlives the row or the
// execution it belongs to. Switching a slot between kinds closes and reopens its stream.
class ColumnStreamTable {
 public:
  explicit ColumnStreamTable(ColumnStreamSource& source) : source_(source) {}
  ~ColumnStreamTable() = default;
  ColumnStreamTable(const ColumnStreamTable&) = delete;
  ColumnStreamTable& operator=(const ColumnStreamTable&) = delete;

  // Sets the number of slots; open streams are dropped unfinished (call CloseAll first).
  void Init(uint16_t count);
  uint16_t Count() const { return count_; }

  // Reads of text with a buffer and a capacity above 0 copy at most capacity - 1 characters and
  // a terminator; capacity 0 reads nothing. Bytes fill up to capacity without a terminator.
  // Without a buffer, the units left from the (new) position. The offset moves the stream
  // first unless it is kContinueOffset. 0 when the stream cannot be opened.
  uint32_t ReadNarrow(uint16_t ordinal, char* buffer, uint32_t capacity, uint32_t offset);
  uint32_t ReadWide(uint16_t ordinal, char16_t* buffer, uint32_t capacity, uint32_t offset);
  uint32_t ReadBytes(uint16_t ordinal, uint8_t* buffer, uint32_t capacity, uint32_t offset);
  // Appends; a length of -1 runs to the terminator (text only). True when the stream was open
  // and the append ran.
  bool AppendNarrow(uint16_t ordinal, const char* text, int64_t length);
  bool AppendWide(uint16_t ordinal, const char16_t* text, int64_t length);
  bool AppendBytes(uint16_t ordinal, const uint8_t* data, int64_t length);

  // Closes every open stream; false when finishing an append failed (every stream is closed
  // all the same).
  // Inline, as the look at a slot below: every bind, fetch and change asks, and nearly always
  // finds nothing open.
  bool CloseAll() { return used_.empty() || CloseListed(); }
  // Closes the stream of one slot; false as CloseAll.
  bool CloseSlot(uint16_t ordinal) { return !HasOpenStream(ordinal) || CloseOpenSlot(ordinal); }
  bool HasOpenStream(uint16_t ordinal) const {
    return ordinal != 0 && ordinal <= slots_.size() && slots_[ordinal - 1].stream != nullptr;
  }

 private:
  struct Slot {
    std::unique_ptr<ColumnStream> stream;
    ColumnStreamKind kind = ColumnStreamKind::kNone;
    bool listed = false;
  };
  bool CloseListed();
  // Closes the open stream of a slot and clears the slot.
  bool CloseOpenSlot(uint16_t ordinal);
  // The slot's stream of that kind, opened (after closing another kind) when needed.
  ColumnStream* StreamFor(uint16_t ordinal, ColumnStreamKind kind);
  uint32_t ReadText(uint16_t ordinal, ColumnStreamKind kind, void* buffer, size_t unit,
                    uint32_t capacity, uint32_t offset);

  ColumnStreamSource& source_;
  uint16_t count_ = 0;
  // Grown to count_ when the first stream opens: most executions never open one.
  std::vector<Slot> slots_;
  // The ordinals of the slots that ever held a stream, so that closing walks only those.
  std::vector<uint16_t> used_;
};

}  // namespace zm::api
