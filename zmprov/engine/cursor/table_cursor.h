#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zmprov/engine/cursor/cursor_flags.h"
#include "zmprov/engine/cursor/walk_positions.h"
#include "zmprov/engine/index/index_tree.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {

class DatabaseObject;
class ResultCursor;
class TableDefinition;
struct SystemRowProducer;

// How a table cursor walks its table.
enum class TableCursorKind : uint8_t {
  kIndex = 0,
  kRowDirectory = 1,
  kSysTable = 2,
  kSysColumn = 3,
  kSysIndex = 4,
  kSysIxCol = 5,
  kSysPublication = 6,
  kSysArticle = 7,
  kSysSyncResult = 8,
};

// Where a system-row producer stands.
enum class ProducerState : uint8_t { kOnRow = 1, kBeforeFirst = 2, kAfterLast = 3 };

// The engine's way to walk and change one table: through one of its indexes, through its row
// directory, or for a system table through a producer that builds rows from the catalog. The
// caller owns the row buffer, which has the table's layout and outlives the cursor; the owner
// (a result cursor, or none) outlives it too. An open cursor is on its database's list, where
// row notices find it. Every operation runs under the engine lock and does nothing while an
// error is pending. Stepping allocates nothing.
class TableCursor {
 public:
  TableCursor();
  ~TableCursor();
  TableCursor(const TableCursor&) = delete;
  TableCursor& operator=(const TableCursor&) = delete;

  // Binds the cursor to a table of the database (current) and an index, before the first row.
  bool Open(ResultCursor* owner, uint16_t table, uint8_t index, CursorDirection direction,
            RowBuffer* row, TableCursorKind kind = TableCursorKind::kIndex);
  void Close();
  bool IsOpen() const { return open_; }

  void Rewind(CursorDirection direction);
  // The next visible row in the direction; its id becomes current. `columns` are read (all by
  // default); the row to skip is passed over.
  bool Step(CursorDirection direction, size_t columns = kAllColumns);
  // Positions by the first key_columns key columns of the buffer so that the next step in the
  // cursor's direction finds the first row at or beyond the key (strictly beyond when strict).
  bool SeekKey(bool strict, size_t key_columns);
  // SeekKey, then Step (the interfaces' lookup).
  bool LookupKey(CursorDirection direction, size_t key_columns);
  // Steps while the first key_columns key columns equal the buffer's.
  bool StepMatching(CursorDirection direction, size_t key_columns, size_t columns = kAllColumns);
  bool SeekAndStep(bool strict, size_t key_columns, size_t columns = kAllColumns);
  // Seeks the key of the row buffer and reads the row again; -197 when it is gone.
  bool Reseek();
  // Reads the row whose primary key equals the buffer's (true), or inserts the buffer (false).
  bool FindOrInsert();
  // Fills the buffer's key columns from a row of another table through a foreign key, then
  // seeks and steps matching: the rows referencing `from` (this cursor on the referencing
  // index), or the row `from` references (this cursor on the referenced index; false at once
  // for a NULL key column).
  bool StepReferencing(const RowBuffer& from, uint8_t foreign_key_index);
  bool StepReferenced(const RowBuffer& from, uint16_t referencing_table, uint8_t foreign_key);

  // Row changes through the cursor. Insert writes the buffer as a new row, update over the
  // current row, delete removes the current row (-197 without one; -208 when the row was
  // changed meanwhile). Each raises "TableModified" for the table. A new row of a user table
  // enters the indexes at the statement's end, so that a statement reading its own table does
  // not meet the rows it adds; a statement that inserts one row and reads the table no more
  // may have it enter them at once.
  enum class IndexTiming { kStatementEnd, kAtOnce };
  bool InsertRow(IndexTiming timing = IndexTiming::kStatementEnd);
  bool UpdateRow();
  // Writes the current row of a temporary table over its record when only `changed` columns
  // differ, none of them is an index key and the row keeps its size. False, nothing done, when
  // that does not hold (the caller then uses UpdateRow) or on failure (with the error set).
  bool UpdateTemporaryRowInPlace(std::span<const uint16_t> changed);
  bool DeleteRow();

  bool ReadCurrentRow();
  bool ReadRowInto() { return ReadCurrentRow(); }
  void ClearRow();
  void ClearPosition();
  void SetCurrentRow(uint32_t row);
  // Clears the position and empties the cursor's temporary table.
  void ResetTemporary();

