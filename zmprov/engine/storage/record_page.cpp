#include "zmprov/engine/storage/record_page.h"

#include <cstring>

#include "zmprov/engine/cache/space_word.h"
#include "zmprov/engine/storage/page_map.h"

namespace zm {
namespace {
constexpr uint32_t kEntrySize = 2;
}  // namespace

void RecordPage::Init(uint32_t number, uint16_t owner, uint16_t flags) {
  std::memset(page_.data(), 0, page_.size());
  PageHeader header(page_);
  header.SetNumber(number);
  header.SetOwner(owner);
  header.SetFlags(flags);
}

uint32_t RecordPage::Start(uint16_t slot) const { return (Raw(slot) & kStartMask) + 1u; }

uint32_t RecordPage::FreeBytes() const {
  const uint32_t directory_end = static_cast<uint32_t>(kDirectoryOffset) + kEntrySize * Count();
  // A damaged count puts the directory past the page: there is nothing to read there.
  if (directory_end + kEntrySize > Size()) return 0;
  const uint32_t lowest = Lowest();
  if (lowest < directory_end + kEntrySize) return 0;
  return lowest - directory_end - kEntrySize;
}

uint32_t RecordPage::SpaceWord() const {
  return space_word::Make(PageHeader(page_).Owner(), true, FreeBytes());
}

int32_t RecordPage::CheckSlot(uint16_t slot) const {
  std::span<std::byte> bytes;
  return RecordPage(page_).CheckedRecord(slot, bytes);
}

int32_t RecordPage::CheckedRecord(uint16_t slot, std::span<std::byte>& bytes) {
  const uint16_t count = Count();
  const uint32_t size = Size();
  const uint32_t directory_end = static_cast<uint32_t>(kDirectoryOffset) + kEntrySize * count;
  if (slot >= count || directory_end > size) {
    return static_cast<int32_t>(StorageReason::kSlotOutOfRange);
  }
  const uint32_t start = Start(slot);
  if (start < directory_end || start > size) {
    return static_cast<int32_t>(StorageReason::kSlotOutOfRange);
  }
  const uint32_t end = slot == 0 ? size : Start(slot - 1);
  if (start > end || end > size) return static_cast<int32_t>(StorageReason::kSlotOrder);
  bytes = page_.subspan(start, end - start);
  return 0;
}

// CheckSlot for every slot in one pass, reading each entry once: it runs whenever a page with
// deleted records is compacted.
bool RecordPage::DirectoryInBounds(uint16_t* first_deleted) const {
  const uint16_t count = Count();
  if (first_deleted != nullptr) *first_deleted = count;
  if (count == 0) return true;
  const uint32_t directory_end = static_cast<uint32_t>(kDirectoryOffset) + kEntrySize * count;
  const uint32_t size = Size();
  if (directory_end > size) return false;
  // Starts never rise, so the first is bounded by the page's end and each by the one before.
  uint32_t previous = size;
  uint16_t deleted = count;
  for (uint16_t s = 0; s < count; ++s) {
    const uint16_t raw = Raw(s);
    const uint32_t start = (raw & kStartMask) + 1u;
    if (start < directory_end || start > previous) return false;
    if ((raw & kDeleted) != 0 && deleted == count) deleted = s;
    previous = start;
  }
  if (first_deleted != nullptr) *first_deleted = deleted;
  return true;
}

int32_t RecordPage::Check(bool allow_deleted_bytes, uint32_t expected_word) const {
  const uint16_t count = Count();
  for (uint16_t s = 0; s < count; ++s) {
    if (const int32_t reason = CheckSlot(s)) return reason;
    const uint32_t length = Length(s);
    if (length == 0 && !Deleted(s)) return static_cast<int32_t>(StorageReason::kEmptyNotDeleted);
    if (length != 0 && Deleted(s) && !allow_deleted_bytes) {
      return static_cast<int32_t>(StorageReason::kDeletedNotEmpty);
    }
  }
  if (count == 0 && kDirectoryOffset > Size()) {
    return static_cast<int32_t>(StorageReason::kSlotOutOfRange);
  }
  if (expected_word != 0 && expected_word != SpaceWord()) {
    return static_cast<int32_t>(StorageReason::kFreeBytes);
  }
  return 0;
}

void RecordPage::SetStart(uint16_t slot, uint32_t start, bool deleted) {
  SetRaw(slot, static_cast<uint16_t>(((start - 1) & kStartMask) | (deleted ? kDeleted : 0)));
}

uint16_t RecordPage::Add(uint32_t size, bool reuse_deleted) {
  const uint16_t count = Count();
  if (reuse_deleted) {
    for (uint16_t s = 0; s < count; ++s) {
      if (!Deleted(s)) continue;
      SetStart(s, Start(s), false);
      Resize(s, size);
      return s;
    }
  }
  const uint32_t start = Lowest() - size;
  SetCount(static_cast<uint16_t>(count + 1));
  SetStart(count, start, false);
  return count;
}

void RecordPage::Resize(uint16_t slot, uint32_t length) {
  const uint32_t old_length = Length(slot);
  if (length == old_length) return;
  const uint32_t lowest = Lowest();
  const uint32_t keep = std::min(old_length, length);
  const uint32_t block_end = Start(slot) + keep;
  std::byte* base = page_.data();
  if (length > old_length) {
    const uint32_t delta = length - old_length;
    std::memmove(base + lowest - delta, base + lowest, block_end - lowest);
    for (uint16_t s = slot; s < Count(); ++s) SetStart(s, Start(s) - delta, Deleted(s));
  } else {
    const uint32_t delta = old_length - length;
    std::memmove(base + lowest + delta, base + lowest, block_end - lowest);
    for (uint16_t s = slot; s < Count(); ++s) SetStart(s, Start(s) + delta, Deleted(s));
  }
}

void RecordPage::MarkDeleted(uint16_t slot) {
  SetStart(slot, Start(slot), true);
  PageHeader header(page_);
  header.SetFlags(header.Flags() | PageHeader::kHasDeletions);
}

void RecordPage::DropTrailingDeleted() {
  uint16_t count = Count();
  while (count > 0 && Deleted(count - 1) && Length(count - 1) == 0) --count;
  SetCount(count);
  bool any = false;
  for (uint16_t s = 0; s < count; ++s) any = any || Deleted(s);
  if (!any) {
    PageHeader header(page_);
    header.SetFlags(header.Flags() & ~PageHeader::kHasDeletions);
  }
}

void RecordPage::TrimLast() {
  const uint16_t count = Count();
  if (count == 0 || !Deleted(count - 1) || !DirectoryInBounds()) return;
  Resize(count - 1, 0);
  DropTrailingDeleted();
}

// One pass over the directory once it is known to be sound: every live record moves up by the
// bytes of the deleted records above it (consecutive live records in one move), deleted slots
// keep no bytes, and deleted slots at the end go. It runs on every free of a record.
void RecordPage::Compact() {
  uint16_t first_deleted = 0;
  if (!DirectoryInBounds(&first_deleted)) return;
  const uint16_t count = Count();
  std::byte* base = page_.data();
  // The slots before the first deleted one keep their bytes and starts: the walk begins there.
  uint32_t end = first_deleted == 0 ? Size() : Start(static_cast<uint16_t>(first_deleted - 1));
  uint32_t shift = 0;
  // The live bytes met since the last deleted record with bytes: they move by the same shift.
  uint32_t block_low = end;
  uint32_t block_high = end;
  auto move_block = [&] {
    if (shift != 0 && block_high > block_low) {
      std::memmove(base + block_low + shift, base + block_low, block_high - block_low);
    }
  };
  uint16_t kept = first_deleted;  // slots up to the last live one
  bool deleted_kept = false;
  bool deleted_seen = false;
  for (uint16_t s = first_deleted; s < count; ++s) {
    const uint16_t raw = Raw(s);
    const uint32_t start = (raw & kStartMask) + 1u;
    const bool deleted = (raw & kDeleted) != 0;
    if (deleted) {
      if (end != start) {
        move_block();
        shift += end - start;
        block_low = block_high = start;
      }
      deleted_seen = true;
    } else {
      block_low = start;
      kept = static_cast<uint16_t>(s + 1);
      deleted_kept = deleted_kept || deleted_seen;
    }
    // Slots above the first deleted record with bytes keep their starts.
    if (shift != 0) SetStart(s, start + shift, deleted);
    end = start;
  }
  move_block();
  SetCount(kept);
  if (!deleted_kept) {
    PageHeader header(page_);
    header.SetFlags(header.Flags() & ~PageHeader::kHasDeletions);
  }
}

}  // namespace zm
