/*
 * Keeps one index as a B+-tree whose entries are ordered by key bytes, then by the row's own
 * columns where the bytes cannot settle it, then by row id. An insert first tries the last leaf
 * through hint_, then the leaf remembered in recent_leaf_, and only then descends from the root,
 * splitting full pages on the way down so that a split never has to climb back up. Entries that
 * move between slots or pages take the registered cursors_ with them, and the splits also keep
 * hint_ pointing at the last leaf. A new root number lives in root_ until SaveRoot writes it to
 * the header record.
 */
#include "zmprov/engine/index/index_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/little_endian.h"
#include "zmprov/engine/rows/row_state.h"

namespace zm {
namespace {

// Limits for the value quoted in a primary key error. A 64-byte value of a multi-column key gets
// the four-byte suffix and reaches 68; an 80-byte value is cut to 70 and gets no suffix.
constexpr size_t kDuplicateTextMax = 70;
constexpr size_t kDuplicateEllipsisBelow = 65;
constexpr char kMoreKeyColumns[] = ",...";

// Where a backward walk starts on a page it has just entered: at its last entry.
constexpr int64_t kBeforeLastMarker = -2;

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The ranges overlap when entries shift within one page, so this has to be memmove; memcpy is kept
// for copies between two pages.
void MoveBytes(std::byte* to, const std::byte* from, size_t n) { std::memmove(to, from, n); }

// Reads a word so that integer order equals byte order. On a little-endian machine the bytes 01 00
// 00 00 would load as 1 and 00 00 00 FF as 0xFF000000, the wrong way round; swapped they are
// 0x01000000 and 0xFF. Word must be 4 or 8 bytes wide, and the memcpy allows any alignment.
template <typename Word>
[[gnu::always_inline]] inline Word LoadBigEndian(const uint8_t* at) {
  Word word;
  std::memcpy(&word, at, sizeof(word));
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof(Word) == 8) {
      word = __builtin_bswap64(word);
    } else {
      word = __builtin_bswap32(word);
    }
  }
  return word;
}

// The byte order of memcmp (-1, 0, 1), a word at a time: keys are a few bytes long, and a call
// to the library's memcmp costs more than the comparison itself. Inlined into the searches.
[[gnu::always_inline]] inline int CompareKeyBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  // A 13-byte key takes one 8-byte step, one 4-byte step and one single byte. With n == 0 nothing
  // is compared and the keys count as equal.
  for (; n >= sizeof(uint64_t); n -= sizeof(uint64_t)) {
    const uint64_t x = LoadBigEndian<uint64_t>(a);
    const uint64_t y = LoadBigEndian<uint64_t>(b);
    if (x != y) return x < y ? -1 : 1;
    a += sizeof(uint64_t);
    b += sizeof(uint64_t);
  }
  if (n >= sizeof(uint32_t)) {
    const uint32_t x = LoadBigEndian<uint32_t>(a);
    const uint32_t y = LoadBigEndian<uint32_t>(b);
    if (x != y) return x < y ? -1 : 1;
    n -= sizeof(uint32_t);
    a += sizeof(uint32_t);
    b += sizeof(uint32_t);
  }
  for (; n > 0; --n, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

}  // namespace

// The capacities are computed from spec_, not from the moved-from parameter, so spec_ has to be
// declared ahead of them in the class. For a 2048-byte page and k = 10 a leaf holds (2048 - 26) /
// 13 = 155 entries and an interior page (2048 - 23) / 16 = 126 separators.
IndexTree::IndexTree(DatabaseStorage& storage, const RowLayout& layout, IndexRowSource& rows,
                     IndexSpec spec)
    : storage_(storage),
      rows_(rows),
      spec_(std::move(spec)),
      leaf_capacity_(zm::LeafCapacity(spec_.page_size, spec_.key_length)),
      interior_capacity_(zm::InteriorCapacity(spec_.page_size, spec_.key_length)),
      scratch_(layout) {}

// Cursors may outlive the tree; a null tree_ tells them that it is gone.
IndexTree::~IndexTree() {
  for (IndexCursor* cursor : cursors_) cursor->tree_ = nullptr;
}

uint16_t IndexTree::PageFlags(bool leaf, bool root) const {
  uint16_t flags = kIndexPageKind;
  if (spec_.key_length > 0) flags = static_cast<uint16_t>(flags | PageHeader::kEncryptable);
  if (leaf) flags = static_cast<uint16_t>(flags | kIndexLeafBit);
  if (root) flags = static_cast<uint16_t>(flags | kIndexRootBit);
  return flags;
}

// Returns kNoIndexPage on failure, after giving the page back if it could not be pinned. The body
// is zeroed from the count onward, so the page starts with no entries, and k is stored at once
// because Pin rejects a page whose k differs from the index's.
uint32_t IndexTree::NewIndexPage(bool leaf, bool root) {
  ++writes_;
  const uint32_t page = storage_.NewPage(spec_.page_object, PageFlags(leaf, root));
  if (page == kNoPage) return kNoIndexPage;
  PageRef ref(storage_, page, true);
  if (!ref) {
    FreeTreePage(page);
    return kNoIndexPage;
  }
  std::fill(ref.Bytes().begin() + IndexPageField::kCount, ref.Bytes().end(), std::byte{0});
  ref.SetU8(IndexPageField::kKeyLength, spec_.key_length);
  if (leaf) {
    ref.SetU24(IndexPageField::kPrevLeaf, kNoPreviousLeaf);
    ref.SetU24(IndexPageField::kNextLeaf, kNoNextLeaf);
  }
  return page;
}