  uint32_t CurrentRow() const { return current_row_; }
  uint32_t SkipRow() const { return skip_row_; }
  TableDefinition* Table() const { return table_; }
  uint16_t TableId() const;
  uint8_t IndexNumber() const { return index_number_; }
  ResultCursor* Owner() const { return owner_; }
  TableCursorKind Kind() const { return kind_; }
  CursorDirection Direction() const { return direction_; }

  // A row notice (NotifyCursorsRowMoved): true when the cursor stood on the row.
  bool NoteRowMoved(uint32_t row, uint32_t new_row, uint8_t notice);

  static constexpr size_t kAllColumns = 32767;

 private:
  // Empties the temporary table page by page, as dropping it does; false (nothing done) when a
  // cursor stands on one of its rows.
  bool EmptyTemporaryAtOnce();
  friend struct SystemRowProducer;
  bool StepIndex(CursorDirection direction, size_t columns);
  bool StepDirectory(CursorDirection direction, size_t columns);
  // The next directory entry in the direction that the walk may deliver at its own place.
  bool NextDirectoryEntry(CursorDirection direction, RowEntry& entry);
  // The next place beyond the walk's of a row that moved, whose row is visible; 0 when none.
  uint32_t NextMovedPlace(CursorDirection direction, uint32_t& row);
  void ResetWalk();
  // Reads the row a directory walk reached: `entry` is the walk's directory entry and `row`
  // the row delivered at its place (itself, or the new version of a row that moved).
  bool ReadWalkedRow(const RowEntry& entry, uint32_t row, size_t columns);
  bool StepSystem(CursorDirection direction, size_t columns);
  // A long column's reference as the buffer held it before it was given a private copy.
  struct LongRefCopy {
    size_t column;
    std::array<uint8_t, kLongRefSize> original;
  };
  // Stores the buffer as a new row version; over `replaced`, the current row's directory entry,
  // when the write replaces it.
  bool WriteRow(const RowEntry* replaced, bool long_values_copied = false);
  bool EraseOwnTemporaryRow(uint32_t row);
  bool CopyTemporaryLongValues(std::vector<LongRefCopy>& copies);
  void DropTemporaryLongValueCopies(const std::vector<LongRefCopy>& copies);
  // Gives one more reference to each long value that the buffer shares with the stored current
  // row, whose record is given (a column the update left alone); `shared` receives their
  // references.
  bool ShareUnchangedLongValues(uint32_t record, std::vector<uint8_t*>& shared);
  void UnshareLongValues(const std::vector<uint8_t*>& shared);
  size_t Columns(size_t columns) const;

  DatabaseObject* database_ = nullptr;
  TableDefinition* table_ = nullptr;
  ResultCursor* owner_ = nullptr;
  RowBuffer* row_ = nullptr;
  uint32_t current_row_ = 0;
  uint32_t skip_row_ = 0;
  CursorDirection direction_ = CursorDirection::kForward;
  TableCursorKind kind_ = TableCursorKind::kIndex;
  uint8_t index_number_ = 0;
  bool open_ = false;
  ProducerState producer_state_ = ProducerState::kBeforeFirst;
  // System tables: the table or publication, and the column, index or article within it.
  uint32_t outer_ = 0;
  uint32_t inner_ = 0;
  uint32_t key_column_ = 0;
  std::optional<IndexCursor> index_cursor_;
  std::optional<RowDirectory> directory_;
  std::optional<RowDirectoryScan> scan_;
  // Row-directory walks: the rows that moved while the walk was open, the place in row-id
  // order of the current row, a directory entry read ahead of a moved row delivered before
  // it, and the end the directory scan last ran off (a turn there starts again from that end).
  WalkPositions moved_;
  uint32_t place_ = 0;
  bool placed_ = false;
  std::optional<RowEntry> held_;
  CursorDirection held_direction_ = CursorDirection::kForward;
  std::optional<CursorDirection> scan_end_;
  // The slot that held the page of the last record the walk read: the rows of one record page
  // follow one another in a walk of a table whose rows were stored in order.
  RecordPageHint record_hint_;
};

// Tells every cursor of the table about a changed row (notice 0), a deleted one or one that
// moved to new_row. True when no cursor stood on the row.
bool NotifyCursorsRowMoved(DatabaseObject& database, uint16_t table, uint32_t row, uint32_t new_row,
                           uint8_t notice);
// Row 0: every row of the table.
bool NotifyCursorsRowDeleted(DatabaseObject& database, uint16_t table, uint32_t row);

}  // namespace zm
