#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zmprov/engine/storage/page_header.h"

namespace zm {

// A slotted page of variable-length records (kind 1): a slot count at 16, a directory of
// 16-bit entries from 18 (start - 1 in bits 0-13, deleted in bit 14), records packed from the
// end of the page downwards in slot order. A view over a pinned page.
class RecordPage {
 public:
  static constexpr size_t kCountOffset = 16;
  static constexpr size_t kDirectoryOffset = 18;
  static constexpr uint16_t kStartMask = 0x3FFF;
  static constexpr uint16_t kDeleted = 0x4000;
  // The largest record an empty page holds: the directory needs its first entry.
  static constexpr uint32_t Capacity(uint32_t page_size) {
    return page_size - static_cast<uint32_t>(kDirectoryOffset) - 2;
  }

  explicit RecordPage(std::span<std::byte> page) : page_(page) {}

  void Init(uint32_t number, uint16_t owner, uint16_t flags);
  uint16_t Count() const { return LoadLittle<uint16_t>(page_, kCountOffset); }
  uint32_t Start(uint16_t slot) const;
  uint32_t End(uint16_t slot) const { return slot == 0 ? Size() : Start(slot - 1); }
  uint32_t Length(uint16_t slot) const { return End(slot) - Start(slot); }
  bool Deleted(uint16_t slot) const { return Raw(slot) & kDeleted; }
  uint32_t FreeBytes() const;
  uint32_t SpaceWord() const;
  std::byte* Data(uint16_t slot) { return page_.data() + Start(slot); }

  // Checks the directory so that a damaged page cannot send a record outside the page: returns
  // 0 or the storage failure reason (12, 13, 14, 15 or 16 against expected_word).
  int32_t Check(bool allow_deleted_bytes, uint32_t expected_word) const;
  // 0 when slot can be used: below the count, its start inside the record area and not above
  // the previous start; else reason 12 or 13.
  int32_t CheckSlot(uint16_t slot) const;
  // CheckSlot, and on success the slot's bytes: each start is read once.
  int32_t CheckedRecord(uint16_t slot, std::span<std::byte>& bytes);

  // A new slot below the lowest record, or the first deleted slot when reuse is allowed.
  // The caller made sure the size fits (FreeBytes).
  uint16_t Add(uint32_t size, bool reuse_deleted);
  // The record's bytes move; the records below it follow. Growth must fit the free bytes.
  void Resize(uint16_t slot, uint32_t length);
  void MarkDeleted(uint16_t slot);
  // Removes the bytes of deleted records and drops deleted slots at the end. Both leave a page
  // whose directory is damaged as it is, since they move bytes by it.
  void Compact();
  // Removes the bytes of the last slot when it is deleted (no other record moves).
  void TrimLast();
  // Every slot starts inside the page, below the directory and in order; `first_deleted` gets
  // the first deleted slot (the count when none) when the directory is sound.
  bool DirectoryInBounds(uint16_t* first_deleted = nullptr) const;
  bool HasDeletions() const { return PageHeader(page_).Has(PageHeader::kHasDeletions); }
  bool Empty() const { return Count() == 0; }

 private:
  uint32_t Size() const { return static_cast<uint32_t>(page_.size()); }
  uint16_t Raw(uint16_t slot) const {
    return LoadLittle<uint16_t>(page_, kDirectoryOffset + 2u * slot);
  }
  void SetRaw(uint16_t slot, uint16_t v) { StoreLittle(page_, kDirectoryOffset + 2u * slot, v); }
  void SetStart(uint16_t slot, uint32_t start, bool deleted);
  void SetCount(uint16_t n) { StoreLittle(page_, kCountOffset, n); }
  uint32_t Lowest() const { return Count() == 0 ? Size() : Start(Count() - 1); }
  void DropTrailingDeleted();

  std::span<std::byte> page_;
};

}  // namespace zm
