#include "zmprov/query/dml/dml_exec.h"

#include <algorithm>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/schema/column_default.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/eval/expr_compiler.h"

namespace zm {

namespace {

constexpr CursorDirection kForward = CursorDirection::kForward;

// Readies the per-row work areas of a statement once.
void PrepareWorkAreas(DsDmlStatement& s) {
  TableDefinition& table = s.target->Table();
  if (s.needs_default.size() != table.columns.size()) {
    s.needs_default.assign(table.columns.size(), 0);
  }
  if (s.held.size() != s.columns.size()) {
    s.held.clear();
    for (const uint16_t column : s.columns) {
      const ColumnDefinition& c = table.columns[column];
      s.held.push_back(std::make_unique<DataValue>(c.Type(), c.width));
    }
  }
}

bool RaiseNoRowUnlessChanged(const DsDmlStatement& s) {
  if (s.rows_changed == 0 && !ErrorPending()) SetError(SqlCode::kRowNotFound);
  return !ErrorPending();
}

// Stores an evaluated value into a column of a row, converting to the column's type; NULL into
// a column that does not allow it raises -195 (column, table).
bool AssignColumn(const DsSlot& value, uint16_t column, RowBuffer& row) {
  if (value.null) return row.SetColumnNull(column, true);
  row.SetNullBit(column, false);
  ValueRef target = row.Column(column);
  target.Assign(value.value);
  return !ErrorPending();
}

// Builds one row from the statement's values (the defaults for the columns not listed) and
// inserts it through the target. INSERT ... VALUES adds one row and reads nothing after it, so
// the row enters the indexes at once.
bool InsertTargetRow(DsDmlStatement& s) {
  TableDefinition& table = s.target->Table();
  RowBuffer& row = s.target->Row();
  PrepareWorkAreas(s);
  row.Clear();
  row.SetAllNull(true);
  std::fill(s.needs_default.begin(), s.needs_default.end(), uint8_t{1});
  if (s.values != nullptr) {
    for (size_t i = 0; i < s.columns.size() && i < s.values->count; ++i) {
      if (!AssignColumn(*s.values->items[i]->result, s.columns[i], row)) return false;
      s.needs_default[s.columns[i]] = 0;
    }
  }
  if (!ApplyRowDefaults(table, s.needs_default, row, false)) return false;
  const TableCursor::IndexTiming timing = s.kind == DsDmlKind::kInsertValues
                                              ? TableCursor::IndexTiming::kAtOnce
                                              : TableCursor::IndexTiming::kStatementEnd;
  if (!s.target->Cursor().InsertRow(timing)) return false;
  ++s.rows_changed;
  return !ErrorPending();
}

// The row loops. Each is false with the error pending; a statement that touches no row gives
// the warning 100 (not for INSERT ... VALUES).
bool ExecInsert(DsDmlStatement& s) {
  DsRun& run = *s.run;
  s.rows_changed = 0;
  if (s.target->Open(run, kForward) != DsDfoState::kBeforeFirst) {
    s.target->Close(run);
    return false;
  }
  bool ok = true;
  if (s.kind == DsDmlKind::kInsertValues) {
    if (s.values != nullptr) ok = DsEvaluateExprChain(*run.eval, s.values);
    ok = ok && InsertTargetRow(s);
  } else {
    if (s.query->Open(run, kForward) != DsDfoState::kBeforeFirst) {
      s.query->Close(run);
      s.target->Close(run);
      return false;
    }
    // The query walks indexes, which the statement's new rows enter only at its end: an
    // INSERT that reads its own table does not meet the rows it adds.
    while (ok && s.query->Fetch(run, kForward) == DsDfoState::kOnRow && !ErrorPending()) {
      ok = InsertTargetRow(s);
    }
    s.query->Close(run);
    ok = ok && RaiseNoRowUnlessChanged(s);
  }
  const bool closed = s.target->Close(run) == DsDfoState::kClosed;
  return ok && closed && !ErrorPending();
}

bool ExecUpdate(DsDmlStatement& s) {
  DsRun& run = *s.run;
  s.rows_changed = 0;
  PrepareWorkAreas(s);
  // The row is written back whole: the target reads every column.
  s.target->SetColumnsToRead(0);
  if (s.query->Open(run, kForward) != DsDfoState::kBeforeFirst) {
    s.query->Close(run);
    return false;
  }
  RowBuffer& row = s.target->Row();
  bool ok = true;
  // The updated version enters the index only at statement end, so the scan goes on from the
  // entry it stands on: every row is met once, whatever its new key.
  while (ok && s.query->Fetch(run, kForward) == DsDfoState::kOnRow && !ErrorPending()) {
    // The SET values may read the columns they replace: all are copied before any is stored,
    // so that SET a = b, b = a swaps.
    for (size_t i = 0; i < s.columns.size() && i < s.values->count; ++i) {
      const DsSlot& v = *s.values->items[i]->result;
      if (!v.null) {
        s.held[i]->Assign(v.value);
        if (ErrorPending()) return false;
      }
    }
    for (size_t i = 0; ok && i < s.columns.size() && i < s.values->count; ++i) {
      const DsSlot& v = *s.values->items[i]->result;
      DsSlot copy{*s.held[i], v.null, !v.null};
      ok = AssignColumn(copy, s.columns[i], row);
    }
    if (!ok) break;
    if (s.target->GetState(run) != DsDfoState::kOnRow) {
      SetError(SqlCode::kNoCurrentRow);
      ok = false;
      break;
    }
    ok = s.target->Cursor().UpdateRow();
    if (ok) ++s.rows_changed;
  }
  const bool closed = s.query->Close(run) == DsDfoState::kClosed;
  ok = ok && RaiseNoRowUnlessChanged(s);
  return ok && closed && !ErrorPending();
}

bool ExecDelete(DsDmlStatement& s) {
  DsRun& run = *s.run;
  s.rows_changed = 0;
  if (s.query->Open(run, kForward) != DsDfoState::kBeforeFirst) {
    s.query->Close(run);
    return false;
  }
  bool ok = true;
  // Each deletion is logged, so that it is uploaded and a failed statement can be undone.
  while (ok && s.query->Fetch(run, kForward) == DsDfoState::kOnRow && !ErrorPending()) {
    if (s.target->GetState(run) != DsDfoState::kOnRow) {
      SetError(SqlCode::kNoCurrentRow);
      ok = false;
      break;
    }
    ok = s.target->Cursor().DeleteRow();
    if (ok) ++s.rows_changed;
  }
  const bool closed = s.query->Close(run) == DsDfoState::kClosed;
  ok = ok && RaiseNoRowUnlessChanged(s);
  return ok && closed && !ErrorPending();
}

}  // namespace

bool DsExecuteDml(DsDmlStatement& s) {
  bool ok = false;
  switch (s.kind) {
    case DsDmlKind::kInsertSelect:
    case DsDmlKind::kInsertValues:
      ok = ExecInsert(s);
      break;
    case DsDmlKind::kUpdate:
      ok = ExecUpdate(s);
      break;
    case DsDmlKind::kDelete:
      ok = ExecDelete(s);
      break;
    default:
      break;
  }
  DatabaseObject* db = engine_context.database;
  if (db != nullptr) EndStatementChanges(*db);
  ok = ok && !ErrorPending();
  // The caller reads the rows a statement changed from the status's row count; a statement
  // whose end failed was undone and changed none.
  if (engine_context.sqlca != nullptr) {
    engine_context.sqlca->SetSqlCount(ok ? static_cast<int32_t>(s.rows_changed) : 0);
  }
  return ok;
}

}  // namespace zm
