#pragma once

#include <cstddef>
#include <cstdint>

#include "zmprov/engine/storage/database_storage.h"

namespace zm {

class PendingLongValues;

// A long value lives outside its row in a chain of storage records; the row holds an 8-byte
// reference: u32 first record id (0 = empty value), u32 total length. Each chain record:
//   0-3  link: the next record; 0 = last and full; kTrailerLink = last, byte s-1 is a trailer
//   4    the reference count, in the first record only
//   data from byte 5 in the first record, byte 4 in the others
//   s-1  trailer, when the link says so: for s up to 255 the bytes in use after the link word
//        (the count byte included); above 255 the unused bytes at the end (the trailer included)
// A stored format (docs/rows-and-indexes.md).
inline constexpr uint32_t kTrailerLink = 0x80000000;
inline constexpr uint32_t kLongValueKind = 2;
inline constexpr uint16_t kFixedLongValueTable = 65534;
inline constexpr uint32_t kFixedLongValueObject = 0x3FFFE;
inline constexpr uint16_t kNoLongValueCursor = 0xFFFF;
inline constexpr uint16_t kNoLongValueTable = 0xFFFF;
inline constexpr size_t kChainLinkSize = 4;
inline constexpr size_t kFirstDataOffset = 5;
inline constexpr size_t kDataOffset = 4;
inline constexpr uint32_t kSmallRecordMax = 255;
inline constexpr uint32_t kFirstRecordSize = 16;
inline constexpr uint32_t kLaterRecordSize = 255;
inline constexpr uint32_t kRecordGrowth = 255;
inline constexpr uint32_t kWritePiece = 65535;
inline constexpr uint8_t kMaxReferenceCount = 255;

uint32_t LongRefFirst(const uint8_t* reference);
uint32_t LongRefLength(const uint8_t* reference);
void SetLongRef(uint8_t* reference, uint32_t first, uint32_t length);
// The storage object of a table's long values.
uint32_t LongValueObject(uint16_t table);

// Where a piecewise read or write stands.
struct LongValuePosition {
  uint32_t total = 0;
  uint32_t record = 0;
  uint16_t offset = 0;
};

// A stream over one chain that holds at most one record pinned (for reading, or for writing in
// write mode). The reference belongs to the caller and must outlive the stream; writes keep its
// total length current. New chains made for a cursor of a user table are registered as pending
// until a stored row adopts them.
class LongValueChain {
 public:
  explicit LongValueChain(DatabaseStorage& storage, PendingLongValues* pending = nullptr)
      : storage_(storage), pending_(pending) {}
  ~LongValueChain() { Close(); }
  LongValueChain(const LongValueChain&) = delete;
  LongValueChain& operator=(const LongValueChain&) = delete;

  void Init();
  bool Open(uint8_t* reference, uint16_t table);
  bool OpenOn(uint8_t* reference) { return Open(reference, kNoLongValueTable); }
  // Clears the reference and starts a new chain.
  bool Create(uint16_t cursor, uint8_t* reference, uint16_t table);
  // Walks to the last record and holds it for writing at its end.
  bool OpenAppend();
  bool OpenAtPosition(const LongValuePosition& position);
  bool OpenAppendAtPosition(const LongValuePosition& position);
  void SavePosition(LongValuePosition& position) const;

  // Bytes read (skipped with no buffer), crossing records.
  size_t Read(uint8_t* buffer, size_t count);
  // One whole character: 1 for a single byte, its length when it fits the room, else 0 with
  // the position left before it.
  size_t ReadChar(uint8_t* buffer, size_t room);
  size_t Write(const uint8_t* bytes, size_t count);
  // Room to write at the position now (0 when no record can be had).
  size_t Reserve(size_t count, bool exact);
  uint8_t* WritePointer();
  void Advance(size_t count);
  // The next bytes inside the current record after skipping; null at the end.
  const uint8_t* NextChunk(size_t skip, size_t& length);
  bool HasMoreData();
  uint32_t TotalLength() const { return reference_ == nullptr ? 0 : LongRefLength(reference_); }
  uint32_t Passed() const { return total_; }

  // Shrinks the last record to the position when it can, then releases it.
  bool Finish();
  void Close() { ClosePage(); }
  void ClosePage();
  void Reset();
  void Unpin() { ClosePage(); }
  bool Repin();
  bool AddRef();

 private:
  bool PinCurrent(bool write);
  bool NextRecord();
  bool IsFirst() const { return record_ != 0 && record_ == LongRefFirst(reference_); }
  uint32_t Size() const { return pin_.length; }
  uint32_t Link() const;
  void SetLink(uint32_t link);
  // Bytes in use after the link word; false for a trailer that cannot be.
  bool Used(uint32_t& used) const;
  void WriteTrailer();
  bool NewRecord(size_t count, bool exact);
  uint8_t* Bytes() const { return reinterpret_cast<uint8_t*>(pin_.data); }

  DatabaseStorage& storage_;
  PendingLongValues* pending_;
  uint8_t* reference_ = nullptr;
  uint32_t record_ = 0;
  RecordPin pin_;
  uint32_t total_ = 0;
  uint16_t cursor_ = kNoLongValueCursor;
  uint16_t table_ = kNoLongValueTable;
  uint32_t position_ = 0;
  // Links followed since the stream last stood at a known place.
  uint32_t steps_ = 0;
  bool write_ = false;
};

// Subtracts one reference; at 0 frees every record of the chain.
bool ReleaseLongValue(DatabaseStorage& storage, uint32_t first_record);
// A new chain with the same record sizes and bytes in the table's space; the reference then
// names it (count 1). False when a record cannot be had.
bool CopyLongValue(DatabaseStorage& storage, uint16_t table, uint8_t* reference);

}  // namespace zm
