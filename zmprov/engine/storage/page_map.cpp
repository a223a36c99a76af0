#include "zmprov/engine/storage/page_map.h"

#include <algorithm>
#include <bit>

#include "zmprov/engine/cache/space_word.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/crc32.h"
#include "zmprov/engine/file/little_endian.h"

namespace zm {
namespace {

constexpr uint32_t kWriteStateMask = 3;
constexpr uint32_t kWrittenTwice = 2;
constexpr uint32_t kInternalMapCrc = 7;
constexpr uint32_t kEntryBytes = 4;

bool Fail(StorageReason reason) {
  RaiseStorageFailure(static_cast<int32_t>(reason));
  return false;
}

}  // namespace

PageMap::PageMap(StorageFile& file, uint16_t page_size)
    : file_(file), page_size_(page_size), entries_(page_size / 8u), scratch_(page_size) {
  if (std::has_single_bit(entries_)) {
    entries_shift_ = static_cast<uint32_t>(std::countr_zero(entries_));
    entries_mask_ = entries_ - 1;
  }
}

bool PageMap::ReadMapPage(uint32_t index, uint32_t copy) {
  if (!file_.PageIo(StorageFile::kRead, GroupStart(index) + copy, scratch_)) return false;
  MapPage page;
  page.words.resize(size_t{2} * entries_);
  LoadLittleWords(scratch_, 0, page.words);
  if (page.words[0] != Crc32(std::span<const std::byte>(scratch_).subspan(kEntryBytes))) {
    Fail(StorageReason::kMapCrc);
    InternalError(kInternalMapCrc);
    return false;
  }
  // Marks of a checkpoint that never completed are forgotten.
  for (uint32_t j = 1; j < entries_; ++j) page.words[j] &= ~(kAwaitingRelease | kWritten);
  // The other copy may hold a map that a crashed checkpoint wrote: the first checkpoint of
  // this session must overwrite it before the header can name that copy.
  uint32_t& state = page.words[entries_];
  state = std::min(state & kWriteStateMask, 1u);
  pages_.push_back(std::move(page));
  last_writes_.emplace_back();
  return true;
}

bool PageMap::Load(const StorageHeader& header) {
  pages_.clear();
  last_writes_.clear();
  current_copy_ = header.U8(StorageHeader::kMapCopyOffset) & 1;
  high_water_ = header.U32(StorageHeader::kHighWaterOffset);
  physical_ = header.U32(StorageHeader::kPhysicalPagesOffset);
  in_use_ = header.U32(StorageHeader::kPagesInUseOffset);
  awaiting_ = 0;
  free_hint_ = 1;
  const uint32_t count = (high_water_ + entries_ - 1) / entries_;
  const uint64_t physical_limit = file_.FileSize() / page_size_;
  if (static_cast<uint64_t>(count) * (entries_ + 1) > physical_limit + entries_ ||
      physical_ > physical_limit) {
    return Fail(StorageReason::kMapEntry);
  }
  pages_.reserve(count);
  last_writes_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadMapPage(i, current_copy_)) return false;
  }
  for (uint32_t l = 1; l < high_water_; ++l) {
    if (PlaceOf(l) == 0) continue;
    const uint32_t e = Entry(l);
    if ((e & ~kKnownBits) != 0 || ((e & kAllocated) && (e & kPhysicalMask) >= physical_)) {
      return Fail(StorageReason::kMapEntry);
    }
  }
  return true;
}

bool PageMap::Check() const {
  uint32_t allocated = 0;
  uint32_t awaiting = 0;
  uint32_t highest = 0;
  for (uint32_t l = 1; l < high_water_; ++l) {
    if (PlaceOf(l) == 0) continue;
    const uint32_t e = Entry(l);
    if ((e & ~kKnownBits) != 0) return Fail(StorageReason::kMapEntry);
    if (e & kAllocated) ++allocated;
    if ((e & kAwaitingRelease) && !(e & kAllocated)) ++awaiting;
    highest = std::max(highest, e & kPhysicalMask);
  }
  if (allocated != in_use_ || awaiting != awaiting_) return Fail(StorageReason::kMapCounts);
  // Exchanges only permute physical pages below the mark: the next unused one is the preset
  // of the entry at the mark.
  const uint32_t group = high_water_ / entries_;
  const uint32_t j = high_water_ % entries_;
  const uint32_t next = j <= 1 ? GroupStart(group) : GroupStart(group) + 1 + j;
  if (high_water_ > 1 && highest + 1 != next) return Fail(StorageReason::kMapEntry);
  return true;
}

