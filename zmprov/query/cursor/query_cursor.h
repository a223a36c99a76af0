#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/cursor/result_cursor.h"
#include "zmprov/query/operators/dfo_operator.h"
#include "zmprov/query/operators/row_operators.h"
#include "zmprov/query/scan/table_scans.h"

namespace zm {

// Moves an operator for a cursor by count rows in a direction. With reuse set and pending moves
// that cannot be folded into this one, the operator first goes back to the end the direction
// starts from. Count 0 asks whether the operator stands on a row. True when every fetch landed
// on a row; the moves made are recorded on the cursor (when there is one).
bool DsCursorMove(DsRun& run, ResultCursor* cursor, DsOperator* op, CursorDirection direction,
                  uint32_t count, bool reuse);

// The table scans of a plan, in walk order (through every kind of input).
std::vector<DsTableScanBase*> DsPlanTableScans(DsOperator* root);

// The cursor record of a statement's last close, kept for its next open so that a statement
// run many times does not make and free a record each time. It belongs to one statement: a
// copy starts without one.
class SpareCursorRecord {
 public:
  SpareCursorRecord() = default;
  ~SpareCursorRecord() = default;
  SpareCursorRecord(const SpareCursorRecord&) {}
  SpareCursorRecord& operator=(const SpareCursorRecord&) { return *this; }
  SpareCursorRecord(SpareCursorRecord&&) noexcept = default;
  SpareCursorRecord& operator=(SpareCursorRecord&&) noexcept = default;

  void Keep(std::unique_ptr<ResultCursor> record) { record_ = std::move(record); }
  std::unique_ptr<ResultCursor> Take() { return std::move(record_); }

 private:
  std::unique_ptr<ResultCursor> record_;
};

// An open query, as the changes made through its cursor see it: the plan (a query block root),
// the run it executes in and the cursor record.
struct DsQueryCursor {
  DsRootOp* root = nullptr;
  DsRun* run = nullptr;
  ResultCursor* cursor = nullptr;
  bool is_query = true;
  bool read_only = false;
  bool open = false;
  // A positioned update has begun; the current rows have been read in full.
  bool update_mode = false;
  bool full_rows = false;
  // The table scans of the plan under scans_root, gathered at the first open: a plan does not
  // change once compiled, and every open and close of the cursor visits them.
  const DsOperator* scans_root = nullptr;
  std::vector<DsTableScanBase*> scans;
  SpareCursorRecord spare_record;
};

// Positioned changes. Each first checks that the cursor stands on an updatable row: -813 for no
// query, a read-only one or no open cursor, -197 off a row, -187 while an update is pending.
// Deletes the current row of the single table of the query (-187 none, -199 several).
bool StatementDeleteCurrentRow(DsQueryCursor& q);
// Deletes the current row of the table with that correlation name (the last such), else of the
// one table with that name; -199 when none or several match.
bool StatementDeleteCurrentRowOfTable(DsQueryCursor& q, std::string_view name);
// Reads the current rows in full (once for the statement) and starts update mode.
bool StatementBeginUpdate(DsQueryCursor& q);
// Whether a select item may be assigned during update mode (-187 when not).
bool StatementCheckColumnUpdatable(DsQueryCursor& q, const DsExpr* item);
// Writes every table's row buffer over its current row and ends the row changes; -187 without
// a pending update. Update mode ends even when writing fails.
bool StatementApplyUpdate(DsQueryCursor& q);
// The INSERT that adds a row to the query's single table through the select items, one
// parameter per item: INSERT INTO "t"("a","b") VALUES(?,?). Names are quoted, so that any name
// of the catalog reads as that name. -813, -187, -199 as above; -190 for an item that is not a
// plain column of the table.
bool BuildInsertStatementText(DsQueryCursor& q, std::string& text);

}  // namespace zm
