#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "zmprov/engine/rows/page_ref.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {

// The row directory of a table maps dense 24-bit row ids to the storage record of each row and
// its 16-bit state word (row_state.h). Row ids never move when a record moves. Its 36-byte
// header lives in the table's header record; pages are leaves of 6-byte entries under at most
// two levels of interior pages. The layout is a stored format (docs/rows-and-indexes.md).
inline constexpr uint32_t kNoDirectoryPage = 0x7FFFFF;
inline constexpr uint32_t kMaxRowId = 0xFFFFFF;
inline constexpr size_t kDirectoryHeaderSize = 36;
inline constexpr uint16_t kDirectoryLeafKind = 0x3000;
inline constexpr uint16_t kDirectoryInteriorKind = 0x2000;
// Bit 0 of a leaf's kind word: the leaf is on the changed-page list.
inline constexpr uint16_t kOnChangedListBit = 1;

struct DirectoryHeaderField {
  static constexpr size_t kLevels = 2;
  static constexpr size_t kFull = 3;
  static constexpr size_t kRoot = 8;
  static constexpr size_t kLastLeaf = 12;
  static constexpr size_t kChangedHead = 16;
  static constexpr size_t kChangedPages = 20;
  static constexpr size_t kFreeHead = 24;
};

struct DirectoryLeafField {
  static constexpr size_t kNextLeaf = 16;
  static constexpr size_t kPrevLeaf = 19;
  static constexpr size_t kNextFree = 22;
  static constexpr size_t kNextChanged = 25;
  static constexpr size_t kFirstRowId = 28;
  static constexpr size_t kUsed = 32;
  static constexpr size_t kChanged = 34;
  static constexpr size_t kEntries = 36;
  static constexpr size_t kEntrySize = 6;
};

// Writes an empty directory header.
void InitDirectoryHeader(std::span<std::byte, kDirectoryHeaderSize> header);

// What the directory tells the rest of the engine: the row cache forgets rows whose address
// changes, and transactions hear of state changes.
class RowDirectoryObserver {
 public:
  virtual ~RowDirectoryObserver() = default;
  virtual void ForgetCachedRow(uint16_t table, uint32_t row) = 0;
  virtual void RowStateChanged(uint16_t table, uint32_t row, uint16_t new_word,
                               uint16_t old_word) = 0;
};

// What a directory needs of its table; the table definition owns the header and the hint.
struct RowDirectoryTable {
  DatabaseStorage* storage = nullptr;
  uint16_t table_id = 0;
  // The storage object that owns the directory pages (the table's row object).
  uint32_t page_object = 0;
  uint16_t page_size = 4096;
  std::byte* header = nullptr;  // kDirectoryHeaderSize bytes
  // Where the next free-entry search starts in the free-list head (memory only).
  uint16_t* free_hint = nullptr;
  RowDirectoryObserver* observer = nullptr;
  // Counts every change of an entry (memory only); none when null.
  uint64_t* changes = nullptr;
  // The pages of the leaves found so far, by leaf number (memory only), so that a lookup pins
  // its leaf without the interior pages above it; none when null. The directory empties it when
  // it releases its pages, and the table whenever it loads its header.
  std::vector<uint32_t>* leaf_pages = nullptr;
};

struct RowEntry {
  uint32_t row = 0;
  uint32_t record = 0;
  uint16_t word = 0;
};

// One entry with its leaf pinned for writing, so that it is read and then changed with one
// descent. Held only while nothing else works on the directory; the change releases it.
class RowDirectoryEntry {
 public:
  explicit operator bool() const { return static_cast<bool>(leaf_); }
  uint32_t Row() const { return row_; }
  uint32_t Record() const { return record_; }
  uint16_t Word() const { return word_; }

 private:
  friend class RowDirectory;
  explicit RowDirectoryEntry(DatabaseStorage& storage) : leaf_(storage) {}

  PageRef leaf_;
  uint32_t row_ = 0;
  uint32_t index_ = 0;
  uint32_t record_ = 0;
  uint16_t word_ = 0;
};

// A handle on one table's directory, made on the fly. Failures of storage give 0 or false and
// leave the directory as it was before the failing step.
class RowDirectory {
 public:
  explicit RowDirectory(const RowDirectoryTable& table);

  uint32_t LeafCapacity() const { return leaf_capacity_; }
  uint32_t InteriorCapacity() const { return interior_capacity_; }

  // A new row id for the record, or 0 (-604 raised when the directory is full).
  uint32_t AddEntry(uint32_t record, uint8_t slot, uint16_t state);
  // The record id, 0 when the row cannot be reached; the word when asked.
  uint32_t Lookup(uint32_t row, uint16_t* word = nullptr);
  uint16_t GetState(uint32_t row);
  // The old state word (0 when the row cannot be reached).
  uint16_t SetState(uint32_t row, uint8_t slot, uint16_t state);
  // The row's entry pinned for changing; empty when the row cannot be reached (its record id
  // is then 0). A free entry is pinned as well, with record id 0.
  RowDirectoryEntry Open(uint32_t row);
  // SetState and Remove on an open entry; both release it.
  uint16_t SetState(RowDirectoryEntry& entry, uint8_t slot, uint16_t state);
  uint32_t Remove(RowDirectoryEntry& entry);
  bool SetAddress(uint32_t row, uint32_t record);
  // The old record id, 0 when there was none.
  uint32_t Remove(uint32_t row);
  bool HasChangedRows() const;
  uint32_t CountEntries();
  // Frees every directory page and empties the header.
  void Release();