bool PageMap::AddMapPage() {
  const auto index = static_cast<uint32_t>(pages_.size());
  MapPage page;
  page.words.assign(size_t{2} * entries_, 0);
  for (uint32_t j = 1; j < entries_; ++j) page.words[j] = GroupStart(index) + 1 + j;
  const uint32_t second_copy = GroupStart(index) + 1;
  if (!file_.PageIo(StorageFile::kExtend, second_copy, scratch_)) return false;
  pages_.push_back(std::move(page));
  last_writes_.emplace_back();
  physical_ = second_copy + 1;
  ++high_water_;  // Logical number index * E is never used.
  return true;
}

bool PageMap::FindFreeLogicalPage(uint32_t& logical) {
  uint32_t map_page = free_hint_ / entries_;
  uint32_t start = std::max(free_hint_ % entries_, 1u);
  for (;; ++map_page, start = 1) {
    if (map_page == pages_.size() && !AddMapPage()) return false;
    MapPage& page = pages_[map_page];
    if (!page.may_have_free) continue;
    uint32_t j = start;
    while (j < entries_ && (page.words[j] & (kAwaitingRelease | kAllocated))) ++j;
    if (j == entries_) {
      if (start == 1) page.may_have_free = false;
      continue;
    }
    logical = map_page * entries_ + j;
    if (j == entries_ - 1 && start == 1) page.may_have_free = false;
    if (logical >= high_water_) {
      high_water_ = logical + 1;
      physical_ = std::max(physical_, (page.words[j] & kPhysicalMask) + 1);
      if (!file_.PageIo(StorageFile::kExtend, page.words[j] & kPhysicalMask, scratch_)) {
        return false;
      }
    }
    free_hint_ = logical + 1;
    return true;
  }
}

uint32_t PageMap::AllocateLogicalPage() {
  uint32_t logical = 0;
  if (!FindFreeLogicalPage(logical)) return kNoPage;
  Changed(logical);
  Entry(logical) |= kWritten | kAllocated;
  pages_[MapPageOf(logical)].words[entries_ + PlaceOf(logical)] = 0;
  ++in_use_;
  return logical;
}

bool PageMap::IsValidPage(uint32_t logical) const {
  if (logical == 0 || logical >= high_water_ || PlaceOf(logical) == 0 ||
      MapPageOf(logical) >= pages_.size()) {
    return Fail(StorageReason::kMapEntry);
  }
  return true;
}

bool PageMap::IsAllocated(uint32_t logical) const {
  return logical < high_water_ && PlaceOf(logical) != 0 && MapPageOf(logical) < pages_.size() &&
         (Entry(logical) & kAllocated);
}

uint32_t PageMap::SpaceWord(uint32_t logical) const {
  return pages_[MapPageOf(logical)].words[entries_ + PlaceOf(logical)];
}

void PageMap::FreeLogicalPage(uint32_t logical) {
  if (!IsAllocated(logical)) return;
  Changed(logical);
  uint32_t& e = Entry(logical);
  if (e & kWritten) {
    e &= ~(kAllocated | kWritten);
    free_hint_ = std::min(free_hint_, logical);
    pages_[MapPageOf(logical)].may_have_free = true;
  } else {
    e = (e & ~kAllocated) | kAwaitingRelease | kWritten;
    ++awaiting_;
  }
  --in_use_;
}

bool PageMap::WriteMappedPage(uint32_t logical, std::span<const std::byte> data,
                              uint32_t space_word) {
  if (!IsValidPage(logical)) return false;
  if (!(Entry(logical) & kWritten)) {
    uint32_t donor = 0;
    if (!FindFreeLogicalPage(donor)) return false;
    uint32_t& mine = Entry(logical);
    uint32_t& theirs = Entry(donor);
    const uint32_t old_physical = mine & kPhysicalMask;
    mine = (mine & ~kPhysicalMask) | (theirs & kPhysicalMask) | kWritten;
    theirs = (theirs & ~kPhysicalMask) | old_physical | kAwaitingRelease | kWritten;
    Changed(logical);
    Changed(donor);
    ++awaiting_;
  }
  uint32_t& word = pages_[MapPageOf(logical)].words[entries_ + PlaceOf(logical)];
  if (word != space_word) {
    word = space_word;
    Changed(logical);
  }
  std::span<std::byte> buffer(const_cast<std::byte*>(data.data()), data.size());
  return file_.PageIo(StorageFile::kWrite, Entry(logical) & kPhysicalMask, buffer);
}

bool PageMap::ReadMappedPage(uint32_t logical, std::span<std::byte> out, bool from_mirror,
                             uint32_t& space_word, bool* is_free) {
  if (!IsValidPage(logical)) return false;
  const uint32_t e = Entry(logical);
  if (is_free != nullptr) *is_free = !(e & (kAllocated | kAwaitingRelease));
  space_word = SpaceWord(logical);
  const uint32_t flags = StorageFile::kRead | (from_mirror ? StorageFile::kFromMirror : 0);
  return file_.PageIo(flags, e & kPhysicalMask, out);
}