// Compares only the kind bits above kKindShift, so the leaf, root and encryption flags do not
// matter here. The count limit is what keeps later Leaf(i) and Group(i) accesses within the page.
bool IndexTree::IsTreePage(const IndexPage& node) const {
  const uint32_t capacity = node.IsLeaf() ? leaf_capacity_ : interior_capacity_;
  return (node.Flags() >> PageHeader::kKindShift) == (kIndexPageKind >> PageHeader::kKindShift) &&
         node.K() == spec_.key_length && node.Count() <= capacity;
}

// Ends a walk along the leaf links that has taken more steps than the page object can have pages,
// as happens when damaged links form a ring. The caller starts steps at 0 for each walk.
bool IndexTree::TakeLeafStep(uint32_t& steps) {
  if (++steps <= storage_.SpacePageBound(spec_.page_object)) return true;
  RaiseStorageFailure(kDamagedStructureReason);
  return false;
}

// Pins a page and checks that it belongs to this index. A page that fails the check is released
// again, so the ref tests false; many callers ignore the result and test the ref instead. A ref
// that already holds a page may be passed in to move it to another one.
bool IndexTree::Pin(PageRef& ref, uint32_t page, bool write) {
  if (write) ++writes_;
  if (!ref.Pin(page, write)) return false;
  if (!IsTreePage(IndexPage(ref, spec_.key_length))) {
    ref.Release();
    RaiseStorageFailure(kDamagedStructureReason);
    return false;
  }
  return true;
}

// Reads the header record on first use. A failed load leaves root_loaded_ false, so the next call
// tries again.
uint32_t IndexTree::Root() {
  if (!root_loaded_) LoadRoot();
  return root_;
}

// Returns the new record's number, or 0 on failure. The record starts out naming no root page,
// which matches root_, so root_changed_ is cleared; the first insert creates the root leaf.
uint32_t IndexTree::CreateHeader() {
  RecordPin pin;
  const uint32_t record = storage_.AllocateRecord(spec_.header_object, kIndexHeaderRecordSize, pin);
  if (record == 0) return 0;
  std::fill(pin.data, pin.data + pin.length, std::byte{0});
  StoreLittle(pin.Bytes(), kIndexHeaderRootOffset, kNoIndexPage);
  storage_.ReleaseRecord(pin);
  spec_.header_record = record;
  root_ = kNoIndexPage;
  root_loaded_ = true;
  root_changed_ = false;
  return record;
}

// Raising frees_ makes TryRecentLeaf drop a leaf remembered before the reload, since the tree read
// now may no longer contain it. The length is checked before the root number is read from the
// record.
bool IndexTree::LoadRoot() {
  ++writes_;
  ++frees_;
  if (spec_.header_record == 0) return false;
  RecordPin pin;
  if (storage_.GetRecord(spec_.header_record, false, pin) == nullptr) return false;
  bool ok = pin.length >= kIndexHeaderRecordSize;
  if (ok) root_ = LoadLittle<uint32_t>(pin.Bytes(), kIndexHeaderRootOffset);
  storage_.ReleaseRecord(pin);
  if (!ok) {
    RaiseStorageFailure(kDamagedStructureReason);
    return false;
  }
  root_loaded_ = true;
  return true;
}

// Splits and MakeRootLeaf only set root_ and root_changed_; until this runs the header record
// still names the earlier root.
bool IndexTree::SaveRoot() {
  if (!root_changed_) return true;
  RecordPin pin;
  if (storage_.GetRecord(spec_.header_record, true, pin) == nullptr) return false;
  if (pin.length >= kIndexHeaderRecordSize) {
    StoreLittle(pin.Bytes(), kIndexHeaderRootOffset, root_);
  }
  storage_.ReleaseRecord(pin);
  root_changed_ = false;
  return true;
}

bool IndexTree::MakeRootLeaf() {
  const uint32_t page = NewIndexPage(true, true);
  if (page == kNoIndexPage) return false;
  root_ = page;
  root_changed_ = true;
  hint_.valid = false;
  return true;
}

// Prepares a row for comparison with stored entries. The key keeps a pointer to the buffer, which
// must outlive it. A row of 0 stands for no particular row and matches each entry with equal
// columns. When the key is not exact, only the first prefix bytes are compared and a tie is
// settled from the row itself.
void IndexTree::MakeSearchKey(const RowBuffer& buffer, size_t columns, uint32_t row,
                              SearchKey& key) {
  key.row = &buffer;
  key.columns = columns;
  key.entry = IndexEntry{};
  key.entry.row = row;
  key.flags = 0;
  size_t prefix = spec_.key_length;
  BuildIndexKey(buffer, spec_.layout, columns, std::span<uint8_t>(key.entry.key, spec_.key_length),
                &prefix);
  key.exact = spec_.layout.ExactKey();
  key.prefix = key.exact ? spec_.key_length : std::min<size_t>(prefix, spec_.key_length);
}