  const RowDirectoryTable& Table() const { return table_; }
  DatabaseStorage& Storage() const { return *table_.storage; }
  uint32_t HeaderU32(size_t offset) const;
  void SetHeaderU32(size_t offset, uint32_t v);
  uint8_t Levels() const { return static_cast<uint8_t>(header_[DirectoryHeaderField::kLevels]); }

 private:
  friend class RowDirectoryScan;
  bool LocateLeaf(uint32_t row, bool write, PageRef& leaf, uint32_t& index);
  // Whether the pinned page is the directory leaf of that number.
  bool IsLeafNumber(const PageRef& leaf, uint32_t leaf_number) const;
  // Pins a page that was leaf `leaf_number` when it was noted; false (nothing pinned) when it
  // is no such leaf now. Leaves stay where they are until the whole directory goes.
  bool PinNotedLeaf(uint32_t page, uint32_t leaf_number, bool write, PageRef& leaf) const;
  // The leaf noted for the number in the table's memory, kNoDirectoryPage when none.
  uint32_t NotedLeaf(uint32_t leaf_number) const;
  void NoteLeaf(uint32_t leaf_number, uint32_t page);
  uint32_t MakeLeaf();
  bool LinkLeaf(uint32_t leaf, uint32_t leaf_number);
  uint32_t NewInteriorPage();
  void GainChanged(PageRef& leaf);
  void LoseChanged(PageRef& leaf);
  void ReleaseSubtree(uint32_t page, uint8_t level);
  void CountChange() {
    if (table_.changes != nullptr) ++*table_.changes;
  }

  RowDirectoryTable table_;
  std::span<std::byte, kDirectoryHeaderSize> header_;
  uint32_t leaf_capacity_;
  uint32_t interior_capacity_;
};

// A scan over the directory's entries, pinning at most one leaf. Suspend between cursor steps
// releases the leaf and keeps the position.
//
// Stepping forward, the scan copies the entries that follow on its leaf, so that the next steps
// need not pin the leaf again; the copies serve only while the directory's change count stands
// where it stood when they were taken (a directory without a count takes none).
class RowDirectoryScan {
 public:
  RowDirectoryScan(RowDirectory& directory, bool changed_only);

  bool Next(RowEntry& entry);
  bool Previous(RowEntry& entry);
  void Suspend() { leaf_.Release(); }
  // Takes the position's leaf again; false when it is gone. Nothing is pinned while the next
  // forward step comes from the copied entries.
  bool Repin();
  // Removes the entry the scan stands on without moving (the page is held for writing).
  uint32_t RemoveCurrent();

 private:
  // Entries copied ahead of the position per leaf visit.
  static constexpr size_t kAheadEntries = 128;

  // Enters the walk's first leaf: leaf 1, or the head of the changed list.
  bool Start();
  bool EnterPage(uint32_t page);
  bool StepIsSound(uint32_t left_row);
  void TurnTo(bool forward) {
    if (forward_ != forward) leaves_entered_ = 0;
    forward_ = forward;
  }
  bool PinLeaf();
  // The next entry at or after `index` on the pinned leaf that the walk delivers.
  bool NextOnLeaf(uint32_t index, RowEntry& entry);
  // Leaving a leaf, a walk of the changed entries takes it off the changed list when it holds
  // none any more; `next` is the leaf after it on that list.
  bool LeaveChangedLeaf(uint32_t next);
  bool AheadValid() const;
  void DropAhead() { ahead_count_ = ahead_next_ = 0; }
  // Copies the entries after `index` on the pinned leaf.
  void FillAhead(uint32_t index);

  RowDirectory* directory_;
  PageRef leaf_;
  std::array<RowEntry, kAheadEntries> ahead_{};
  size_t ahead_count_ = 0;
  size_t ahead_next_ = 0;
  uint64_t ahead_changes_ = 0;
  uint32_t ahead_first_row_ = 0;
  uint32_t page_ = kNoDirectoryPage;
  uint32_t index_ = 0;
  uint32_t previous_changed_ = kNoDirectoryPage;
  // Leaves stepped to since the walk last turned.
  uint32_t leaves_entered_ = 0;
  bool forward_ = true;
  bool changed_only_;
  bool started_ = false;
  bool ended_ = false;
};

// Calls visit for every entry (changed ones only when asked); stops when visit returns false.
// False when a page could not be reached.
bool ForEachDirectoryEntry(RowDirectory& directory, bool changed_only,
                           const std::function<bool(const RowEntry&)>& visit);

// Frees every row (free_row gets each row id and record, and frees the record with its long
// values and cached image), then releases the directory pages.
bool DropAllTableRows(RowDirectory& directory,
                      const std::function<bool(uint32_t row, uint32_t record)>& free_row);

}  // namespace zm
