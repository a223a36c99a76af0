#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zmprov/engine/index/index_page.h"
#include "zmprov/engine/storage/database_storage.h"
#include "zmprov/engine/value/index_key.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {

// Index definition flags that the tree reads.
inline constexpr uint16_t kIndexUnique = 1;
inline constexpr uint16_t kIndexUniqueKey = 2;
inline constexpr uint16_t kIndexForeignKey = 4;
inline constexpr uint8_t kPrimaryIndexNumber = 0;
// No tree is deeper than this: a bound against damaged pages that point in circles.
inline constexpr size_t kMaxIndexDepth = 32;

// The 40-byte header record of an index: the root page at bytes 24-27, zeros elsewhere.
inline constexpr uint32_t kIndexHeaderRecordSize = 40;
inline constexpr size_t kIndexHeaderRootOffset = 24;
inline constexpr uint32_t kIndexHeaderKind = 3;

// What the tree needs of the table: rows to break ties of inexact keys (through the row cache),
// row states for the uniqueness check, visibility for cursors, and the row directory for
// validation. The table layer implements it.
class IndexRowSource {
 public:
  virtual ~IndexRowSource() = default;
  // Reads the first `columns` columns of a stored row; false when it cannot be read.
  virtual bool ReadRow(uint32_t row, RowBuffer& out, size_t columns) = 0;
  // The row's state word from the row directory; exists false when it has no entry.
  virtual uint16_t RowWord(uint32_t row, bool& exists) = 0;
  // True when the current connection sees the row.
  virtual bool RowVisible(uint32_t row, uint16_t word) = 0;
  virtual uint8_t CurrentSlot() = 0;
  // Reads a row when it exists and (unless unfiltered) the current connection sees it: the
  // row's state and its record come from one look at its directory entry.
  enum class SeenRow : uint8_t { kRead, kSkipped, kFailed };
  virtual SeenRow ReadSeenRow(uint32_t row, RowBuffer& out, size_t columns, bool unfiltered) {
    bool exists = false;
    const uint16_t word = RowWord(row, exists);
    if (!exists || (!unfiltered && !RowVisible(row, word))) return SeenRow::kSkipped;
    return ReadRow(row, out, columns) ? SeenRow::kRead : SeenRow::kFailed;
  }
};

// The fields of an index definition that the tree uses.
struct IndexSpec {
  std::string table_name;
  std::string name;
  uint8_t number = 0;  // 0 is the primary key
  uint16_t flags = 0;
  IndexLayout layout;
  uint8_t key_length = 4;  // k: the key bytes kept per entry
  uint32_t page_object = 0;
  uint32_t header_object = 0;
  uint32_t header_record = 0;
  uint16_t page_size = 4096;
};

// What a comparison saw, collected over a search.
enum SearchFlag : uint8_t {
  kSawEqualKey = 1,
  kSawEqualOwnOrCommitted = 2,
  kSawEqualOther = 4,
  kSawExactEntry = 8,
  kSawEqualPending = 16,
};

// The entry searched for: the key built from a row, the row to break ties with, and the row id
// (0 when the search is by key alone).
struct SearchKey {
  const RowBuffer* row = nullptr;
  size_t columns = 0;
  IndexEntry entry;
  bool exact = true;
  size_t prefix = 0;
  uint8_t flags = 0;
};

class IndexCursor;

// The on-disk B+-tree of one index, with its in-memory state (root, append hint, open cursors).
// Entries (row id, key bytes) are ordered by key bytes, then for inexact keys by the rows' key
// columns, then by row id. Every operation runs under the engine lock; pins are released before
// it returns. Failures of storage end an operation with false and no partial entry.
class IndexTree {
 public:
  IndexTree(DatabaseStorage& storage, const RowLayout& layout, IndexRowSource& rows,
            IndexSpec spec);
  ~IndexTree();
  IndexTree(const IndexTree&) = delete;
  IndexTree& operator=(const IndexTree&) = delete;

  const IndexSpec& Spec() const { return spec_; }
  uint32_t Root();
  uint32_t LeafCapacity() const { return leaf_capacity_; }
  uint32_t InteriorCapacity() const { return interior_capacity_; }

  // Allocates the header record (root none) and returns its id, 0 on failure.
  uint32_t CreateHeader();
  bool LoadRoot();
  // Writes the root to the header record when it changed.
  bool SaveRoot();

