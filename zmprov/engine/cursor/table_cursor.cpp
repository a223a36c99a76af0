/*
 * Walks the rows of one table through an index, through the row directory or from a system table's
 * producer, and changes the row it stands on. Open links the cursor into the database's list, and
 * Step hands each move to the walk its kind calls for. A change to an ordinary table stores a new
 * row version, logs it and then tells the cursors on that table through NotifyCursorsRowMoved;
 * NoteRowMoved keeps what a walk needs so as not to meet a changed row twice. Temporary tables
 * take a shorter path: the old row is erased at once and the new one enters the indexes as it is
 * written.
 */
#include "zmprov/engine/cursor/table_cursor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/cursor/result_cursor.h"
#include "zmprov/engine/cursor/system_tables.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/longvalue/long_value_chain.h"
#include "zmprov/engine/rows/row_read.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/engine/value/index_key.h"

namespace zm {
namespace {

// A search with this row id stands after every entry of an equal key.
constexpr uint32_t kAfterEqualKeys = 0xFFFFFF;

IndexCursor::Direction IndexDirection(CursorDirection direction) {
  return direction == CursorDirection::kForward ? IndexCursor::Direction::kForward
                                                : IndexCursor::Direction::kBackward;
}

// A connection number beyond the slot range is stored as kNoSlot, so that a row never carries a
// slot number that does not exist.
uint8_t CurrentRowSlot() {
  const uint8_t number = engine_context.connection_number;
  return number < kConnectionSlotCount ? number : kNoSlot;
}

void RaiseModified(DatabaseObject& database, TableDefinition& table) {
  if (IsUserTableId(table.table_id)) database.RaiseTableModified(table.table_id, 1);
}

}  // namespace

TableCursor::TableCursor() = default;
TableCursor::~TableCursor() { Close(); }

uint16_t TableCursor::TableId() const { return table_ == nullptr ? kNoTableId : table_->table_id; }

// Caps the count at the table's own columns, so a caller can ask for more than there are and get
// all of them.
size_t TableCursor::Columns(size_t columns) const {
  return std::min(columns, table_->layout.columns.size());
}

// Closes the cursor first, so an open one can be opened again on another table. It joins the lists
// only after every check has passed: a failed Open leaves open_ false and nothing to unlink.
bool TableCursor::Open(ResultCursor* owner, uint16_t table, uint8_t index,
                       CursorDirection direction, RowBuffer* row, TableCursorKind kind) {
  Close();
  if (ErrorPending()) return false;
  database_ = CurrentDatabase();
  if (database_ == nullptr) return false;
  table_ = database_->Table(table);
  if (table_ == nullptr) {
    SetError(SqlCode::kTableNotFound);
    return false;
  }
  owner_ = owner;
  row_ = row;
  direction_ = direction;
  // A system table has no storage of its own: whatever walk is asked for, its rows come from
  // its producer.
  kind_ = kind;
  if (table_->IsProducedSystemTable()) kind_ = SystemTableKind(table_->name);
  index_number_ = index;
  current_row_ = 0;
  skip_row_ = 0;
  if (kind_ == TableCursorKind::kIndex) {
    // The index number is checked for an index walk only; the other kinds keep it in index_number_
    // unchecked.
    if (index >= table_->indexes.size() || table_->indexes[index].tree == nullptr) {
      SetError(SqlCode::kIndexNotFound);
      return false;
    }
    index_cursor_.emplace(*table_->indexes[index].tree);
  } else if (kind_ == TableCursorKind::kRowDirectory) {
    directory_.emplace(table_->DirectoryTable());
  }
  Rewind(direction);
  DatabaseCursors& cursors = CursorsOf(*database_);
  cursors.table_cursors.insert(cursors.table_cursors.begin(), this);
  if (owner_ != nullptr) owner_->table_cursors.insert(owner_->table_cursors.begin(), this);
  open_ = true;
  return true;
}

// Does nothing on a cursor that is not open, so the destructor and Open can call it at any time.
// The cursor leaves both lists before its walk state goes, and notices sent from then on no longer
// reach it.
void TableCursor::Close() {
  if (!open_) return;
  open_ = false;
  current_row_ = 0;
  skip_row_ = 0;
  DatabaseCursors& cursors = CursorsOf(*database_);
  auto& list = cursors.table_cursors;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (owner_ != nullptr) {
    auto& owned = owner_->table_cursors;
    owned.erase(std::remove(owned.begin(), owned.end(), this), owned.end());
  }
  index_cursor_.reset();
  ResetWalk();
  directory_.reset();
  // A nameless temporary table lives only as long as the cursor that reads it.
  if (table_ != nullptr && table_->table_id >= kFirstTemporaryTableId && table_->name.empty()) {
    const uint16_t id = table_->table_id;
    // The row ids are gathered before the first erase, because erasing changes the directory that
    // the loop would be walking.
    RowDirectory directory = table_->Directory();
    std::vector<uint32_t> rows;
    ForEachDirectoryEntry(directory, false, [&](const RowEntry& entry) {
      rows.push_back(entry.row);
      return true;
    });
    for (uint32_t row : rows) table_->EraseRow(row);
    (void)id;
  }
}

void TableCursor::Rewind(CursorDirection direction) {
  direction_ = direction;
  current_row_ = 0;
  // A new walk meets every row, also the one a change left behind the old walk.
  skip_row_ = 0;
  switch (kind_) {
    case TableCursorKind::kIndex:
      // Forward, the index cursor goes to its start mark and finds the first leaf at its first
      // step, so that a walk which seeks first (a lookup, a range) skips that descent.
      if (!index_cursor_) break;
      if (direction == CursorDirection::kForward) {
        index_cursor_->Rewind();
      } else {
        index_cursor_->MoveToEnd(IndexCursor::Direction::kBackward);
      }
      break;
    case TableCursorKind::kRowDirectory:
      ResetWalk();
      break;
    default:
      // A producer has no tree to stand in, so its place is this state and the counters below,
      // which start from 0 in both directions.
      producer_state_ = direction == CursorDirection::kForward ? ProducerState::kBeforeFirst
                                                               : ProducerState::kAfterLast;
      outer_ = 0;
      inner_ = 0;
      key_column_ = 0;
      break;
  }
}

// Passes over skip_row_, the new version of a row changed during this walk. If row 12 became row
// 40 and the index now yields 40, the loop goes on to the entry after it. Row id 0 from the index
// cursor means that no row was found.
bool TableCursor::StepIndex(CursorDirection direction, size_t columns) {
  for (;;) {
    const uint32_t row = index_cursor_->Step(IndexDirection(direction), row_, Columns(columns));
    if (row == 0) return false;
    if (row == skip_row_) continue;
    current_row_ = row;
    return true;
  }
}

// Drops the whole state of a directory walk together: the held entry and the moved places mean
// something only beside the scan they were noted for. The next StepDirectory makes a new scan.
void TableCursor::ResetWalk() {
  scan_.reset();
  moved_.Clear();
  held_.reset();
  place_ = 0;
  placed_ = false;
  scan_end_.reset();
  record_hint_ = RecordPageHint{};
}

// Finds the next visible row that stands at its own place in the directory. Rows that moved in
// from another place are left out, since NextMovedPlace yields them at the place of the row they
// replaced.
bool TableCursor::NextDirectoryEntry(CursorDirection direction, RowEntry& entry) {
  const bool forward = direction == CursorDirection::kForward;
  if (scan_end_ && *scan_end_ != direction) {
    // Off one end, a step back starts again from that end.
    scan_.emplace(*directory_, false);
    held_.reset();
  }
  scan_end_.reset();
  for (;;) {
    // An entry read ahead of a moved row comes next in the same direction; turning, the scan
    // stands on it and steps the other way past the moved row.
    const bool take_held = held_ && held_direction_ == direction;
    if (take_held) {
      // Read again: the row may have changed since it was read ahead.
      entry = *held_;
      entry.record = directory_->Lookup(entry.row, &entry.word);
    }
    held_.reset();
    if (!take_held && !(forward ? scan_->Next(entry) : scan_->Previous(entry))) {
      scan_end_ = direction;
      return false;
    }
    // Record 0 means that the entry has no stored row, as when a held row was erased between two
    // steps.
    if (entry.record == 0) continue;
    if (entry.row == skip_row_ || moved_.IsMovedIn(entry.row)) continue;
    if (!RowVisibleToCurrent(*database_, entry.word)) continue;
    return true;
  }
}

// Finds the nearest moved row beyond place_ and gives back the place it counts at, with its row id
// in row; 0 when there is none. With the places 5 to row 40 and 9 to row 41, a forward step from
// place 5 gives 9 and a backward step from 9 gives 5, as both bounds leave out place_ itself.
// Without a place the search starts at the end the direction comes from.
uint32_t TableCursor::NextMovedPlace(CursorDirection direction, uint32_t& row) {
  const auto& places = moved_.Places();
  const auto visible = [&](uint32_t id) {
    if (id == skip_row_) return false;
    uint16_t word = 0;
    return directory_->Lookup(id, &word) != 0 && RowVisibleToCurrent(*database_, word);
  };
  if (direction == CursorDirection::kForward) {
    for (auto it = placed_ ? places.upper_bound(place_) : places.begin(); it != places.end();
         ++it) {
      if (visible(it->second)) {
        row = it->second;
        return it->first;
      }
    }
    return 0;
  }
  auto it = placed_ ? places.lower_bound(place_) : places.end();
  while (it != places.begin()) {
    --it;
    if (visible(it->second)) {
      row = it->second;
      return it->first;
    }
  }
  return 0;
}

// Merges two ordered sources, the directory scan and the moved rows, and takes whichever place
// comes first in the direction. If the scan yields row 7 while row 40 counts at place 5, a forward
// step delivers row 40 with place_ 5 and holds entry 7 for the next step. Going backward, the
// larger place wins.
bool TableCursor::StepDirectory(CursorDirection direction, size_t columns) {
  if (!scan_) scan_.emplace(*directory_, false);
  // Each step suspends the scan before it returns, so the next one has to take it up again before
  // moving it.
  if (!scan_->Repin()) return false;
  const bool forward = direction == CursorDirection::kForward;
  RowEntry entry;
  bool found = NextDirectoryEntry(direction, entry);
  uint32_t row = entry.row;
  uint32_t place = entry.row;
  if (!moved_.Empty()) {
    uint32_t moved_row = 0;
    const uint32_t moved_place = NextMovedPlace(direction, moved_row);
    if (moved_place != 0 &&
        (!found || (forward ? moved_place < entry.row : moved_place > entry.row))) {
      if (found) {
        held_ = entry;
        held_direction_ = direction;
      }
      found = true;
      row = moved_row;
      place = moved_place;
    }
  }
  scan_->Suspend();
  placed_ = found;
  if (!found) return false;
  // current_row_ and place_ are set only after the row has been read; Step clears the current row
  // when the read fails.
  if (row_ != nullptr && !ReadWalkedRow(entry, row, columns)) return false;
  current_row_ = row;
  place_ = place;
  return true;
}

bool TableCursor::ReadWalkedRow(const RowEntry& entry, uint32_t row, size_t columns) {
  // For a moved row the entry describes some other row, the one the scan found, so the row is
  // fetched by its id.
  if (row != entry.row) return table_->FetchRow(row, *row_, Columns(columns));
  // A row at its own place is read through the entry the walk holds, not looked up again; with
  // the row cache out of the way for the table, straight from its record.
  if (database_->row_cache.Bypassed(table_->table_id)) {
    return ReadRowRecord(database_->Storage(), entry.record, entry.word, *row_, Columns(columns),
                         &record_hint_);
  }
  return table_->FetchRow(entry, *row_, Columns(columns));
}

// An end of the walk and an error both return false; the caller tells them apart with
// ErrorPending. An error raised during a step that found a row also gives false, though
// current_row_ is then set.
bool TableCursor::Step(CursorDirection direction, size_t columns) {
  if (!open_ || ErrorPending()) return false;
  bool found = false;
  if (kind_ == TableCursorKind::kIndex) {
    found = StepIndex(direction, columns);
  } else if (kind_ == TableCursorKind::kRowDirectory) {
    found = StepDirectory(direction, columns);
  } else {
    found = StepSystem(direction, columns);
  }
  // The skip holds for one step: once it has moved, the cursor has left the changed row behind,
  // and a step back towards it meets the row's present version.
  skip_row_ = 0;
  if (!found) {
    current_row_ = 0;
    return false;
  }
  return !ErrorPending();
}

// Places the index cursor by the key columns now in the row buffer and reads no row for the
// caller; a step must follow. With the keys 3, 5, 5, 8 and a search for 5, forward and not strict
// stands before the first 5, and strict before the 8. Backward and not strict steps onto the 8, so
// that the next backward step finds the second 5; strict steps onto the first 5, and the next step
// finds the 3.
bool TableCursor::SeekKey(bool strict, size_t key_columns) {
  if (!open_ || ErrorPending() || !index_cursor_ || row_ == nullptr) return false;
  IndexTree& tree = *table_->indexes[index_number_].tree;
  const bool forward = direction_ == CursorDirection::kForward;
  // Forward: before the first entry at (or beyond) the key. Backward: before the first entry
  // beyond (or at) it, then one step forward, so that a backward step finds the last one.
  const bool after_equal = forward == strict;
  SearchKey key;
  tree.MakeSearchKey(*row_, key_columns, after_equal ? kAfterEqualKeys : 0, key);
  index_cursor_->SeekKey(key, false);
  current_row_ = 0;
  skip_row_ = 0;
  if (!forward) index_cursor_->Step(IndexCursor::Direction::kForward);
  return !ErrorPending();
}

// The step after the seek is a plain one that is not told the key, so when no entry equals the key
// the row found is the next one beyond it.
bool TableCursor::LookupKey(CursorDirection direction, size_t key_columns) {
  direction_ = direction;
  return SeekKey(false, key_columns) && Step(direction);
}

// Hands the key size to the index cursor so that the walk ends with the matching entries. The row
// is read into the same buffer that holds the key. At the end, both the current row and the skip
// are cleared.
bool TableCursor::StepMatching(CursorDirection direction, size_t key_columns, size_t columns) {
  if (!open_ || ErrorPending() || !index_cursor_ || row_ == nullptr) return false;
  (void)columns;
  for (;;) {
    const uint32_t row =
        index_cursor_->StepAndRead(IndexDirection(direction), key_columns, *row_, false);
    if (row == 0) {
      current_row_ = 0;
      skip_row_ = 0;
      return false;
    }
    if (row == skip_row_) continue;
    current_row_ = row;
    skip_row_ = 0;
    return !ErrorPending();
  }
}

// The row buffer is the search key going in and the found row coming out, so its key columns must
// be filled before the call.
bool TableCursor::SeekAndStep(bool strict, size_t key_columns, size_t columns) {
  return SeekKey(strict, key_columns) && StepMatching(direction_, key_columns, columns);
}

// Finds the row again by the full key in the buffer and raises kNoCurrentRow when it is gone.
// index_number_ must name an index of the table, as its key size is read first.
bool TableCursor::Reseek() {
  if (!open_ || ErrorPending()) return false;
  const size_t key_columns = table_->indexes[index_number_].key_columns.size();
  if (SeekKey(false, key_columns) && StepMatching(direction_, key_columns)) return true;
  if (!ErrorPending()) SetError(SqlCode::kNoCurrentRow);
  return false;
}

// Looks the buffer's row up by the primary key, whatever index the cursor walks, and inserts it
// when there is no match. True means found; false means inserted or failed, which ErrorPending
// tells apart.
bool TableCursor::FindOrInsert() {
  if (!open_ || ErrorPending() || row_ == nullptr || table_->indexes.empty()) return false;
  const uint8_t index = index_number_;
  const CursorDirection direction = direction_;
  index_number_ = kPrimaryIndexNumber;
  if (index != kPrimaryIndexNumber) index_cursor_.emplace(*table_->indexes[0].tree);
  direction_ = CursorDirection::kForward;
  const size_t key_columns = table_->indexes[0].key_columns.size();
  // The buffer is read over on a match, so keep the row to insert.
  std::vector<uint8_t> wanted(row_->Image().begin(), row_->Image().end());
  const bool found = SeekAndStep(false, key_columns);
  if (!found && !ErrorPending()) {
    row_->CopyFrom(wanted);
    InsertRow();
  }
  direction_ = direction;
  // The cursor's own index gets a new index cursor, so its earlier place in that index is lost and
  // a walk has to seek or rewind again.
  if (index != kPrimaryIndexNumber) {
    index_number_ = index;
    index_cursor_.emplace(*table_->indexes[index].tree);
  }
  return found;
}

// Finds the first child row of a parent row: the parent's key values go into the foreign key
// columns of this cursor's buffer, which then serves as the search key. The cursor must be open on
// that same foreign key index, because the seek uses index_number_.
bool TableCursor::StepReferencing(const RowBuffer& from, uint8_t foreign_key_index) {
  if (!open_ || ErrorPending() || row_ == nullptr) return false;
  // This cursor walks the foreign key's index; from is a row of the referenced table.
  const IndexDefinition& foreign = table_->indexes[foreign_key_index];
  TableDefinition* referenced = database_->Table(foreign.referenced_table);
  if (referenced == nullptr) return false;
  const IndexDefinition& target = referenced->indexes[foreign.referenced_index];
  row_->SetAllNull(true);
  CopyKeyColumns(*row_, foreign.key_columns, from, target.key_columns);
  return SeekAndStep(false, foreign.key_columns.size());
}

// The opposite of StepReferencing: from is a child row and this cursor, open on the referenced
// index, looks for its parent.
bool TableCursor::StepReferenced(const RowBuffer& from, uint16_t referencing_table,
                                 uint8_t foreign_key) {
  if (!open_ || ErrorPending() || row_ == nullptr) return false;
  TableDefinition* child = database_->Table(referencing_table);
  if (child == nullptr) return false;
  const IndexDefinition& foreign = child->indexes[foreign_key];
  const IndexDefinition& target = table_->indexes[foreign.referenced_index];
  row_->SetAllNull(true);
  // A result other than 0 ends the lookup with no row found and no error raised here.
  if (CopyKeyColumns(*row_, target.key_columns, from, foreign.key_columns) != 0) return false;
  return SeekAndStep(false, target.key_columns.size());
}

// Gives the buffer private copies of its long values by rewriting each reference in place. The old
// references go into copies, so that a caller whose write fails can undo the change; a failure
// midway is undone here.
bool TableCursor::CopyTemporaryLongValues(std::vector<LongRefCopy>& copies) {
  if (!table_->layout.HasLongColumns()) return true;
  for (size_t n = 0; n < table_->layout.columns.size(); ++n) {
    if (!IsLongType(table_->layout.columns[n].Type()) || row_->IsColumnNull(n)) continue;
    uint8_t* reference = row_->ColumnAddress(n);
    LongRefCopy saved{n, {}};
    std::memcpy(saved.original.data(), reference, kLongRefSize);
    if (!CopyLongValue(database_->Storage(), table_->table_id, reference)) {
      DropTemporaryLongValueCopies(copies);
      return false;
    }
    // A reference that still names the same chain was not copied. Listing it would make a later
    // undo release the original value.
    if (LongRefFirst(reference) != LongRefFirst(saved.original.data())) copies.push_back(saved);
  }
  return true;
}

// Frees the copies and puts the old references back in the buffer. The pending error is set aside
// meanwhile and restored, so the caller still sees the failure that led here.
void TableCursor::DropTemporaryLongValueCopies(const std::vector<LongRefCopy>& copies) {
  SaveAndClearError();
  for (const LongRefCopy& copy : copies) {
    uint8_t* reference = row_->ColumnAddress(copy.column);
    ReleaseLongValue(database_->Storage(), LongRefFirst(reference));
    std::memcpy(reference, copy.original.data(), kLongRefSize);
  }
  RestoreSavedError();
}

// Adds a reference to each chain that both the stored record and the new row name. If the record
// holds chains 30 and 41 and the buffer 30 and 55, only 30 gains one: 55 belongs to the new
// version alone and 41 to the old. On failure the references added so far are released.
bool TableCursor::ShareUnchangedLongValues(uint32_t record, std::vector<uint8_t*>& shared) {
  if (!table_->layout.HasLongColumns()) return true;
  if (record == 0) return !ErrorPending();
  DatabaseStorage& storage = database_->Storage();
  RecordPin pin;
  if (storage.GetRecord(record, false, pin) == nullptr) return false;
  std::vector<uint32_t> stored;
  LongRefList list;
  if (list.OpenBuffer({reinterpret_cast<const uint8_t*>(pin.data), pin.length})) {
    while (const uint8_t* reference = list.Next()) stored.push_back(LongRefFirst(reference));
  }
  storage.ReleaseRecord(pin);
  for (size_t n = 0; n < table_->layout.columns.size(); ++n) {
    if (!IsLongType(table_->layout.columns[n].Type()) || row_->IsColumnNull(n)) continue;
    uint8_t* reference = row_->ColumnAddress(n);
    const uint32_t first = LongRefFirst(reference);
    if (first == 0 || std::find(stored.begin(), stored.end(), first) == stored.end()) continue;
    LongValueChain chain(storage);
    chain.OpenOn(reference);
    if (!chain.AddRef()) {
      UnshareLongValues(shared);
      return false;
    }
    // These pointers lead into the row buffer, so its long columns must stay as they are until the
    // write has succeeded or UnshareLongValues has run.
    shared.push_back(reference);
  }
  return true;
}

void TableCursor::UnshareLongValues(const std::vector<uint8_t*>& shared) {
  SaveAndClearError();
  for (const uint8_t* reference : shared) {
    ReleaseLongValue(database_->Storage(), LongRefFirst(reference));
  }
  RestoreSavedError();
}

// Stores the buffer as a new row and makes it the current one. replaced is the directory entry of
// the version an update takes over from, and null for an insert or for any temporary row.
// long_values_copied tells that the caller has already made the private copies, which must not be
// made twice.
bool TableCursor::WriteRow(const RowEntry* replaced, bool long_values_copied) {
  if (ErrorPending() || !database_->CheckTableModifiable(table_->table_id)) return false;
  const bool temporary = table_->table_id >= kFirstTemporaryTableId;
  // A temporary table's row owns private copies of its long values: the rows they came from
  // may go before it does. A failed write frees the copies and gives the buffer its own
  // references back.
  std::vector<LongRefCopy> copies;
  if (temporary && !long_values_copied && !CopyTemporaryLongValues(copies)) return false;
  if (temporary) {
    const uint32_t row = table_->StoreRowVersion(*row_, CurrentRowSlot(), kWrittenRowState);
    if (row == 0) {
      DropTemporaryLongValueCopies(copies);
      return false;
    }
    // The buffer takes the state just stored before it goes to the row cache, so that the cached
    // image agrees with the record.
    SetImageState(*row_, CurrentRowSlot(), kWrittenRowState);
    if (!table_->InsertRowIntoIndexes(row, *row_, true)) {
      SaveAndClearError();
      // Erasing the row frees the copies with it.
      table_->EraseRow(row);
      for (const LongRefCopy& copy : copies) {
        std::memcpy(row_->ColumnAddress(copy.column), copy.original.data(), kLongRefSize);
      }
      RestoreSavedError();
      return false;
    }
    if (!database_->row_cache.Bypassed(table_->table_id)) {
      database_->row_cache.InsertImage(table_->table_id, row, *row_);
    }
    current_row_ = row;
    return true;
  }
  const bool replaces_pending = replaced != nullptr && TestRowPending(StateOfWord(replaced->word));
  // A row without long values is packed once, to be compared and then stored.
  const bool packs = replaced != nullptr && !table_->layout.HasLongColumns();
  std::optional<PackedRow> packed;
  if (packs) {
    packed.emplace(*row_);
    if (packed->Bytes().empty()) return false;
    // An update that changes nothing keeps the row as it is.
    if (StoredRecordMatches(*table_, packed->Bytes(), replaced->record)) return true;
  }
  // The new version and the one it replaces both hold the long values it kept.
  std::vector<uint8_t*> shared;
  if (replaced != nullptr && !ShareUnchangedLongValues(replaced->record, shared)) return false;
  const uint8_t slot = CurrentRowSlot();
  const uint16_t state = replaces_pending ? kWrittenOverPendingState : kWrittenRowState;
  const uint32_t row = packs ? table_->StoreRowVersion(packed->Bytes(), slot, state)
                             : table_->StoreRowVersion(*row_, slot, state);
  // Nothing was stored, so the references added for the new version have to go again, or those
  // chains would never be freed.
  if (row == 0) {
    UnshareLongValues(shared);
    return false;
  }
  SetImageState(*row_, slot, state);
  if (!database_->row_cache.Bypassed(table_->table_id)) {
    database_->row_cache.InsertImage(table_->table_id, row, *row_);
  }
  current_row_ = row;
  // The new version is logged as an insert even for an update; UpdateRow then logs the old version
  // as kUpdate.
  if (!LogRowChange(*database_, *table_, row, ChangeKind::kInsert)) return false;
  // Row 0 with this notice matches no cursor's row, so its one effect is to set
  // kCursorPositionChanged on the owners of the table's cursors.
  NotifyCursorsRowMoved(*database_, table_->table_id, 0, 0, kRowNoticeChanged);
  return !ErrorPending();
}

bool TableCursor::EraseOwnTemporaryRow(uint32_t row) {
  // The row this cursor changes does not hold itself: standing on it would leave it dead
  // with its index entries until the table goes, for every update of a grouping row.
  NoteRowMoved(row, 0, kRowNoticeDeleted);
  current_row_ = 0;
  // The current row was given up before the erase, so a failed erase has to put it back for the
  // cursor to stand where it did.
  if (table_->EraseRow(row)) return true;
  current_row_ = row;
  return false;
}

// Leaves the cursor on the new row. With another timing than kAtOnce, an ordinary table's row is
// stored and logged here but gets no index entries from this call.
bool TableCursor::InsertRow(IndexTiming timing) {
  if (!open_ || ErrorPending() || row_ == nullptr) return false;
  if (!WriteRow(nullptr)) return false;
  // A temporary table's rows enter the indexes as they are written.
  if (timing == IndexTiming::kAtOnce && table_->table_id < kFirstTemporaryTableId &&
      !IndexInsertedRowNow(*database_, *table_, current_row_, *row_)) {
    return false;
  }
  RaiseModified(*database_, *table_);
  if (IsUserTableId(table_->table_id)) database_->PublishLastIdentity();
  return !ErrorPending();
}

// Replaces the current row with the buffer. The row must still be the current version; one changed
// or removed since it was read raises kRowChangedSinceRead instead of overwriting the other
// change.
bool TableCursor::UpdateRow() {
  if (!open_ || ErrorPending() || row_ == nullptr) return false;
  if (current_row_ == 0) {
    SetError(SqlCode::kNoCurrentRow);
    return false;
  }
  if (!database_->CheckTableModifiable(table_->table_id)) return false;
  // The stored row's directory entry, read once for the check and the write.
  RowEntry stored;
  stored.row = current_row_;
  stored.record = table_->Directory().Lookup(current_row_, &stored.word);
  if (stored.record == 0 || ChangeField(StateOfWord(stored.word)) != kChangeCurrent) {
    SetError(SqlCode::kRowChangedSinceRead);
    return false;
  }
  const uint32_t old_row = current_row_;
  if (table_->table_id >= kFirstTemporaryTableId) {
    // The buffer may still name the old row's long values: copy them before the row goes.
    std::vector<LongRefCopy> copies;
    if (!CopyTemporaryLongValues(copies)) return false;
    // The old row goes before the new one is written, so that the new row does not meet its own
    // old key in the indexes.
    if (!EraseOwnTemporaryRow(old_row)) {
      DropTemporaryLongValueCopies(copies);
      return false;
    }
    if (!WriteRow(nullptr, true)) return false;
  } else {
    if (!WriteRow(&stored)) return false;
    // WriteRow keeps the row id when nothing changed, and then there is no old version to log and
    // no cursor to tell.
    if (current_row_ != old_row) {
      if (!LogRowChange(*database_, *table_, old_row, ChangeKind::kUpdate)) return false;
      // This cursor is on the list too, but WriteRow has already moved it to the new row. Unless
      // it was already skipping the old row, the notice does not match it, and so the skip is set
      // by hand afterwards.
      NotifyCursorsRowMoved(*database_, table_->table_id, old_row, current_row_, kRowNoticeMoved);
      // The row's new version joins the indexes behind this cursor's scan: the scan goes on
      // without meeting it again.
      skip_row_ = current_row_;
    }
  }
  RaiseModified(*database_, *table_);
  return !ErrorPending();
}

// Overwrites a temporary row's record without making a new version, so the row id and the index
// entries stay as they are. That is why no changed column may be part of an index key and the
// table may have no long columns. False without an error means that the row could not be changed
// this way, and it is then untouched. changed holds column positions from 0.
bool TableCursor::UpdateTemporaryRowInPlace(std::span<const uint16_t> changed) {
  if (!open_ || ErrorPending() || row_ == nullptr || current_row_ == 0) return false;
  if (table_->table_id < kFirstTemporaryTableId || table_->layout.HasLongColumns()) return false;
  for (const IndexDefinition& index : table_->indexes) {
    for (const uint16_t key : index.key_columns) {
      const auto column = static_cast<uint16_t>(key & kKeyColumnMask);
      if (std::find(changed.begin(), changed.end(), column) != changed.end()) return false;
    }
  }
  bool exists = false;
  const uint16_t word = table_->RowWord(current_row_, exists);
  if (!exists || ChangeField(StateOfWord(word)) != kChangeCurrent) return false;
  const uint32_t record = table_->Directory().Lookup(current_row_);
  // Without a buffer, Pack only gives the size the row would need.
  const size_t size = row_->Pack(nullptr, 0);
  if (record == 0 || size == 0 || ErrorPending()) return false;
  DatabaseStorage& storage = database_->Storage();
  RecordPin pin;
  if (storage.GetRecord(record, true, pin) == nullptr) return false;
  bool written = false;
  // Only a row of exactly the same size fits: a 24-byte record takes a row that packs to 24 bytes,
  // and one of 23 or 25 is refused.
  if (pin.length == size) {
    written = row_->Pack(reinterpret_cast<uint8_t*>(pin.data), pin.length) == size;
  }
  storage.ReleaseRecord(pin);
  if (!written) return false;
  // The cached image still holds the old values and would be read in place of the new record.
  database_->row_cache.Remove(table_->table_id, current_row_);
  RaiseModified(*database_, *table_);
  return !ErrorPending();
}

// Needs no row buffer, only a current row that is still the current version. A temporary row is
// erased outright; any other is logged as deleted, and then the cursors are told.
bool TableCursor::DeleteRow() {
  if (!open_ || ErrorPending()) return false;
  if (current_row_ == 0) {
    SetError(SqlCode::kNoCurrentRow);
    return false;
  }
  if (!database_->CheckTableModifiable(table_->table_id)) return false;
  bool exists = false;
  const uint16_t word = table_->RowWord(current_row_, exists);
  if (!exists || ChangeField(StateOfWord(word)) != kChangeCurrent) {
    SetError(SqlCode::kRowChangedSinceRead);
    return false;
  }
  const uint32_t row = current_row_;
  if (table_->table_id >= kFirstTemporaryTableId) {
    if (!EraseOwnTemporaryRow(row)) return false;
  } else {
    if (!table_->referencing_keys.empty()) {
      // The check for referencing rows needs the stored key values. The cursor's own buffer may be
      // missing, partly read or already changed, so the row is read whole into a separate one.
      RowBuffer stored(table_->layout);
      if (!table_->FetchRow(row, stored, table_->layout.columns.size())) return false;
      ReferencingRow found;
      if (FindReferencingRows(*database_, *table_, stored, kSkipCheckedAtCommit, &found)) {
        RaiseReferencingRowsExist(*database_, *table_, found);
        return false;
      }
      if (ErrorPending()) return false;
    }
    if (!LogRowChange(*database_, *table_, row, ChangeKind::kDelete)) return false;
    NotifyCursorsRowMoved(*database_, table_->table_id, row, 0, kRowNoticeDeleted);
  }
  RaiseModified(*database_, *table_);
  return !ErrorPending();
}

bool TableCursor::ReadCurrentRow() {
  if (!open_ || ErrorPending() || current_row_ == 0 || row_ == nullptr) return false;
  // A produced row has no stored record to fetch again, so the buffer is left as the last step
  // filled it. The comparison relies on the system kinds standing after the index and directory
  // kinds in the enum.
  if (kind_ >= TableCursorKind::kSysTable) return true;
  return table_->FetchRow(current_row_, *row_, table_->layout.columns.size());
}

void TableCursor::ClearRow() {
  if (row_ != nullptr) row_->SetAllNull(true);
  current_row_ = 0;
}

// Unlike Rewind, this keeps direction_ and skip_row_, and an index walk goes to its start whatever
// the direction.
void TableCursor::ClearPosition() {
  current_row_ = 0;
  if (index_cursor_) index_cursor_->Rewind();
  ResetWalk();
}

// Changes the row number alone. The index cursor or scan is not moved, so the next step goes on
// from where the walk stood.
void TableCursor::SetCurrentRow(uint32_t row) {
  current_row_ = row;
  skip_row_ = 0;
}

bool TableCursor::EmptyTemporaryAtOnce() {
  TableDefinition& t = *table_;
  // Each index is emptied through its tree further down, so a missing tree has to be found before
  // any row is dropped.
  for (const IndexDefinition& index : t.indexes) {
    if (index.tree == nullptr) return false;
  }
  // A cursor that stands on one of the rows keeps it (marked dead): that goes row by row.
  TransactionHooks& hooks = InstalledTransactionHooks();
  // Row 0 with the deleted notice stands for every row of the table, which is how NoteRowMoved
  // reads it.
  if (hooks.notify_cursors_row_moved &&
      hooks.notify_cursors_row_moved(*t.database, t.table_id, 0, 0, kRowNoticeDeleted)) {
    return false;
  }
  RowDirectory directory = t.Directory();
  const bool freed = DropAllTableRows(
      directory, [&t](uint32_t, uint32_t record) { return t.FreeRowRecord(record); });
  for (IndexDefinition& index : t.indexes) index.tree->Empty();
  t.database->row_cache.BypassTable(t.table_id);
  t.database->row_cache.EndBypass();
  return freed;
}

// Empties a temporary table, whole if possible and otherwise row by row, stopping at the first row
// that cannot be erased. On any other table only the position is cleared and the rows stay.
void TableCursor::ResetTemporary() {
  // The position goes first, so that this cursor does not itself count as standing on one of the
  // rows to be dropped.
  ClearPosition();
  if (table_ == nullptr || table_->table_id < kFirstTemporaryTableId) return;
  // Every row goes, so the pages go whole instead of entry by entry.
  if (EmptyTemporaryAtOnce() || ErrorPending()) return;
  RowDirectory directory = table_->Directory();
  std::vector<uint32_t> rows;
  ForEachDirectoryEntry(directory, false, [&](const RowEntry& entry) {
    rows.push_back(entry.row);
    return true;
  });
  for (uint32_t row : rows) {
    if (!table_->EraseRow(row)) break;
  }
}

// Takes in a change made to a row of this table, by this cursor or another, and tells whether the
// cursor stood on that row. current_row_ is left as it is; the owner's flags and skip_row_ carry
// the news.
bool TableCursor::NoteRowMoved(uint32_t row, uint32_t new_row, uint8_t notice) {
  const bool all = row == 0 && notice == kRowNoticeDeleted;
  const bool stood = current_row_ != 0 && (all || current_row_ == row);
  if (owner_ != nullptr) {
    owner_->SetFlags(kCursorPositionChanged);
    if (stood) {
      // The latest notice replaces an earlier one, so the owner does not show a row as both
      // replaced and deleted.
      owner_->ClearFlags(kCursorRowReplaced | kCursorRowDeleted);
      owner_->SetFlags(notice);
    }
  }
  // Follows a row through several changes. A cursor on row 12 gets skip_row_ 40 when 12 becomes
  // 40; when 40 then becomes 55, the watched row is 40 and the skip turns to 55. A deletion passes
  // 0 as the new row and so ends the skip.
  const uint32_t watched = skip_row_ != 0 ? skip_row_ : current_row_;
  if (watched != 0 && (all || watched == row)) skip_row_ = new_row;
  // Only a directory walk needs the old place: the new version has another row id and would
  // otherwise turn up at a different point of the walk, or be missed.
  if (kind_ == TableCursorKind::kRowDirectory && notice == kRowNoticeMoved && row != 0 &&
      new_row != 0) {
    moved_.NoteMoved(row, new_row);
  }
  return stood;
}

// Returns true when no cursor stood on the row. The loop does not stop at the first that did,
// since each cursor on the table has to adjust its own walk. An unknown table reaches no cursor
// and also gives true.
bool NotifyCursorsRowMoved(DatabaseObject& database, uint16_t table, uint32_t row, uint32_t new_row,
                           uint8_t notice) {
  TableDefinition* definition = database.Table(table);
  bool none_stood = true;
  for (TableCursor* cursor : CursorsOf(database).table_cursors) {
    if (cursor->Table() != definition || definition == nullptr) continue;
    if (cursor->NoteRowMoved(row, new_row, notice)) none_stood = false;
  }
  return none_stood;
}

bool NotifyCursorsRowDeleted(DatabaseObject& database, uint16_t table, uint32_t row) {
  return NotifyCursorsRowMoved(database, table, row, 0, kRowNoticeDeleted);
}

}  // namespace zm