// Orders the key against an entry in three stages: key bytes, then the columns of the stored row
// when the bytes are not exact, then row ids. An entry with the key's own row id needs no row
// read. If the row cannot be read the keys count as equal and the row ids decide. The kSaw flags
// accumulate in key over many calls, so a caller that needs fresh ones must clear them first.
int IndexTree::Compare(SearchKey& key, const IndexEntry& stored, bool note_states) {
  const int bytes = CompareKeyBytes(key.entry.key, stored.key, key.prefix);
  if (bytes != 0) return bytes;
  if (!key.exact && stored.row != key.entry.row) {
    if (rows_.ReadRow(stored.row, scratch_, scratch_.Layout().columns.size())) {
      const int columns = CompareKeys(*key.row, scratch_, spec_.layout, key.columns);
      if (columns != 0) return Sign(columns);
    }
  }
  key.flags |= kSawEqualKey;
  if (note_states) {
    bool exists = false;
    const uint16_t word = rows_.RowWord(stored.row, exists);
    if (exists) {
      const uint8_t slot = SlotOfWord(word);
      const uint16_t state = StateOfWord(word);
      if (TestRowPending(state)) key.flags |= kSawEqualPending;
      // An equal row with no slot or with the current slot is noted only while its change field is
      // 0; one held by another slot is noted whatever its change field says.
      if (slot == kNoSlot || slot == rows_.CurrentSlot()) {
        if (ChangeField(state) == 0) key.flags |= kSawEqualOwnOrCommitted;
      } else {
        key.flags |= kSawEqualOther;
      }
    }
  }
  return OrderOfRows(key, stored.row);
}

// With a key row of 0 the result is 0 for any stored row, which makes entries with equal keys one
// run. Otherwise the row id breaks the tie, so duplicates of a key still have a definite order.
int IndexTree::OrderOfRows(SearchKey& key, uint32_t stored_row) {
  if (key.entry.row == 0) return 0;
  if (key.entry.row == stored_row) {
    key.flags |= kSawExactEntry;
    return 0;
  }
  return key.entry.row < stored_row ? -1 : 1;
}

namespace {

// The order of the search key's bytes against those of an entry on a page.
[[gnu::always_inline]] inline int KeyBytesOrder(const SearchKey& key, const std::byte* stored) {
  return CompareKeyBytes(key.entry.key, reinterpret_cast<const uint8_t*>(stored + kRowIdSize),
                         key.prefix);
}

}  // namespace

// Runs only after the compared bytes turned out equal. Exact keys skip the copy into an
// IndexEntry; the others go through Compare, which may read the stored row.
int IndexTree::CompareEqualBytes(SearchKey& key, const std::byte* stored) {
  if (key.exact) {
    // The bytes hold the whole key: only the row ids are left, read where they lie.
    key.flags |= kSawEqualKey;
    return OrderOfRows(key, IndexPage::Load24(stored));
  }
  IndexEntry entry;
  entry.Load(stored, spec_.key_length);
  return Compare(key, entry, false);
}

int IndexTree::CompareInPlace(SearchKey& key, const std::byte* stored) {
  const int bytes = KeyBytesOrder(key, stored);
  return bytes != 0 ? bytes : CompareEqualBytes(key, stored);
}