  // Adds the row's entry; false on failure or a uniqueness violation (-193, -196 raised).
  // pending_equal tells whether an equal key of a pending row stands beside the new entry.
  bool InsertRow(uint32_t row, const RowBuffer& buffer, bool* pending_equal = nullptr);
  bool InsertRowUnchecked(uint32_t row, const RowBuffer& buffer);
  // Removes the row's entry; an entry that is not there is no error.
  bool DeleteRow(uint32_t row, const RowBuffer& buffer);
  // Frees every page below the root and leaves the root an empty leaf.
  bool Empty();
  // Empties, then frees the root and the header record.
  bool Drop();

  // Builds the search form of a row's key; row id 0 searches by key alone.
  void MakeSearchKey(const RowBuffer& buffer, size_t columns, uint32_t row, SearchKey& key);
  // Compares the search entry with a stored one (<0, 0, >0), noting what it saw.
  int Compare(SearchKey& key, const IndexEntry& stored, bool note_states);
  // Compare without noting states, against an entry where it lies on a pinned page (row id,
  // then key bytes): most comparisons end in the key bytes, before the entry is copied out.
  int CompareInPlace(SearchKey& key, const std::byte* stored);

  // Walks the structure: order, separators, counts and links. False with a reason.
  bool CheckStructure(std::string* problem);
  // Counts the entries of the leaf level, checking that each names a row of the directory;
  // the first bad row id is returned through bad_row.
  bool CountEntries(uint32_t& count, uint32_t& bad_row);

 private:
  friend class IndexCursor;
  struct Hint {
    bool valid = false;
    IndexEntry last;
    uint32_t leaf = kNoIndexPage;
    uint32_t parent = kNoIndexPage;
  };
  struct PathStep {
    uint32_t page;
    uint16_t child;
  };

  // Counts one more step along the leaf links. A walk that takes more steps than the tree's
  // space has pages runs in a circle: false, with the damaged-page status raised.
  bool TakeLeafStep(uint32_t& steps);
  // Whether a pinned page has the shape of one of this tree's pages (kind, key length, count).
  bool IsTreePage(const IndexPage& node) const;
  // Pins an index page and checks its shape; damage raises -305.
  bool Pin(PageRef& ref, uint32_t page, bool write);
  uint16_t PageFlags(bool leaf, bool root) const;
  uint32_t NewIndexPage(bool leaf, bool root);
  bool MakeRootLeaf();
  bool Insert(uint32_t row, const RowBuffer& buffer, bool checked, bool* pending_equal);
  bool TryAppend(SearchKey& key, bool checked, bool* pending_equal, bool& done);
  // Inserts into the leaf the last seek ended at when the entry lies strictly inside it and it
  // has room: a row that was just found by its key gets its new version's entry without a
  // descent. `done` false when the leaf does not serve.
  bool TryRecentLeaf(SearchKey& key, bool checked, bool* pending_equal, bool& done);
  void NoteRecentLeaf(uint32_t leaf) {
    recent_leaf_ = leaf;
    recent_frees_ = frees_;
  }
  // Every page the tree gives back goes through here, so that a remembered leaf is known to
  // be one of the tree's leaves while the count has not moved.
  void FreeTreePage(uint32_t page) {
    ++frees_;
    storage_.FreePage(page);
  }
  bool SplitChild(IndexPage& parent, uint16_t child_index, PageRef& child);
  // Splits the root when it is full; `root` is pinned for writing on the root, and is on the
  // new root afterwards.
  bool SplitRoot(PageRef& root);
  // Compare for a stored entry whose key bytes equal the search key's.
  int CompareEqualBytes(SearchKey& key, const std::byte* stored);
  // The order of equal keys: by row id when the search has one (noting an exact entry met).
  int OrderOfRows(SearchKey& key, uint32_t stored_row);
  uint16_t ChildFor(SearchKey& key, IndexPage& page);
  uint16_t LeafPosition(SearchKey& key, IndexPage& leaf, bool lower);
  // Walks the entries equal to the key both ways from the insertion point; `leaf` is the
  // caller's pinned leaf, read where it stands.
  bool CheckUnique(SearchKey& key, IndexPage& leaf, uint16_t position, bool* pending_equal);
  // Compares the entries from (leaf, position) on while their keys equal the key's.
  void NoteEqualEntries(SearchKey& key, uint32_t leaf, uint16_t position, bool stop_at_visible);
  bool RaiseDuplicate(const RowBuffer& buffer);
  bool InsertIntoLeaf(IndexPage& leaf, uint16_t position, const IndexEntry& entry, uint32_t parent);
  // A page below a path step's page and its neighbour under the same parent, pinned for
  // writing as the left and right of a pair; the page is one of them.
  struct Siblings {
    explicit Siblings(DatabaseStorage& storage) : parent(storage), left(storage), right(storage) {}
    PageRef parent;
    PageRef left;
    PageRef right;
    uint16_t separators = 0;
    uint16_t left_index = 0;
    bool node_is_right = false;
  };
  // False on a failure; true with no separators when the page has no neighbour.
  bool PinSiblings(const PathStep& step, Siblings& pair);
  bool RebalanceLeaf(const std::vector<PathStep>& path, size_t level, PageRef& node);
  bool RebalanceInterior(const std::vector<PathStep>& path, size_t level);
  bool CollapseRoot();
  bool ReplaceErasedSeparator(const std::vector<PathStep>& path, uint32_t erased_row,
                              IndexPage& leaf);
  // Frees the pages below `page`, and the page itself unless kept; each page once, however
  // a damaged tree links them.
  void FreeSubtree(uint32_t page, bool keep);
  bool FirstEntryOf(uint32_t page, IndexEntry& entry);

