/*
 * Maps row ids to record ids and state words in a page tree whose root, list heads and flags sit
 * in the table's header bytes. Row arithmetic picks a leaf number and an index, and LocateLeaf
 * turns these into a pinned page, through remembered leaf pages or a descent from the root. Leaves
 * are also chained three ways: in row order for scans, on a free list that AddEntry takes from,
 * and on a changed list that changed-only scans walk and prune. Operations that alter entries
 * raise the table's change count first, which makes entries copied ahead by a RowDirectoryScan
 * stale. Record id 0 marks a free entry throughout.
 */
#include "zmprov/engine/rows/row_directory.h"

#include <algorithm>
#include <array>
#include <vector>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/memory/byte_order.h"
#include "zmprov/engine/storage/page_header.h"

namespace zm {
namespace {

using H = DirectoryHeaderField;
using F = DirectoryLeafField;
constexpr size_t kInteriorChildren = PageHeader::kSize;
constexpr size_t kChildSize = 3;

// Entry 2 starts at 36 + 2 * 6 = 48, so its record id fills bytes 48 to 51 and its state word 52
// and 53.
size_t EntryOffset(uint32_t index) { return F::kEntries + size_t{index} * F::kEntrySize; }
// Within an entry: the u32 record id, then the u16 state word.
constexpr size_t kEntryWordOffset = 4;
size_t WordOffset(uint32_t index) { return EntryOffset(index) + kEntryWordOffset; }

uint16_t LeafFlags(const PageRef& page) {
  return LoadLittle<uint16_t>(page.Bytes(), PageHeader::kFlagsOffset);
}
// Replaces the whole word, page kind included, so callers must start from the value LeafFlags gave
// and alter just their own bit.
void SetLeafFlags(PageRef& page, uint16_t flags) {
  StoreLittle(page.Bytes(), PageHeader::kFlagsOffset, flags);
}

}  // namespace

void InitDirectoryHeader(std::span<std::byte, kDirectoryHeaderSize> header) {
  std::fill(header.begin(), header.end(), std::byte{0});
  // Links need the explicit marker because the code compares against kNoDirectoryPage; a zero left
  // here would be followed as page 0.
  for (const size_t field : {H::kRoot, H::kLastLeaf, H::kChangedHead, H::kFreeHead}) {
    StoreLittle(std::span<std::byte>(header), field, kNoDirectoryPage);
  }
}

// With 4096-byte pages a leaf holds (4096 - 36) / 6 = 676 entries and leaves 4 bytes over. header_
// is a view of the table's own bytes, not a copy, so what one handle writes is seen by other
// handles on the same header, which must outlive them.
RowDirectory::RowDirectory(const RowDirectoryTable& table)
    : table_(table),
      header_(table.header, kDirectoryHeaderSize),
      leaf_capacity_(static_cast<uint32_t>((table.page_size - F::kEntries) / F::kEntrySize)),
      interior_capacity_(
          static_cast<uint32_t>((table.page_size - kInteriorChildren) / kChildSize)) {}

uint32_t RowDirectory::HeaderU32(size_t offset) const {
  return LoadLittle<uint32_t>(std::span<const std::byte>(header_), offset);
}

void RowDirectory::SetHeaderU32(size_t offset, uint32_t v) {
  StoreLittle(std::span<std::byte>(header_), offset, v);
}

// Finds the leaf and the index in it by arithmetic alone, since ids are dense and start at 1. With
// 676 entries per leaf, row 676 is leaf 0 index 675 and row 677 is leaf 1 index 0. Success means
// that the row's place exists, not that it is in use; callers must test the record id for 0.
bool RowDirectory::LocateLeaf(uint32_t row, bool write, PageRef& leaf, uint32_t& index) {
  if (row == 0 || row > kMaxRowId) return false;
  const uint32_t leaf_number = (row - 1) / leaf_capacity_;
  index = (row - 1) % leaf_capacity_;
  const uint32_t top = leaf_number / interior_capacity_;
  const uint32_t low = leaf_number % interior_capacity_;
  const uint8_t levels = Levels();
  uint32_t page = HeaderU32(H::kRoot);
  if (levels == 0 || page == kNoDirectoryPage) return false;
  // One level reaches leaf 0 alone, and two levels reach leaf numbers below interior_capacity_. A
  // higher number has no place in the tree yet, and going on would read a wrong child.
  if (levels == 1 && leaf_number != 0) return false;
  if (levels == 2 && top != 0) return false;
  if (levels >= 2) {
    const uint32_t noted = NotedLeaf(leaf_number);
    // A remembered page that no longer proves to be this leaf is no error: the descent below finds
    // the page and notes it anew.
    if (noted != kNoDirectoryPage && PinNotedLeaf(noted, leaf_number, write, leaf)) return true;
    std::array<uint32_t, 2> path = {top, low};
    // Three levels use both steps, top and then low; two levels start at step 1 because top is 0
    // there.
    for (size_t step = (levels == 3 ? 0 : 1); step < path.size(); ++step) {
      PageRef interior(Storage(), page, false);
      if (!interior) return false;
      page = interior.U24(kInteriorChildren + size_t{path[step]} * kChildSize);
      if (page == kNoDirectoryPage) return false;
    }
  }
  if (!leaf.Pin(page, write)) return false;
  // Noted only after the pin succeeded. With a single level the root is the leaf, so there is no
  // descent to save.
  if (levels >= 2) NoteLeaf(leaf_number, page);
  return true;
}

// The shift drops the low flag bits, so a leaf on the changed list still matches. The first row id
// then ties the page to its number: leaf 3 with 676 entries must start at row 3 * 676 + 1 = 2029.
bool RowDirectory::IsLeafNumber(const PageRef& leaf, uint32_t leaf_number) const {
  return LeafFlags(leaf) >> PageHeader::kKindShift ==
             kDirectoryLeafKind >> PageHeader::kKindShift &&
         leaf.U24(F::kFirstRowId) == leaf_number * leaf_capacity_ + 1;
}

bool RowDirectory::PinNotedLeaf(uint32_t page, uint32_t leaf_number, bool write,
                                PageRef& leaf) const {
  if (leaf.Pin(page, write) && IsLeafNumber(leaf, leaf_number)) return true;
  // The pin may have succeeded on a page that failed the check, so it is dropped before the caller
  // reuses the reference for its descent.
  leaf.Release();
  return false;
}

uint32_t RowDirectory::NotedLeaf(uint32_t leaf_number) const {
  const std::vector<uint32_t>* noted = table_.leaf_pages;
  if (noted == nullptr || leaf_number >= noted->size()) return kNoDirectoryPage;
  return (*noted)[leaf_number];
}

void RowDirectory::NoteLeaf(uint32_t leaf_number, uint32_t page) {
  std::vector<uint32_t>* noted = table_.leaf_pages;
  if (noted == nullptr) return;
  // Leaves can be found in any order; the gaps are filled with the marker so that NotedLeaf
  // reports them as unknown.
  if (leaf_number >= noted->size()) noted->resize(size_t{leaf_number} + 1, kNoDirectoryPage);
  (*noted)[leaf_number] = page;
}

uint32_t RowDirectory::NewInteriorPage() {
  const uint32_t page = Storage().NewPage(table_.page_object, kDirectoryInteriorKind);
  if (page == kNoPage) return kNoDirectoryPage;
  PageRef interior(Storage(), page, true);
  if (!interior) {
    Storage().FreePage(page);
    return kNoDirectoryPage;
  }
  // Every child slot must hold the marker, because LocateLeaf and ReleaseSubtree take any other
  // value for a real page.
  for (uint32_t i = 0; i < interior_capacity_; ++i) {
    interior.SetU24(kInteriorChildren + size_t{i} * kChildSize, kNoDirectoryPage);
  }
  return page;
}

// Grows the tree by at most one level and hangs the leaf at its place.
bool RowDirectory::LinkLeaf(uint32_t leaf, uint32_t leaf_number) {
  const uint32_t top = leaf_number / interior_capacity_;
  const uint32_t low = leaf_number % interior_capacity_;
  uint8_t levels = Levels();
  // The first leaf serves as the root itself, with no interior page above it.
  if (levels == 0) {
    SetHeaderU32(H::kRoot, leaf);
    header_[H::kLevels] = std::byte{1};
    return true;
  }
  // Leaves are added in number order, so the tree is outgrown by one level at a time: leaf 1 needs
  // the second level, leaf interior_capacity_ the third.
  if ((levels == 1 && (low != 0 || top != 0)) || (levels == 2 && top != 0)) {
    const uint32_t root = NewInteriorPage();
    if (root == kNoDirectoryPage) return false;
    PageRef page(Storage(), root, true);
    if (!page) return false;
    // The old root becomes child 0, where the lower leaf numbers belong. Root and level count
    // change together, so existing rows stay reachable even if a later step here fails.
    page.SetU24(kInteriorChildren, HeaderU32(H::kRoot));
    SetHeaderU32(H::kRoot, root);
    ++levels;
    header_[H::kLevels] = static_cast<std::byte>(levels);
  }
  uint32_t parent = HeaderU32(H::kRoot);
  if (levels == 3) {
    PageRef root(Storage(), parent, true);
    if (!root) return false;
    const size_t slot = kInteriorChildren + size_t{top} * kChildSize;
    uint32_t child = root.U24(slot);
    // The middle page for this range of leaves is made when its first leaf arrives.
    if (child == kNoDirectoryPage) {
      child = NewInteriorPage();
      if (child == kNoDirectoryPage) return false;
      root.SetU24(slot, child);
    }
    parent = child;
  }
  PageRef above(Storage(), parent, true);
  if (!above) return false;
  above.SetU24(kInteriorChildren + size_t{low} * kChildSize, leaf);
  return true;
}

// Appends a leaf after the last one, numbered from that leaf's first row id: if the last starts at
// 677, the new one starts at 1353 and is number 2. The tree is linked first, and the chain and
// header are touched only once that worked, so a failure can free the page while neither refers to
// it.
uint32_t RowDirectory::MakeLeaf() {
  const uint32_t page = Storage().NewPage(table_.page_object, kDirectoryLeafKind);
  if (page == kNoPage) return kNoDirectoryPage;
  PageRef leaf(Storage(), page, true);
  if (!leaf) {
    Storage().FreePage(page);
    return kNoDirectoryPage;
  }
  // Clears the links, counts and entries but keeps the page header before them. Zero record ids
  // make each entry free.
  std::fill(leaf.Bytes().begin() + F::kNextLeaf, leaf.Bytes().end(), std::byte{0});
  const uint32_t last = HeaderU32(H::kLastLeaf);
  uint32_t first_row = 1;
  uint32_t leaf_number = 0;
  if (last != kNoDirectoryPage) {
    PageRef previous(Storage(), last, true);
    if (!previous) {
      leaf.Release();
      Storage().FreePage(page);
      return kNoDirectoryPage;
    }
    first_row = previous.U24(F::kFirstRowId) + leaf_capacity_;
    leaf_number = (first_row - 1) / leaf_capacity_;
    if (!LinkLeaf(page, leaf_number)) {
      leaf.Release();
      Storage().FreePage(page);
      return kNoDirectoryPage;
    }
    previous.SetU24(F::kNextLeaf, page);
  } else if (!LinkLeaf(page, leaf_number)) {
    leaf.Release();
    Storage().FreePage(page);
    return kNoDirectoryPage;
  }
  leaf.SetU24(F::kNextLeaf, kNoDirectoryPage);
  leaf.SetU24(F::kPrevLeaf, last);
  leaf.SetU24(F::kNextFree, HeaderU32(H::kFreeHead));
  leaf.SetU24(F::kNextChanged, kNoDirectoryPage);
  leaf.SetU24(F::kFirstRowId, first_row);
  SetHeaderU32(H::kFreeHead, page);
  SetHeaderU32(H::kLastLeaf, page);
  // The hint is a position in the free-list head, which is now this leaf.
  if (table_.free_hint != nullptr) *table_.free_hint = 0;
  const uint32_t top = leaf_number / interior_capacity_;
  const uint32_t low = leaf_number % interior_capacity_;
  const bool last_slot = top == interior_capacity_ - 1 && low == interior_capacity_ - 1;
  // The next leaf would end at row first_row + 2 * leaf_capacity_ - 1. With 676 entries, leaf
  // 24817 ends at 16776968 and another would end at 16777644, past kMaxRowId, so the flag is set
  // now. Free entries on existing leaves can still be used, as AddEntry looks at the flag only
  // when the free list is empty.
  if (last_slot || first_row + 2 * leaf_capacity_ > kMaxRowId) {
    header_[H::kFull] = std::byte{1};
  }
  return page;
}

// Must be called once for each entry that turns changed. kChangedPages counts leaves with at least
// one such entry, so it moves only when the leaf's own count goes from 0 to 1.
void RowDirectory::GainChanged(PageRef& leaf) {
  const uint16_t changed = static_cast<uint16_t>(leaf.U16(F::kChanged) + 1);
  leaf.SetU16(F::kChanged, changed);
  if (changed != 1) return;
  SetHeaderU32(H::kChangedPages, HeaderU32(H::kChangedPages) + 1);
  const uint16_t flags = LeafFlags(leaf);
  // A leaf whose count fell to 0 stays linked until a changed-only scan leaves it. Linking it a
  // second time would overwrite its next link and break the list.
  if ((flags & kOnChangedListBit) != 0) return;
  SetLeafFlags(leaf, static_cast<uint16_t>(flags | kOnChangedListBit));
  leaf.SetU24(F::kNextChanged, HeaderU32(H::kChangedHead));
  SetHeaderU32(H::kChangedHead, leaf.Id());
}

// The leaf is not unlinked here: the list has no back links, so its predecessor is unknown.
// LeaveChangedLeaf does that during a walk.
void RowDirectory::LoseChanged(PageRef& leaf) {
  const uint16_t changed = leaf.U16(F::kChanged);
  if (changed == 0) return;
  leaf.SetU16(F::kChanged, static_cast<uint16_t>(changed - 1));
  if (changed == 1) SetHeaderU32(H::kChangedPages, HeaderU32(H::kChangedPages) - 1);
}

// Takes a free entry on the free-list head and makes a new leaf only when that list is empty. The
// row id is the leaf's first row id plus the index, such as 677 + 3 = 680.
uint32_t RowDirectory::AddEntry(uint32_t record, uint8_t slot, uint16_t state) {
  CountChange();
  if (HeaderU32(H::kFreeHead) == kNoDirectoryPage) {
    if (header_[H::kFull] != std::byte{0}) {
      SetError(SqlCode::kFileTooLarge);
      return 0;
    }
    if (MakeLeaf() == kNoDirectoryPage) return 0;
  }
  PageRef leaf(Storage(), HeaderU32(H::kFreeHead), true);
  if (!leaf) return 0;
  uint16_t start = table_.free_hint != nullptr ? *table_.free_hint : uint16_t{0};
  // After the last entry was handed out the hint equals the capacity, so the search starts over at
  // 0.
  if (start >= leaf_capacity_) start = 0;
  uint32_t index = leaf_capacity_;
  for (uint32_t step = 0; step < leaf_capacity_; ++step) {
    // The search wraps because Remove can free entries before the hint without moving it.
    const uint32_t i = (start + step) % leaf_capacity_;
    if (leaf.U32(EntryOffset(i)) == 0) {
      index = i;
      break;
    }
  }
  // A free-list page without a free entry is damage.
  if (index == leaf_capacity_) {
    RaiseStorageFailure(kDamagedStructureReason);
    return 0;
  }
  if (table_.free_hint != nullptr) *table_.free_hint = static_cast<uint16_t>(index + 1);
  const uint16_t used = static_cast<uint16_t>(leaf.U16(F::kUsed) + 1);
  leaf.SetU16(F::kUsed, used);
  // Entries are added on the head alone, so a leaf that fills up is the head and can be taken off
  // without a search.
  if (used >= leaf_capacity_) {
    SetHeaderU32(H::kFreeHead, leaf.U24(F::kNextFree));
    leaf.SetU24(F::kNextFree, kNoDirectoryPage);
    if (table_.free_hint != nullptr) *table_.free_hint = 0;
  }
  const uint16_t word = MakeStateWord(slot, state);
  if (WordIsChanged(word)) GainChanged(leaf);
  leaf.SetU32(EntryOffset(index), record);
  leaf.SetU16(WordOffset(index), word);
  return leaf.U24(F::kFirstRowId) + index;
}

// A result of 0 covers both a free entry and an unreachable row. In the second case *word is left
// untouched, which is why GetState presets it to 0.
uint32_t RowDirectory::Lookup(uint32_t row, uint16_t* word) {
  PageRef leaf(Storage());
  uint32_t index = 0;
  if (!LocateLeaf(row, false, leaf, index)) return 0;
  if (word != nullptr) *word = leaf.U16(WordOffset(index));
  return leaf.U32(EntryOffset(index));
}

uint16_t RowDirectory::GetState(uint32_t row) {
  uint16_t word = 0;
  Lookup(row, &word);
  return StateOfWord(word);
}

uint16_t RowDirectory::SetState(uint32_t row, uint8_t slot, uint16_t state) {
  RowDirectoryEntry entry = Open(row);
  if (!entry) {
    // The overload for an open entry counts the change itself, so this path counts it only when
    // that overload is not reached.
    CountChange();
    return 0;
  }
  return SetState(entry, slot, state);
}

// The row id is stored even when no leaf could be pinned, because Remove passes it to the observer
// before it tests the entry.
RowDirectoryEntry RowDirectory::Open(uint32_t row) {
  RowDirectoryEntry entry(Storage());
  entry.row_ = row;
  if (!LocateLeaf(row, true, entry.leaf_, entry.index_)) return entry;
  entry.record_ = entry.leaf_.U32(EntryOffset(entry.index_));
  entry.word_ = entry.leaf_.U16(WordOffset(entry.index_));
  return entry;
}

uint16_t RowDirectory::SetState(RowDirectoryEntry& entry, uint8_t slot, uint16_t state) {
  CountChange();
  if (!entry) return 0;
  PageRef& leaf = entry.leaf_;
  const uint16_t old_word = entry.word_;
  const uint16_t word = MakeStateWord(slot, state);
  // An equal word causes no write, no count adjustment and no call to the observer.
  if (word == old_word) {
    leaf.Release();
    return old_word;
  }
  leaf.SetU16(WordOffset(entry.index_), word);
  // The changed counts move only when the entry crosses between changed and unchanged; going from
  // one changed state to another leaves them alone.
  if (WordIsChanged(old_word) && !WordIsChanged(word)) LoseChanged(leaf);
  if (!WordIsChanged(old_word) && WordIsChanged(word)) GainChanged(leaf);
  // The pin is dropped before the observer is called. From here on the entry tests false, so it
  // cannot be used for a second change.
  leaf.Release();
  entry.word_ = word;
  if (table_.observer != nullptr)
    table_.observer->RowStateChanged(table_.table_id, entry.row_, word, old_word);
  return old_word;
}

// Swaps the record id and keeps the state word. The leaf's used count is not adjusted, so the
// entry must be in use and the new id nonzero.
bool RowDirectory::SetAddress(uint32_t row, uint32_t record) {
  CountChange();
  PageRef leaf(Storage());
  uint32_t index = 0;
  if (!LocateLeaf(row, true, leaf, index)) return false;
  leaf.SetU32(EntryOffset(index), record);
  leaf.Release();
  if (table_.observer != nullptr) table_.observer->ForgetCachedRow(table_.table_id, row);
  return true;
}

uint32_t RowDirectory::Remove(uint32_t row) {
  RowDirectoryEntry entry = Open(row);
  return Remove(entry);
}

uint32_t RowDirectory::Remove(RowDirectoryEntry& entry) {
  CountChange();
  if (table_.observer != nullptr) table_.observer->ForgetCachedRow(table_.table_id, entry.row_);
  if (!entry) return 0;
  PageRef& leaf = entry.leaf_;
  const uint32_t index = entry.index_;
  const uint32_t record = entry.record_;
  // Removing a free entry stops here, so the used count is not lowered twice for one row.
  if (record == 0) {
    leaf.Release();
    return 0;
  }
  const uint16_t word = entry.word_;
  entry.record_ = 0;
  entry.word_ = 0;
  leaf.SetU32(EntryOffset(index), 0);
  leaf.SetU16(WordOffset(index), 0);
  const uint16_t used = leaf.U16(F::kUsed);
  leaf.SetU16(F::kUsed, static_cast<uint16_t>(used - 1));
  // A full leaf is on no free list, so losing its first entry puts it back, as the head. With 676
  // entries this happens on the step from 676 to 675; below that the leaf is already listed.
  if (used == leaf_capacity_) {
    leaf.SetU24(F::kNextFree, HeaderU32(H::kFreeHead));
    SetHeaderU32(H::kFreeHead, leaf.Id());
    if (table_.free_hint != nullptr) *table_.free_hint = 0;
  }
  if (WordIsChanged(word)) LoseChanged(leaf);
  leaf.Release();
  return record;
}

bool RowDirectory::HasChangedRows() const { return HeaderU32(H::kChangedPages) != 0; }

// Adds up the used counts along the row-order chain without reading entries. A leaf that cannot be
// pinned ends the sum early.
uint32_t RowDirectory::CountEntries() {
  uint32_t count = 0;
  uint32_t page = kNoDirectoryPage;
  {
    PageRef first(Storage());
    uint32_t index = 0;
    if (!LocateLeaf(1, false, first, index)) return 0;
    page = first.Id();
  }
  // A damaged chain could loop; no directory has more leaves than row ids allow.
  for (uint32_t leaves = 0; page != kNoDirectoryPage && leaves <= kMaxRowId / leaf_capacity_;
       ++leaves) {
    PageRef leaf(Storage(), page, false);
    if (!leaf) break;
    count += leaf.U16(F::kUsed);
    page = leaf.U24(F::kNextLeaf);
  }
  return count;
}

// Level 1 is a leaf. The child numbers are copied out first so that the interior page is no longer
// pinned while its children, and then the page itself, are freed.
void RowDirectory::ReleaseSubtree(uint32_t page, uint8_t level) {
  if (page == kNoDirectoryPage) return;
  if (level > 1) {
    std::vector<uint32_t> children;
    {
      PageRef interior(Storage(), page, false);
      if (interior) {
        for (uint32_t i = 0; i < interior_capacity_; ++i) {
          const uint32_t child = interior.U24(kInteriorChildren + size_t{i} * kChildSize);
          if (child != kNoDirectoryPage) children.push_back(child);
        }
      }
    }
    for (const uint32_t child : children) ReleaseSubtree(child, static_cast<uint8_t>(level - 1));
  }
  Storage().FreePage(page);
}

void RowDirectory::Release() {
  CountChange();
  ReleaseSubtree(HeaderU32(H::kRoot), Levels());
  InitDirectoryHeader(header_);
  if (table_.free_hint != nullptr) *table_.free_hint = 0;
  // The remembered page numbers belong to freed pages now.
  if (table_.leaf_pages != nullptr) table_.leaf_pages->clear();
}

RowDirectoryScan::RowDirectoryScan(RowDirectory& directory, bool changed_only)
    : directory_(&directory), leaf_(directory.Storage()), changed_only_(changed_only) {}

// Moves the scan to another leaf and ends it when there is none, when the pin fails or when the
// links prove damaged. The end is lasting: Next and Previous both give false afterwards.
bool RowDirectoryScan::EnterPage(uint32_t page) {
  const bool stepping = static_cast<bool>(leaf_);
  // Must be read before Pin below replaces the leaf being left. On the first entry no leaf is
  // pinned, so there is no order to check.
  const uint32_t left_row = stepping ? leaf_.U24(F::kFirstRowId) : 0;
  page_ = page;
  if (page == kNoDirectoryPage) {
    ended_ = true;
    leaf_.Release();
    return false;
  }
  if (!leaf_.Pin(page, false)) {
    ended_ = true;
    return false;
  }
  if (stepping && !StepIsSound(left_row)) {
    RaiseStorageFailure(kDamagedStructureReason);
    ended_ = true;
    leaf_.Release();
    return false;
  }
  return true;
}

// Leaves follow each other in row-id order, and no list holds more leaves than row ids allow:
// a step that breaks either follows damaged links, which may run in a circle.
bool RowDirectoryScan::StepIsSound(uint32_t left_row) {
  // With 676 entries per leaf the limit is 16777215 / 676 + 1 = 24819 steps. TurnTo restarts the
  // count, so walking back and forth does not use it up.
  if (++leaves_entered_ > kMaxRowId / directory_->leaf_capacity_ + 1) return false;
  // The changed list runs in the order in which leaves were put on it, newest first, so only the
  // step count can reveal a circle there.
  if (changed_only_ && forward_) return true;
  const uint32_t row = leaf_.U24(F::kFirstRowId);
  return forward_ ? row > left_row : row < left_row;
}

bool RowDirectoryScan::PinLeaf() {
  // Having nothing to pin counts as success; callers that need a leaf have checked ended_ and
  // started_ before.
  if (leaf_ || page_ == kNoDirectoryPage || ended_) return true;
  return leaf_.Pin(page_, false);
}

bool RowDirectoryScan::Repin() { return AheadValid() || PinLeaf(); }

bool RowDirectoryScan::AheadValid() const {
  // The count is dereferenced last: copies exist only if FillAhead found a non-null counter.
  return ahead_next_ < ahead_count_ && !ended_ && *directory_->table_.changes == ahead_changes_;
}

void RowDirectoryScan::FillAhead(uint32_t index) {
  DropAhead();
  const uint64_t* changes = directory_->table_.changes;
  // Without a counter stale copies could not be noticed, and a changed-only walk reads each entry
  // from its leaf.
  if (changed_only_ || changes == nullptr) return;
  ahead_changes_ = *changes;
  ahead_first_row_ = leaf_.U24(F::kFirstRowId);
  // The entries are read in place, each within the page: this runs for every row of a walk.
  const std::span<const std::byte> bytes = leaf_.Bytes();
  const auto* page = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t capacity = directory_->leaf_capacity_;
  for (uint32_t i = index + 1; i < capacity && ahead_count_ < kAheadEntries; ++i) {
    const size_t at = EntryOffset(i);
    if (at + F::kEntrySize > bytes.size()) break;
    const uint32_t record = GetU32Native(page + at);
    // Free entries take no room among the copies, so up to 128 used entries are taken however
    // sparse the leaf is.
    if (record == 0) continue;
    ahead_[ahead_count_++] =
        RowEntry{ahead_first_row_ + i, record, GetU16Native(page + at + kEntryWordOffset)};
  }
}

bool RowDirectoryScan::Start() {
  started_ = true;
  RowDirectory& dir = *directory_;
  // When no leaf has changed entries, the walk ends without touching leaves that may still be
  // linked on the changed list.
  if (dir.Levels() == 0 || (changed_only_ && !dir.HasChangedRows())) {
    ended_ = true;
    return false;
  }
  if (changed_only_) return EnterPage(dir.HeaderU32(H::kChangedHead));
  PageRef leaf(dir.Storage());
  uint32_t unused = 0;
  if (!dir.LocateLeaf(1, false, leaf, unused)) {
    ended_ = true;
    return false;
  }
  return EnterPage(leaf.Id());
}

// previous_changed_ is the last leaf that stayed on the list. For leaves A, B, C where B has no
// changed entry left, A is remembered, then A's link is set to C and B is taken off.
bool RowDirectoryScan::LeaveChangedLeaf(uint32_t next) {
  if (leaf_.U16(F::kChanged) != 0) {
    previous_changed_ = page_;
    return true;
  }
  if (!leaf_.MakeWritable()) {
    ended_ = true;
    return false;
  }
  RowDirectory& dir = *directory_;
  if (previous_changed_ == kNoDirectoryPage) {
    dir.SetHeaderU32(H::kChangedHead, next);
  } else {
    PageRef previous(dir.Storage(), previous_changed_, true);
    if (!previous) {
      ended_ = true;
      return false;
    }
    previous.SetU24(F::kNextChanged, next);
  }
  leaf_.SetU24(F::kNextChanged, kNoDirectoryPage);
  // Clearing the bit lets GainChanged link the leaf again at its next change.
  SetLeafFlags(leaf_, static_cast<uint16_t>(LeafFlags(leaf_) & ~kOnChangedListBit));
  return true;
}

bool RowDirectoryScan::NextOnLeaf(uint32_t index, RowEntry& entry) {
  const size_t count_field = changed_only_ ? F::kChanged : F::kUsed;
  // A zero count skips the whole leaf without reading its entries.
  if (leaf_.U16(count_field) == 0) return false;
  for (; index < directory_->leaf_capacity_; ++index) {
    const uint32_t record = leaf_.U32(EntryOffset(index));
    const uint16_t word = leaf_.U16(WordOffset(index));
    if (record == 0 || (changed_only_ && !WordIsChanged(word))) continue;
    index_ = index;
    entry = RowEntry{leaf_.U24(F::kFirstRowId) + index, record, word};
    FillAhead(index);
    return true;
  }
  return false;
}

bool RowDirectoryScan::Next(RowEntry& entry) {
  if (ended_) return false;
  TurnTo(true);
  if (AheadValid()) {
    entry = ahead_[ahead_next_++];
    // The position follows the copies too, so that Previous, RemoveCurrent and a later pin of the
    // leaf continue from the entry just delivered.
    index_ = entry.row - ahead_first_row_;
    return true;
  }
  DropAhead();
  // index_ is the entry delivered last, so the search resumes after it, even if that entry has
  // been removed since.
  uint32_t index = index_ + 1;
  if (!started_) {
    if (!Start()) return false;
    index = 0;
  } else if (!PinLeaf()) {
    ended_ = true;
    return false;
  }
  for (;;) {
    if (NextOnLeaf(index, entry)) return true;
    // Read before LeaveChangedLeaf, which clears this link when it takes the leaf off the list.
    const uint32_t next = leaf_.U24(changed_only_ ? F::kNextChanged : F::kNextLeaf);
    if (changed_only_ && !LeaveChangedLeaf(next)) return false;
    if (!EnterPage(next)) return false;
    index = 0;
  }
}

bool RowDirectoryScan::Previous(RowEntry& entry) {
  if (ended_) return false;
  TurnTo(false);
  // The copies lie after the position and would be wrong for a later Next once the scan has moved
  // back.
  DropAhead();
  RowDirectory& dir = *directory_;
  // The loop lowers the index before it reads, so the current entry is not delivered again. A
  // fresh leaf starts at the capacity, which makes its last entry the first one read.
  uint32_t index = index_;
  if (!started_) {
    started_ = true;
    if (dir.Levels() == 0 || !EnterPage(dir.HeaderU32(H::kLastLeaf))) {
      ended_ = true;
      return false;
    }
    index = dir.leaf_capacity_;
  } else if (!PinLeaf()) {
    ended_ = true;
    return false;
  }
  for (;;) {
    if (leaf_.U16(F::kUsed) != 0) {
      while (index > 0) {
        --index;
        const uint32_t record = leaf_.U32(EntryOffset(index));
        if (record == 0) continue;
        index_ = index;
        entry = RowEntry{leaf_.U24(F::kFirstRowId) + index, record, leaf_.U16(WordOffset(index))};
        return true;
      }
    }
    if (!EnterPage(leaf_.U24(F::kPrevLeaf))) return false;
    index = dir.leaf_capacity_;
  }
}

// Works out the row id while the leaf is pinned, then lets go so that Remove can pin the page for
// writing itself. index_ stays, so Next goes on with the following entry and Previous with the one
// before.
uint32_t RowDirectoryScan::RemoveCurrent() {
  DropAhead();
  if (!started_ || ended_ || !PinLeaf()) return 0;
  const uint32_t row = leaf_.U24(F::kFirstRowId) + index_;
  leaf_.Release();
  const uint32_t record = directory_->Remove(row);
  PinLeaf();
  return record;
}

bool ForEachDirectoryEntry(RowDirectory& directory, bool changed_only,
                           const std::function<bool(const RowEntry&)>& visit) {
  RowDirectoryScan scan(directory, changed_only);
  RowEntry entry;
  while (scan.Next(entry)) {
    if (!visit(entry)) return true;
  }
  // Next gives false both at the end and on a failure; the pending error tells them apart. A stop
  // asked for by visit is a success.
  return !ErrorPending();
}

// A row that cannot be freed does not stop the walk, and the pages are released in any case; the
// result reports either failure. The release must come last because the walk reads the record ids
// from those pages.
bool DropAllTableRows(RowDirectory& directory,
                      const std::function<bool(uint32_t row, uint32_t record)>& free_row) {
  bool freed = true;
  const bool walked = ForEachDirectoryEntry(directory, false, [&](const RowEntry& entry) {
    if (!free_row(entry.row, entry.record)) freed = false;
    return true;
  });
  directory.Release();
  return freed && walked;
}

}  // namespace zm
