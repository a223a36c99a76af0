#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/value/row_buffer.h"
#include "zmprov/engine/value/value_ref.h"
#include "zmprov/query/operators/dfo_operator.h"

namespace zm {

class DatabaseObject;
class ResultCursor;
class TableDefinition;

// Scan flags.
inline constexpr uint8_t kScanOrderRequired = 1;     // deliver rows in the index's order
inline constexpr uint8_t kScanForwardExclusive = 2;  // the forward start bound is exclusive
inline constexpr uint8_t kScanBackwardExclusive = 4;
inline constexpr uint8_t kScanForwardNulls = 8;  // the forward start bound may hold NULL
inline constexpr uint8_t kScanEquality = 16;     // every key of a unique index bound by =

// A column of a table's row whose value is held elsewhere: its number and the slot that holds it.
struct DsKeptColumn {
  uint16_t column = 0;
  const DsSlot* value = nullptr;
};

// The leaves of a plan that read a table: a base table through one of its indexes or its row
// directory, or a temporary table. The table cursor and the row buffer belong to the operator
// (a prepared statement runs one execution at a time); the run's state slice holds where the
// scan stands. Every column of the table has a slot that points into the row buffer, so column
// references read the row where the cursor left it: a step copies nothing and allocates nothing.
class DsTableScanBase : public DsOperator {
 public:
  DsTableScanBase(DsDfoKind kind, DsArena& arena, uint16_t table_id, uint8_t index);
  ~DsTableScanBase() override;

  DsDfoState Close(DsRun& run) override;
  DsDfoState GetState(DsRun& run) override;
  // The row the scan stands on is no longer visible to the connection.
  bool CurrentRowGone(DsRun& run) override;
  void NullExtend(DsRun& run) override;
  void VisitScans(DsRun& run) override;
  std::string_view TableName() const override;
  std::string_view IndexName() const override;
  uint32_t StateSize() const override { return sizeof(ScanState); }

  // The slot of column n, for the column references the planner makes; the scan notes that the
  // plan reads the column.
  DsSlot* Column(size_t n) const {
    referenced_[n] = true;
    return slots_[n];
  }
  size_t ColumnCount() const { return slots_.size(); }
  // The column a slot belongs to, or -1.
  int ColumnOfSlot(const DsSlot* slot) const;
  uint16_t TableId() const { return table_id_; }
  uint8_t IndexNumber() const { return index_; }
  TableDefinition& Table() const { return *table_; }
  TableCursor& Cursor() { return cursor_; }
  RowBuffer& Row() { return *row_; }
  uint8_t ScanFlags() const { return flags_; }
  void SetScanFlags(uint8_t flags) { flags_ = flags; }
  // Leading columns read per step; 0 reads every column.
  void SetColumnsToRead(uint16_t columns) { columns_to_read_ = columns; }
  // Reads per step only the leading columns up to the last one that the plan refers to, the
  // keys of the primary index and of the scanned one always. For a query's scan of a base
  // table, once the query is planned: its rows are read through the column slots alone, and a
  // change through its cursor reads the row in full first (RereadFullRow).
  void ReadReferencedColumnsOnly();
  uint16_t ColumnsToRead() const { return columns_to_read_; }
  void SetCorrelationName(std::string name) { correlation_ = std::move(name); }
  const std::string& CorrelationName() const { return correlation_; }
  // The record whose table cursors receive row notices for this scan.
  void SetOwner(ResultCursor* owner) { owner_ = owner; }
  // Reads the current row again with every column.
  bool RereadFullRow();
  // Makes a row from elsewhere (of this scan's table) the one the column slots read, without
  // moving the table cursor: a publication row filter tests rows in place this way.
  void LoadRow(const RowBuffer& row);
  // Stands the scan on the row whose primary key holds the values (in key order), read in full;
  // false when there is none. The scan must be open on its primary index.
  bool PositionOnKey(std::span<const DsSlot* const> key, DsRun& run);
  // Stands the scan on a row read earlier, by its id, without reading it: the kept values go
  // into their columns of the row buffer and the other columns are not current (the scan must
  // then read at least one column less than all, so that RereadFullRow reads them). Only for a
  // row that has not changed since its values were taken.
  void PositionOnKeptRow(uint32_t row, std::span<const DsKeptColumn> kept, DsRun& run);

 protected:
  struct ScanState {
    DsDfoState state;
    bool position_pending;
    bool entered;         // index scans: a row inside the range was met since the seek
    bool widened;         // index scans: the seek key is looser than the start bound
    bool no_rows;         // index scans: the bounds admit no row
    bool equality_found;  // equality scans: the one row is in the buffer
    bool prefix_range;    // LIKE scans: a prefix range is active
  };
  ScanState& State(DsRun& run) const { return StateIn<ScanState>(run); }
  // Opens the table cursor in a direction of its own and marks the scan for positioning.
  DsDfoState OpenCursor(DsRun& run, CursorDirection requested, CursorDirection cursor_direction,
                        TableCursorKind kind);
  size_t StepColumns() const;
  // Brings the column slots up to date with the row buffer (the first `columns` columns).
  void RefreshSlots(size_t columns);