  // Cursor maintenance.
  void MoveCursors(uint32_t from_page, uint32_t from_slot, uint32_t count, uint32_t to_page,
                   int64_t shift);
  void ShiftCursorsForInsert(uint32_t page, uint16_t slot);
  void ShiftCursorsForRemove(uint32_t page, uint16_t slot);
  void AnchorMarkCursors(uint32_t leaf);

  DatabaseStorage& storage_;
  IndexRowSource& rows_;
  IndexSpec spec_;
  uint32_t leaf_capacity_;
  uint32_t interior_capacity_;
  uint32_t root_ = kNoIndexPage;
  bool root_loaded_ = false;
  bool root_changed_ = false;
  Hint hint_;
  RowBuffer scratch_;
  std::vector<IndexCursor*> cursors_;
  // Counts the writes to the tree's pages, so that a cursor can tell whether a leaf it found
  // still holds the entries it held.
  uint64_t writes_ = 0;
  // Counts the pages the tree freed and the reloads of its root; the recent leaf serves while
  // the count is the one it was noted with.
  uint64_t frees_ = 0;
  uint32_t recent_leaf_ = kNoIndexPage;
  uint64_t recent_frees_ = 0;
  // The path of the last delete, kept so that a delete allocates nothing.
  std::vector<PathStep> delete_path_;
};

// The validation pass over one index: walks the leaves and reports -1185 with detail 121 for an
// entry naming no row of the directory, or with detail 120 when the entries are not
// `table_rows`. `report` gets the code and detail; false when the index is not sound.
inline constexpr int32_t kBadIndexEntryDetail = 121;
inline constexpr int32_t kIndexCountDetail = 120;
bool ValidateIndex(IndexTree& tree, uint32_t table_rows,
                   const std::function<void(int32_t code, int32_t detail, uint32_t row)>& report);

// A position in an index: a leaf page and a slot (kBeforePage before its first entry), or one
// of the marks of an index without entries. Registered with its tree, which keeps it on the same
// entry when entries move. A step allocates nothing.
class IndexCursor {
 public:
  static constexpr uint16_t kBeforePage = 0xFFFF;
  enum class Direction { kForward, kBackward };

  explicit IndexCursor(IndexTree& tree);
  ~IndexCursor();
  IndexCursor(const IndexCursor&) = delete;
  IndexCursor& operator=(const IndexCursor&) = delete;