// Returns the number of separators to the left of the wanted child. A leaf separator is a copy of
// the first entry to its right, so a full match goes right. With row 0 an equal separator goes
// left, because equal entries may begin before it: for separators 10, 20, 20, 30 and key 20 the
// result is 1, the leftmost child that can hold a 20.
uint16_t IndexTree::ChildFor(SearchKey& key, IndexPage& page) {
  uint32_t lo = 0;
  uint32_t hi = page.Count();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const std::byte* stored = page.Group(mid);
    int r = KeyBytesOrder(key, stored);
    if (r == 0) r = CompareEqualBytes(key, stored);
    if (r > 0 || (r == 0 && key.entry.row != 0)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return static_cast<uint16_t>(lo);
}

// With lower set, finds the first entry not below the key, otherwise the first one above it. For
// keys 10, 20, 20, 30 and key 20 with row 0 that is slot 1 or slot 3. The result equals the count
// when no entry qualifies.
uint16_t IndexTree::LeafPosition(SearchKey& key, IndexPage& leaf, bool lower) {
  uint32_t lo = 0;
  uint32_t hi = leaf.Count();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const std::byte* stored = leaf.Leaf(mid);
    int r = KeyBytesOrder(key, stored);
    if (r == 0) r = CompareEqualBytes(key, stored);
    if (r > 0 || (!lower && r == 0)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return static_cast<uint16_t>(lo);
}

bool IndexTree::InsertRow(uint32_t row, const RowBuffer& buffer, bool* pending_equal) {
  return Insert(row, buffer, true, pending_equal);
}

bool IndexTree::InsertRowUnchecked(uint32_t row, const RowBuffer& buffer) {
  return Insert(row, buffer, false, nullptr);
}

bool IndexTree::Insert(uint32_t row, const RowBuffer& buffer, bool checked, bool* pending_equal) {
  if (pending_equal != nullptr) *pending_equal = false;
  // Row ids take 24 bits in an entry, and 0 is the value that matches any row in comparisons, so
  // neither 0 nor a larger number can be stored.
  if (row == 0 || row > 0xFFFFFF) return false;
  if (Root() == kNoIndexPage && !MakeRootLeaf()) return false;
  const bool unique = (spec_.flags & (kIndexUnique | kIndexUniqueKey)) != 0;
  // Rows with a NULL key column never violate a unique index other than the primary key.
  checked = checked && unique &&
            (spec_.number == kPrimaryIndexNumber ||
             !HasNullKeyColumn(buffer, spec_.layout, spec_.layout.key_columns.size()));
  SearchKey key;
  MakeSearchKey(buffer, spec_.layout.key_columns.size(), row, key);
  if (hint_.valid) {
    bool done = false;
    if (!TryAppend(key, checked, pending_equal, done)) return false;
    if (done) return true;
  }
  {
    bool done = false;
    if (!TryRecentLeaf(key, checked, pending_equal, done)) return false;
    if (done) return true;
  }
  // Each page of the descent is pinned once: the child whose room was checked is the page of
  // the next step.
  PageRef ref(storage_);
  // Splitting a full root before the descent guarantees that the first parent has room for a
  // separator. Each later step does the same for the child it enters, so SplitChild always finds
  // room in the parent.
  Pin(ref, root_, true);
  if (!ref || !SplitRoot(ref)) return false;
  uint32_t page = root_;
  uint32_t parent = kNoIndexPage;
  // The depth limit ends the descent when damaged child links never reach a leaf.
  for (size_t depth = 0; depth < kMaxIndexDepth; ++depth) {
    IndexPage node(ref, spec_.key_length);
    if (node.IsLeaf()) {
      const uint16_t position = LeafPosition(key, node, true);
      if (checked && !CheckUnique(key, node, position, pending_equal)) return false;
      return InsertIntoLeaf(node, position, key.entry, parent);
    }
    uint16_t index = ChildFor(key, node);
    uint32_t child = node.Child(index);
    PageRef child_ref(storage_);
    Pin(child_ref, child, true);
    if (!child_ref) return false;
    IndexPage child_page(child_ref, spec_.key_length);
    const bool full = child_page.IsLeaf() ? child_page.Count() >= leaf_capacity_
                                          : child_page.Count() >= interior_capacity_;
    // The split leaves the lower half in child. The key belongs to the new sibling when it is not
    // below the separator, the same rule as in ChildFor, and child_ref is then moved to that page.
    if (full) {
      if (!SplitChild(node, index, child_ref)) return false;
      IndexEntry separator;
      separator.Load(node.Group(index), spec_.key_length);
      if (Compare(key, separator, false) >= 0) {
        child = node.Child(index + 1u);
        Pin(child_ref, child, true);
        if (!child_ref) return false;
      }
    }
    // The leaf's parent is remembered for hint_, so that a later append can rebalance without a
    // descent. It stays kNoIndexPage when the root is itself the leaf.
    parent = page;
    page = child;
    ref = std::move(child_ref);
  }
  RaiseStorageFailure(kDamagedStructureReason);
  return false;
}

// Inserts after the tree's last entry without a descent. True with done unset means that the
// shortcut does not apply and the caller should go on; false means an error or a duplicate.
bool IndexTree::TryAppend(SearchKey& key, bool checked, bool* pending_equal, bool& done) {
  done = false;
  // Compared without its row id first: a key above the tree's last one has no equal anywhere,
  // so an ascending load skips the uniqueness walk.
  const uint32_t row = key.entry.row;
  key.entry.row = 0;
  const int order = Compare(key, hint_.last, false);
  key.entry.row = row;
  if (order < 0 || (order == 0 && Compare(key, hint_.last, false) <= 0)) return true;
  PageRef leaf_ref(storage_);
  Pin(leaf_ref, hint_.leaf, true);
  if (!leaf_ref) return false;
  IndexPage leaf(leaf_ref, spec_.key_length);
  // The hint is only a memory of an earlier insert, so the page must still prove to be the last
  // leaf.
  if (!leaf.IsLeaf() || leaf.Next() != kNoNextLeaf) {
    hint_.valid = false;
    return true;
  }
  if (leaf.Count() >= leaf_capacity_) {
    // A full leaf can be relieved only through its left neighbour, which is found in the parent.
    // Without a known parent the ordinary descent splits the leaf instead.
    if (hint_.parent == kNoIndexPage) {
      hint_.valid = false;
      return true;
    }
    PageRef parent_ref(storage_);
    Pin(parent_ref, hint_.parent, true);
    if (!parent_ref) return false;
    IndexPage parent(parent_ref, spec_.key_length);
    const uint16_t separators = parent.Count();
    if (parent.IsLeaf() || separators == 0 || parent.Child(separators) != hint_.leaf) {
      hint_.valid = false;
      return true;
    }
    const uint32_t left_page = parent.Child(separators - 1u);
    PageRef left_ref(storage_);
    Pin(left_ref, left_page, true);
    if (!left_ref) return false;
    IndexPage left(left_ref, spec_.key_length);
    const uint16_t left_count = left.Count();
    // A left leaf fresh from a split holds (capacity + 1) / 2 entries at most and passes this
    // test. One that is fuller would take too few entries to be worth the move, so the leaf is
    // split by the descent.
    if (left_count > (leaf_capacity_ + 1) / 2) {
      hint_.valid = false;
      return true;
    }
    // Fill the left neighbour so that an ascending load leaves full leaves behind it.
    const uint32_t move = leaf_capacity_ - left_count;
    const size_t entry = leaf.LeafEntrySize();
    std::memcpy(left.Leaf(left_count), leaf.Leaf(0), move * entry);
    MoveBytes(leaf.Leaf(0), leaf.Leaf(move), (leaf.Count() - move) * entry);
    left.SetCount(static_cast<uint16_t>(left_count + move));
    leaf.SetCount(static_cast<uint16_t>(leaf.Count() - move));
    // With a capacity of 100 and 50 entries on the left, 50 entries move: cursors on slots 0 to 49
    // go to slots 50 to 99 of the left page, and those on 50 to 100 drop to 0 to 50. The extra
    // slot covers a cursor standing after the last entry.
    MoveCursors(hint_.leaf, 0, move, left_page, left_count);
    MoveCursors(hint_.leaf, move, leaf_capacity_ - move + 1, hint_.leaf, -int64_t{move});
    // The leaf now begins with a later entry, so its separator must follow. Only the row id and
    // key bytes are copied; the child number behind them in the group stays.
    std::memcpy(parent.Group(separators - 1u), leaf.Leaf(0), entry);
  }
  const uint16_t position = leaf.Count();
  // Only an equal key with a larger row id can clash here; a key above the last one needs no
  // check.
  if (checked && order == 0 && !CheckUnique(key, leaf, position, pending_equal)) {
    return false;
  }
  done = true;
  return InsertIntoLeaf(leaf, position, key.entry, hint_.parent);
}

bool IndexTree::TryRecentLeaf(SearchKey& key, bool checked, bool* pending_equal, bool& done) {
  done = false;
  // One insert at most tries the leaf of a seek: inserts that follow no seek pay nothing.
  const uint32_t page = recent_leaf_;
  recent_leaf_ = kNoIndexPage;
  if (page == kNoIndexPage || recent_frees_ != frees_) return true;
  constexpr uint16_t kEnds = 2;
  // Checked here without raising a damaged page: the leaf is only a guess.
  PageRef ref(storage_);
  // If the guessed page cannot be pinned and no error is pending, the insert goes on with the
  // normal descent.
  if (!ref.Pin(page, false)) return !ErrorPending();
  IndexPage leaf(ref, spec_.key_length);
  const uint16_t count = leaf.Count();
  // Two entries are needed to have something strictly between them, and a full leaf would need a
  // split, which this path cannot do without the parent.
  if (!IsTreePage(leaf) || !leaf.IsLeaf() || count < kEnds || count >= leaf_capacity_) return true;
  // Strictly between the leaf's first and last entries, the entry belongs to no other leaf.
  IndexEntry edge;
  edge.Load(leaf.Leaf(0), spec_.key_length);
  if (Compare(key, edge, false) <= 0) return true;
  edge.Load(leaf.Leaf(count - 1u), spec_.key_length);
  if (Compare(key, edge, false) >= 0) return true;
  const uint16_t position = LeafPosition(key, leaf, true);
  if (checked && !CheckUnique(key, leaf, position, pending_equal)) return false;
  // Pinned again for writing, which also marks the file changed.
  if (!Pin(ref, page, true)) return false;
  IndexPage written(ref, spec_.key_length);
  done = true;
  // No parent is known here, and none is needed: the position lies before the last entry, so
  // InsertIntoLeaf does not set hint_ from it.
  return InsertIntoLeaf(written, position, key.entry, kNoIndexPage);
}

// Grows the tree by one level when the root is full. The old root becomes child 0 of a new, empty
// interior page and is then split like any other child. On success root_ref holds the new root,
// from which the caller descends.
bool IndexTree::SplitRoot(PageRef& root_ref) {
  IndexPage root(root_ref, spec_.key_length);
  const bool full =
      root.IsLeaf() ? root.Count() >= leaf_capacity_ : root.Count() >= interior_capacity_;
  if (!full) return true;
  const uint32_t new_root = NewIndexPage(false, true);
  if (new_root == kNoIndexPage) return false;
  PageRef top_ref(storage_);
  Pin(top_ref, new_root, true);
  if (!top_ref) return false;
  IndexPage top(top_ref, spec_.key_length);
  top.SetChild(0, root_);
  root.SetFlags(static_cast<uint16_t>(root.Flags() & ~kIndexRootBit));
  const uint32_t old_root = root_;
  root_ = new_root;
  root_changed_ = true;
  if (hint_.valid && hint_.leaf == old_root) hint_.parent = new_root;
  if (!SplitChild(top, 0, root_ref)) return false;
  root_ref = std::move(top_ref);
  return true;
}

// Moves the upper half of a full child to a new right sibling and enters a separator in the
// parent, which must have room for it. The child keeps its page number and the lower half. On
// return child_ref still pins the child, so the caller has to choose between it and the sibling.
bool IndexTree::SplitChild(IndexPage& parent, uint16_t child_index, PageRef& child_ref) {
  IndexPage child(child_ref, spec_.key_length);
  const uint32_t child_page = child_ref.Id();
  const uint16_t count = child.Count();
  const bool leaf = child.IsLeaf();
  const uint32_t sibling = NewIndexPage(leaf, false);
  if (sibling == kNoIndexPage) return false;
  PageRef sibling_ref(storage_);
  Pin(sibling_ref, sibling, true);
  if (!sibling_ref) return false;
  IndexPage right(sibling_ref, spec_.key_length);
  IndexEntry separator;
  if (leaf) {
    // For 101 entries the child keeps 51 and 50 move. The separator is a copy of the first moved
    // entry, which also stays in its leaf.
    const uint16_t keep = static_cast<uint16_t>((count + 1) / 2);
    const uint16_t moved = static_cast<uint16_t>(count - keep);
    std::memcpy(right.Leaf(0), child.Leaf(keep), size_t{moved} * child.LeafEntrySize());
    right.SetCount(moved);
    child.SetCount(keep);
    const uint32_t next = child.Next();
    right.SetPrev(child_page);
    right.SetNext(next);
    if (next != kNoNextLeaf) {
      PageRef next_ref(storage_);
      Pin(next_ref, next, true);
      if (!next_ref) return false;
      next_ref.SetU24(IndexPageField::kPrevLeaf, sibling);
    }
    child.SetNext(sibling);
    // The range is one longer than the moved entries, so that a cursor after the last entry
    // follows them to the sibling.
    MoveCursors(child_page, keep, moved + 1u, sibling, -int64_t{keep});
    separator.Load(right.Leaf(0), spec_.key_length);
    // The hinted leaf is the last one, and after the split the last entries are on the sibling.
    if (hint_.valid && hint_.leaf == child_page) {
      hint_.leaf = sibling;
      hint_.parent = parent.Ref().Id();
    }
  } else {
    // An interior separator moves up instead of being copied. With 100 separators, 50 stay, number
    // 50 goes to the parent and 49 move; the child to the right of number 50 becomes the sibling's
    // child 0.
    const uint16_t keep = static_cast<uint16_t>(count / 2);
    const uint16_t moved = static_cast<uint16_t>(count - keep - 1);
    separator.Load(child.Group(keep), spec_.key_length);
    right.SetChild(0, child.Child(keep + 1u));
    std::memcpy(right.Group(0), child.Group(keep + 1u), size_t{moved} * child.GroupSize());
    right.SetCount(moved);
    child.SetCount(keep);
    if (hint_.valid && hint_.parent == child_page) hint_.parent = sibling;
  }
  const uint16_t separators = parent.Count();
  MoveBytes(parent.Group(child_index + 1u), parent.Group(child_index),
            size_t{static_cast<uint16_t>(separators - child_index)} * parent.GroupSize());
  separator.Store(parent.Group(child_index), spec_.key_length);
  parent.SetChild(child_index + 1u, sibling);
  parent.SetCount(static_cast<uint16_t>(separators + 1));
  return true;
}

// Looks for rows with the same key on both sides of the insertion point, following the leaf links
// while the keys stay equal. The probe has row 0, so row ids play no part. pending_equal is set
// before a duplicate is raised, so the caller gets it in both cases.
bool IndexTree::CheckUnique(SearchKey& key, IndexPage& leaf, uint16_t position,
                            bool* pending_equal) {
  SearchKey probe = key;
  probe.entry.row = 0;
  probe.flags = 0;
  IndexEntry entry;
  const uint32_t leaf_page = leaf.Ref().Id();
  // Backward from the insertion point, then forward, while the keys are equal.
  for (const bool forward : {false, true}) {
    uint32_t page = leaf_page;
    int64_t slot = forward ? position : int64_t{position} - 1;
    uint32_t steps = 0;
    while (page != kNoPreviousLeaf && page != kNoNextLeaf) {
      PageRef ref(storage_);
      IndexPage node = leaf;
      if (page != leaf_page) {
        Pin(ref, page, false);
        if (!ref) return false;
        node = IndexPage(ref, spec_.key_length);
      }
      // The entry count of a page is known only once it is pinned, so a backward step leaves the
      // marker to be replaced here. It differs from -1, which means that the walk has run off the
      // front of a page.
      if (!forward && slot == kBeforeLastMarker) slot = int64_t{node.Count()} - 1;
      bool equal = true;
      while (slot >= 0 && slot < node.Count()) {
        entry.Load(node.Leaf(static_cast<size_t>(slot)), spec_.key_length);
        if (Compare(probe, entry, true) != 0) {
          equal = false;
          break;
        }
        slot += forward ? 1 : -1;
      }
      if (!equal) break;
      if (!TakeLeafStep(steps)) return false;
      page = forward ? node.Next() : node.Prev();
      slot = forward ? 0 : kBeforeLastMarker;
    }
  }
  if (pending_equal != nullptr) *pending_equal = (probe.flags & kSawEqualPending) != 0;
  if ((probe.flags & (kSawEqualOwnOrCommitted | kSawEqualOther)) == 0) return true;
  return RaiseDuplicate(*key.row);
}

// Gathers the state flags of the entries equal to the key, from the given slot onward, and adds
// them to key.flags. With stop_at_visible the walk ends at the first row noted as own or
// committed. Flags found before a failed pin or step are still handed over.
void IndexTree::NoteEqualEntries(SearchKey& key, uint32_t leaf, uint16_t position,
                                 bool stop_at_visible) {
  SearchKey probe = key;
  probe.entry.row = 0;
  IndexEntry entry;
  uint32_t page = leaf;
  uint32_t slot = position;
  uint32_t steps = 0;
  while (page != kNoNextLeaf) {
    PageRef ref(storage_);
    if (!Pin(ref, page, false)) break;
    IndexPage node(ref, spec_.key_length);
    for (; slot < node.Count(); ++slot) {
      entry.Load(node.Leaf(slot), spec_.key_length);
      if (Compare(probe, entry, true) != 0) {
        key.flags |= probe.flags;
        return;
      }
      if (stop_at_visible && (probe.flags & kSawEqualOwnOrCommitted) != 0) {
        key.flags |= probe.flags;
        return;
      }
    }
    if (!TakeLeafStep(steps)) break;
    page = node.Next();
    slot = 0;
  }
  key.flags |= probe.flags;
}

// Always returns false, so that CheckUnique can return its result directly. A primary key error
// quotes the first key column; for other indexes the error names the index and the table.
bool IndexTree::RaiseDuplicate(const RowBuffer& buffer) {
  if (spec_.number == kPrimaryIndexNumber) {
    std::string text;
    if (!spec_.layout.key_columns.empty()) {
      const size_t column = spec_.layout.key_columns[0] & kKeyColumnMask;
      text = buffer.Column(column).NewText();
      // Turning the column into text may leave an error of its own, which is dropped before the
      // duplicate error is set.
      DiscardPendingError();
    }
    if (text.size() > kDuplicateTextMax) text.resize(kDuplicateTextMax);
    if (spec_.layout.key_columns.size() >= 2 && text.size() < kDuplicateEllipsisBelow) {
      text += kMoreKeyColumns;
    }
    SetErrorStr2(SqlCode::kPrimaryKeyNotUnique, spec_.table_name.c_str(), text.c_str());
  } else {
    SetErrorStr2(SqlCode::kIndexNotUnique, spec_.name.c_str(), spec_.table_name.c_str());
  }
  return false;
}

// Puts the entry at position, which must be its sorted place and no greater than the count. The
// leaf must have a free slot; splitting is the caller's task. An entry that lands at the end of
// the last leaf becomes the new hint_.
bool IndexTree::InsertIntoLeaf(IndexPage& leaf, uint16_t position, const IndexEntry& entry,
                               uint32_t parent) {
  const uint16_t count = leaf.Count();
  if (count >= leaf_capacity_) {
    RaiseStorageFailure(kDamagedStructureReason);
    return false;
  }
  MoveBytes(leaf.Leaf(position + 1u), leaf.Leaf(position),
            size_t{static_cast<uint16_t>(count - position)} * leaf.LeafEntrySize());
  entry.Store(leaf.Leaf(position), spec_.key_length);
  leaf.SetCount(static_cast<uint16_t>(count + 1));
  const uint32_t page = leaf.Ref().Id();
  // Cursors already on this page are shifted before waiting ones are anchored; in the other order
  // a freshly anchored cursor at slot 1 would be shifted again.
  ShiftCursorsForInsert(page, position);
  if (count == 0) AnchorMarkCursors(page);
  if (leaf.Next() == kNoNextLeaf && position == count) {
    hint_.valid = true;
    hint_.last = entry;
    hint_.leaf = page;
    hint_.parent = parent;
  }
  return true;
}

// Moves the before-page cursors of a page that loses its first entries.
void IndexTree::MoveCursors(uint32_t from_page, uint32_t from_slot, uint32_t count,
                            uint32_t to_page, int64_t shift) {
  for (IndexCursor* cursor : cursors_) {
    // Cursors before a page are left alone; only those on a slot in the half-open range from
    // from_slot to from_slot + count move, and shift is added to their slot.
    if (cursor->page_ != from_page || cursor->slot_ == IndexCursor::kBeforePage) continue;
    if (cursor->slot_ < from_slot || cursor->slot_ >= from_slot + count) continue;
    cursor->page_ = to_page;
    cursor->slot_ = static_cast<uint16_t>(cursor->slot_ + shift);
  }
}

// A cursor at or after the new slot moves up by one and so stays on the same entry.
void IndexTree::ShiftCursorsForInsert(uint32_t page, uint16_t slot) {
  for (IndexCursor* cursor : cursors_) {
    if (cursor->page_ == page && cursor->slot_ != IndexCursor::kBeforePage &&
        cursor->slot_ >= slot) {
      ++cursor->slot_;
    }
  }
}

// A cursor on the removed entry stays before the entry that follows it.
void IndexTree::ShiftCursorsForRemove(uint32_t page, uint16_t slot) {
  for (IndexCursor* cursor : cursors_) {
    if (cursor->page_ != page || cursor->slot_ == IndexCursor::kBeforePage) continue;
    if (cursor->slot_ >= slot) --cursor->slot_;
  }
}

// Gives cursors that waited on an empty index a real position once the leaf has its first entry:
// those at the start stand before the page, those at the end at slot 1, just after that entry.
void IndexTree::AnchorMarkCursors(uint32_t leaf) {
  for (IndexCursor* cursor : cursors_) {
    if (cursor->page_ == kNoPreviousLeaf) {
      cursor->page_ = leaf;
      cursor->slot_ = IndexCursor::kBeforePage;
    } else if (cursor->page_ == kNoNextLeaf) {
      cursor->page_ = leaf;
      cursor->slot_ = 1;
    }
  }
}

// Collects the whole subtree before freeing anything, so an unreadable page or a page reached
// twice leaves all of it allocated. With keep set, the top page itself stays allocated.
void IndexTree::FreeSubtree(uint32_t page, bool keep) {
  std::vector<uint32_t> pending{page};
  std::vector<uint32_t> pages;
  std::unordered_set<uint32_t> seen{page};
  while (!pending.empty()) {
    const uint32_t next = pending.back();
    pending.pop_back();
    PageRef ref(storage_);
    Pin(ref, next, false);
    if (!ref) return;
    pages.push_back(next);
    IndexPage node(ref, spec_.key_length);
    if (node.IsLeaf()) continue;
    // A page with c separators has c + 1 children, hence the inclusive bound.
    for (uint32_t i = 0; i <= node.Count(); ++i) {
      if (!seen.insert(node.Child(i)).second) {
        RaiseStorageFailure(kDamagedStructureReason);
        return;
      }
      pending.push_back(node.Child(i));
    }
  }
  for (const uint32_t freed : pages) {
    if (!keep || freed != page) FreeTreePage(freed);
  }
}

// Removes all entries but keeps the root page under its number, so the header record needs no
// change. Cursors are set to the start marker, from which AnchorMarkCursors picks them up at the
// next first insert.
bool IndexTree::Empty() {
  ++writes_;
  hint_.valid = false;
  for (IndexCursor* cursor : cursors_) {
    cursor->page_ = kNoPreviousLeaf;
    cursor->slot_ = 0;
  }
  if (Root() == kNoIndexPage) return true;
  FreeSubtree(root_, true);
  PageRef ref(storage_, root_, true);
  if (!ref) return false;
  std::fill(ref.Bytes().begin() + IndexPageField::kCount, ref.Bytes().end(), std::byte{0});
  IndexPage root(ref, spec_.key_length);
  // The old root may have been an interior page, so its kind bits are rebuilt as those of a root
  // leaf.
  root.SetFlags(static_cast<uint16_t>((root.Flags() & ~(kIndexLeafBit | kIndexRootBit)) |
                                      PageFlags(true, true)));
  ref.SetU8(IndexPageField::kKeyLength, spec_.key_length);
  root.SetPrev(kNoPreviousLeaf);
  root.SetNext(kNoNextLeaf);
  return true;
}

bool IndexTree::Drop() {
  if (!Empty()) return false;
  if (root_ != kNoIndexPage) FreeTreePage(root_);
  root_ = kNoIndexPage;
  // With the flag cleared, a later SaveRoot does not touch the freed header record.
  root_changed_ = false;
  if (spec_.header_record != 0) storage_.FreeRecord(spec_.header_record);
  spec_.header_record = 0;
  return true;
}

// Counts the entries along the leaf chain and checks that each one's row exists. On false, a
// nonzero bad_row names the first entry without a row, while 0 means that the walk itself failed;
// count then holds the entries passed so far.
bool IndexTree::CountEntries(uint32_t& count, uint32_t& bad_row) {
  count = 0;
  bad_row = 0;
  if (Root() == kNoIndexPage) return true;
  uint32_t page = root_;
  for (size_t depth = 0;; ++depth) {
    if (depth > kMaxIndexDepth) return false;
    PageRef ref(storage_);
    Pin(ref, page, false);
    if (!ref) return false;
    IndexPage node(ref, spec_.key_length);
    if (node.IsLeaf()) break;
    page = node.Child(0);
  }
  uint32_t steps = 0;
  while (page != kNoNextLeaf) {
    if (!TakeLeafStep(steps)) return false;
    PageRef ref(storage_);
    Pin(ref, page, false);
    if (!ref) return false;
    IndexPage leaf(ref, spec_.key_length);
    for (uint16_t i = 0; i < leaf.Count(); ++i) {
      const uint32_t row = IndexPage::Load24(leaf.Leaf(i));
      bool exists = false;
      if (row != 0 && row != kNoPreviousLeaf) rows_.RowWord(row, exists);
      if (!exists) {
        // A stored row id of 0 is reported as kNoPreviousLeaf, because 0 in bad_row means that no
        // bad row was found.
        bad_row = row == 0 ? kNoPreviousLeaf : row;
        return false;
      }
      ++count;
    }
    page = leaf.Next();
  }
  return true;
}

}  // namespace zm