  DsArena& arena_;
  TableDefinition* table_;
  uint16_t table_id_;
  uint8_t index_;
  uint8_t flags_ = 0;
  uint16_t columns_to_read_ = 0;
  std::string correlation_;
  ResultCursor* owner_ = nullptr;
  TableCursor cursor_;
  std::unique_ptr<RowBuffer> row_;
  std::vector<DsSlot*> slots_;
  // The column slots in storage order, the order in which a read fills the row buffer.
  struct StoredSlot {
    DsSlot* slot;
    uint16_t column;
    // Where the column's NULL bit lies in the row image; a mask of 0 for a column that is never
    // NULL.
    uint32_t null_byte;
    uint8_t null_mask;
  };
  std::vector<StoredSlot> stored_slots_;
  // The columns the plan refers to (Column).
  mutable std::vector<bool> referenced_;
};

// Every row of a table, in the order of an index or in storage order.
class DsTableScanOp final : public DsTableScanBase {
 public:
  DsTableScanOp(DsArena& arena, uint16_t table_id, uint8_t index = 0,
                TableCursorKind kind = TableCursorKind::kIndex);

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  bool WalksRowDirectory() const override { return kind_ == TableCursorKind::kRowDirectory; }
  // The walk the scan takes when it runs; the plan may show the index it stands for.
  TableCursorKind WalkKind() const { return walk_; }
  // A scan that need not keep an index order walks the row directory instead (no key
  // comparisons). A statement that changes rows must not ask for it: it must not meet the new
  // versions it writes, which only an index walk keeps out of its way. A query whose result
  // can be changed through its cursor walks the directory too (the table cursor delivers a
  // row changed under it at its old place) but its plan still names the index.
  void AllowUnorderedWalk(bool shown_in_plan);

 private:
  TableCursorKind kind_;
  TableCursorKind walk_;
};

// One side of an index range: the values of the leading key columns to seek to (in key order;
// the first `equalities` of them bound by =) and the predicate that the row must satisfy on
// that side, all conjuncts of the comparisons on the key columns.
struct DsScanBound {
  std::vector<const DsExprProgram*> key_values;
  const DsPredicateProgram* predicate = nullptr;
};

// The rows of an index between two bounds. The bound values only position the cursor: a value
// that does not convert exactly into its key column's type seeks a looser key (or none), and
// every row is tested against both bound predicates, so the index never changes the result.
class DsIndexScanOp : public DsTableScanBase {
 public:
  DsIndexScanOp(DsArena& arena, uint16_t table_id, uint8_t index, DsScanBound low, DsScanBound high,
                uint16_t equality_prefix, bool reverse);

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  // Positions the cursor from the start bound of the direction; false when no row can qualify.
  virtual bool Seek(DsRun& run, CursorDirection d);
  // -1 the row lies beyond the range, 0 outside it but the range may still follow, 1 inside.
  virtual int InRange(DsRun& run, CursorDirection d);
  // Bounds whose expressions read this scan's own columns are set once the scan exists.
  void SetBounds(DsScanBound low, DsScanBound high);

 protected:
  // For the scans that walk an index range under a kind of their own (the LIKE scan).
  DsIndexScanOp(DsDfoKind kind, DsArena& arena, uint16_t table_id, uint8_t index, DsScanBound low,
                DsScanBound high, uint16_t equality_prefix, bool reverse);

  CursorDirection CursorDirectionFor(CursorDirection d) const;
  const DsScanBound& StartBound(CursorDirection d) const {
    return d == CursorDirection::kForward ? low_ : high_;
  }
  const DsScanBound& FarBound(CursorDirection d) const {
    return d == CursorDirection::kForward ? high_ : low_;
  }
  DsDfoState StepInRange(DsRun& run, CursorDirection d);
  // Stores a bound value into key column `key` of the row buffer; false when the column's type
  // cannot hold it exactly (nothing is raised then).
  bool StoreKeyValue(size_t key, const DsSlot& value);

  DsScanBound low_;
  DsScanBound high_;
  uint16_t equality_prefix_;
  bool reverse_;
  // Per key column, a value of the bound's type to convert the stored key back into.
  std::vector<std::unique_ptr<DataValue>> back_;
};

// An index scan that binds every key column of a unique index by equality: at most one row,
// and moving past it does not touch the table.
class DsEquiScanOp final : public DsIndexScanOp {
 public:
  DsEquiScanOp(DsArena& arena, uint16_t table_id, uint8_t index, const DsScanBound& key);
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
};

// The rows of an index whose first key column matches a LIKE pattern's literal prefix. The
// range only positions the cursor; the planner keeps the LIKE itself as a filter above.
class DsLikeScanOp final : public DsIndexScanOp {
 public:
  DsLikeScanOp(DsArena& arena, uint16_t table_id, uint8_t index, const DsExprProgram* pattern,
               bool reverse);
  bool Seek(DsRun& run, CursorDirection d) override;
  int InRange(DsRun& run, CursorDirection d) override;

 private:
  // The travel goes up the first key column's order.
  bool Ascending(CursorDirection d) const;

  const DsExprProgram* pattern_;
  std::vector<uint8_t> low_key_;
  std::vector<uint8_t> high_key_;
  std::unique_ptr<DataValue> bound_;
};

// FROM dummy: exactly one row without columns.
class DsDummyScanOp final : public DsOperator {
 public:
  DsDummyScanOp() : DsOperator(DsDfoKind::kDummyScan) {}
  DsDfoState Open(DsRun& run, CursorDirection d) override { return Reposition(run, d); }
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  DsDfoState Close(DsRun& run) override;
  DsDfoState GetState(DsRun& run) override { return StateIn<DsDfoState>(run); }
  bool CurrentRowGone(DsRun&) override { return false; }
  uint32_t StateSize() const override { return sizeof(DsDfoState); }
};

// Lets the scans of a query's plan walk row directories where no order is needed; the plan
// text shows it for a read-only query (see DsTableScanOp::AllowUnorderedWalk).
void DsAllowUnorderedWalks(DsOperator* root, bool read_only);
// Makes the base-table scans of a query's plan read only the columns it refers to
// (DsTableScanBase::ReadReferencedColumnsOnly).
void DsReadReferencedColumnsOnly(DsOperator* root);

}  // namespace zm