  void Rewind();
  void MoveToEnd(Direction direction);
  // Positions before the first entry not below the key; true when an equal key exists. The
  // checking form also notes in key.flags what the equal entries that follow are (on a
  // primary-key, unique or foreign-key index; a foreign key stops at the first equal key of a
  // committed row or one of the current connection), without moving the cursor.
  bool SeekKey(SearchKey& key, bool checking = false);
  // The row id of the next entry, 0 at the end. With a buffer, invisible rows are skipped and
  // the visible row is read into it.
  uint32_t Step(Direction direction, RowBuffer* buffer = nullptr, size_t columns = 0);
  // Steps and reads; the row id only when the first `key_columns` key columns equal those of
  // the buffer given.
  uint32_t StepAndRead(Direction direction, size_t key_columns, RowBuffer& buffer, bool unfiltered);
  // The row under the cursor (read unless it is `skip`); 0 when there is none.
  uint32_t ReadCurrent(RowBuffer* buffer, uint32_t skip);

  uint32_t Page() const { return page_; }
  uint16_t Slot() const { return slot_; }

 private:
  friend class IndexTree;
  uint32_t StepOnce(Direction direction);
  // Counts a step to a neighbouring leaf; false when the links run in a circle. A write to the
  // tree, or a turn, starts the count again: leaves may have split ahead of the cursor.
  bool TakeLeafStep(bool forward);
  uint32_t EdgeLeaf(uint32_t root, bool last);
  // Seeks within the leaf of the last seek when nothing was written since and the entry
  // sought lies inside it, past its first entry; false (nothing done) otherwise.
  bool SeekInLastLeaf(SearchKey& key, bool& equal);
  // The first forward step after a seek that stood before an entry of its leaf: that entry's
  // row id, taken from the seek without pinning the leaf again, and the cursor on it. 0 (the
  // cursor left alone) when the cursor moved or the tree took a write since the seek.
  uint32_t StepPastSeek();
  // A forward step to an entry that the last pin of the leaf copied: taken without pinning the
  // leaf again, unless the cursor left the copied entries or the tree took a write. 0 (the
  // cursor left alone) when the copy does not serve.
  uint32_t StepAhead();
  // Copies the entries of a leaf (page `page`) from `from` on, as far as the copy holds them.
  void CopyAhead(uint32_t page, const IndexPage& leaf, uint32_t from);
  // The copied entry at a slot of the copied leaf, or null when the copy does not hold it (or
  // no longer holds the leaf's entries).
  const std::byte* CopiedEntry(uint32_t slot) const;
  // Seeks by key alone among the copied entries when the entry sought follows the one the last
  // seek found; false (nothing done) otherwise.
  bool SeekInCopy(SearchKey& key, bool& equal);
  // Stands before entry `position` of a leaf, as the seek that found it, whose row id is `row`
  // (0 when there is none to give to the step after the seek).
  void StandAtSeek(uint32_t page, uint16_t position, uint32_t row);
  // Stands before entry `position` of the leaf; true when it holds the key. `order` is the
  // comparison by key alone (row id 0) of the key with that entry when the caller has made it.
  static constexpr int kOrderUnknown = 2;
  bool FinishSeek(SearchKey& key, uint32_t page, IndexPage& node, uint16_t position, bool checking,
                  int order = kOrderUnknown);

  IndexTree* tree_;
  uint32_t page_ = kNoPreviousLeaf;
  uint16_t slot_ = 0;
  // The leaf and position the last seek ended at, and the tree's write count then.
  uint32_t seek_leaf_ = kNoIndexPage;
  uint16_t seek_position_ = 0;
  uint64_t seek_writes_ = 0;
  // The row id of the entry at seek_position_, for the step right after the seek; 0 when
  // there is none to give.
  uint32_t seek_row_ = 0;
  // The leaf links followed in one direction since the cursor was placed, while the tree took
  // no write.
  uint32_t leaf_steps_ = 0;
  uint64_t steps_writes_ = 0;
  bool steps_forward_ = true;
  // The entries from slot ahead_first_ of leaf ahead_page_ on, as they lie on the page, copied
  // when a seek within the last seek's leaf or a forward step pinned that leaf, and the tree's
  // write count then. Only the first ahead_count_ are set, so that making a cursor writes none.
  static constexpr uint16_t kAheadRows = 16;
  std::array<std::byte, kAheadRows*(kRowIdSize + kMaxIndexKey)> ahead_;
  uint32_t ahead_page_ = kNoIndexPage;
  uint16_t ahead_first_ = 0;
  uint16_t ahead_count_ = 0;
  uint64_t ahead_writes_ = 0;
};

}  // namespace zm