uint32_t PageMap::NextAllocatedPage(uint32_t from) const {
  for (uint32_t l = std::max(from, 1u); l < high_water_; ++l) {
    if (IsAllocated(l)) return l;
  }
  return kNoPage;
}

uint32_t PageMap::FindPageWithRoom(uint16_t owner, uint32_t size, uint32_t& map_index) const {
  for (; map_index < pages_.size(); ++map_index) {
    const MapPage& page = pages_[map_index];
    for (uint32_t j = 1; j < entries_; ++j) {
      if (!(page.words[j] & kAllocated)) continue;
      const uint32_t word = page.words[entries_ + j];
      if (space_word::HasRoom(word, owner, size)) {
        return map_index * entries_ + j;
      }
    }
  }
  return kNoPage;
}

void PageMap::LowerSearchIndex(uint32_t logical, uint32_t& map_index) const {
  map_index = std::min(map_index, MapPageOf(logical));
}

bool PageMap::ZeroFreePages() {
  std::fill(scratch_.begin(), scratch_.end(), std::byte{0});
  for (uint32_t l = 1; l < high_water_; ++l) {
    if (PlaceOf(l) == 0) continue;
    const uint32_t e = Entry(l);
    if (e & (kAllocated | kAwaitingRelease)) continue;
    if (!file_.PageIo(StorageFile::kWrite, e & kPhysicalMask, scratch_)) return false;
  }
  return true;
}

void PageMap::ClearMarks(uint32_t index, bool tracked) {
  MapPage& page = pages_[index];
  const LastWrite& last = last_writes_[index];
  uint32_t first_freed = entries_;
  const auto clear = [&](uint32_t j) {
    uint32_t& e = page.words[j];
    if (!(e & (kAwaitingRelease | kWritten))) return;
    // An old copy awaiting release becomes free; a page written since the last checkpoint
    // stays in use.
    if ((e & kAwaitingRelease) && !(e & kAllocated)) first_freed = std::min(first_freed, j);
    e &= ~(kAwaitingRelease | kWritten);
  };
  // Marks are set only through Changed, and a written page holds none.
  if (tracked) {
    for (uint32_t t = 0; t < last.touched_count; ++t) clear(last.touched[t]);
  } else {
    for (uint32_t j = 1; j < entries_; ++j) clear(j);
  }
  // No free entry lies below the hint, so the search may begin at the first one freed here.
  if (first_freed < entries_) {
    page.may_have_free = true;
    free_hint_ = std::min(free_hint_, index * entries_ + first_freed);
  }
}

void PageMap::SealWords(MapPage& page, LastWrite& last, bool tracked) {
  const uint32_t last_word = 2 * entries_ - 1;
  if (tracked) {
    uint32_t crc = last.words[0];
    // Only the touched places and the write state can differ from the last write; a place
    // touched twice shows no change the second time.
    const auto mend = [&](uint32_t w) {
      const uint32_t change = page.words[w] ^ last.words[w];
      if (change == 0) return;
      crc ^= Crc32WordChange(change, last_word - w);
      last.words[w] = page.words[w];
    };
    for (uint32_t t = 0; t < last.touched_count; ++t) {
      mend(last.touched[t]);
      mend(entries_ + last.touched[t]);
    }
    mend(entries_);
    page.words[0] = last.words[0] = crc;
  } else {
    StoreLittleWords(scratch_, 0, page.words);
    page.words[0] = Crc32(std::span<const std::byte>(scratch_).subspan(kEntryBytes));
    last.words = page.words;
  }
  last.touched_count = 0;
}

bool PageMap::WriteMap(StorageHeader& header) {
  const uint32_t target = current_copy_ ^ 1;
  for (uint32_t i = 0; i < pages_.size(); ++i) {
    MapPage& page = pages_[i];
    uint32_t& state = page.words[entries_];
    if ((state & kWriteStateMask) >= kWrittenTwice) continue;
    state = (state & kWriteStateMask) + 1;
    LastWrite& last = last_writes_[i];
    const bool tracked = !last.words.empty() && last.touched_count <= kTrackedPlaces;
    ClearMarks(i, tracked);
    SealWords(page, last, tracked);
    StoreLittleWords(scratch_, 0, page.words);
    if (!file_.PageIo(StorageFile::kWrite, GroupStart(i) + target, scratch_)) return false;
  }
  awaiting_ = 0;
  header.SetU8(StorageHeader::kMapCopyOffset, static_cast<uint8_t>(target));
  header.SetU32(StorageHeader::kHighWaterOffset, high_water_);
  header.SetU32(StorageHeader::kPhysicalPagesOffset, physical_);
  header.SetU32(StorageHeader::kPagesInUseOffset, in_use_);
  return true;
}

}  // namespace zm
