#include "zmprov/query/cursor/query_cursor.h"

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/cursor/result_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/scan/keyset_cursor.h"

namespace zm {

bool DsCursorMove(DsRun& run, ResultCursor* cursor, DsOperator* op, CursorDirection direction,
                  uint32_t count, bool reuse) {
  if (reuse) {
    const bool folds = cursor != nullptr && cursor->PendingMoves() != 0 &&
                       cursor->LastDirection() == direction &&
                       (cursor->Flags() & kCursorPositionChanged) == 0;
    if (!folds) op->Reposition(run, direction);
  }
  const DsDfoState state = op->GetState(run);
  if (state == DsDfoState::kBeforeFirst && direction == CursorDirection::kBackward) return false;
  if (state == DsDfoState::kAfterLast && direction == CursorDirection::kForward) return false;
  if (count == 0) return state == DsDfoState::kOnRow;
  for (uint32_t n = 0; n < count; ++n) {
    if (op->Fetch(run, direction) != DsDfoState::kOnRow || ErrorPending()) {
      if (cursor != nullptr) cursor->AddMoves(n, direction);
      return false;
    }
  }
  if (cursor != nullptr) cursor->AddMoves(count, direction);
  return true;
}

namespace {

void CollectScans(DsOperator* op, std::vector<DsTableScanBase*>& out) {
  if (op == nullptr) return;
  const DsDfoKind k = op->Kind();
  // Changes through a keyset go to its own scans of the base tables.
  if (k == DsDfoKind::kKeysetCursor) {
    if (auto* keyset = dynamic_cast<DsKeysetCursorOp*>(op)) {
      for (const DsKeysetTable& t : keyset->Tables()) out.push_back(t.scan);
      return;
    }
  }
  if (k == DsDfoKind::kTableScan || k == DsDfoKind::kIndexScan || k == DsDfoKind::kLikeScan) {
    if (auto* scan = dynamic_cast<DsTableScanBase*>(op)) out.push_back(scan);
  }
  for (size_t i = 0; i < op->InputCount(); ++i) CollectScans(op->Input(i), out);
}

// The scans whose rows a positioned change may write: a system table's rows are made from the
// catalog and are never changed through a cursor.
std::vector<DsTableScanBase*> ChangeableScans(DsOperator* root) {
  std::vector<DsTableScanBase*> scans = DsPlanTableScans(root);
  std::erase_if(scans, [](const DsTableScanBase* scan) { return scan->Table().IsSystem(); });
  return scans;
}

bool CheckUpdatableRow(DsQueryCursor& q) {
  if (ErrorPending()) return false;
  if (!q.is_query || q.read_only || !q.open || q.root == nullptr) {
    SetError(SqlCode::kQueryNotUpdatable);
    return false;
  }
  if (q.root->GetState(*q.run) != DsDfoState::kOnRow) {
    SetError(SqlCode::kNoCurrentRow);
    return false;
  }
  if (q.update_mode) {
    SetError(SqlCode::kNotUpdatable);
    return false;
  }
  return q.cursor == nullptr || q.cursor->CheckCurrentRow();
}

bool DeleteRowOf(DsTableScanBase* scan) {
  scan->Cursor().DeleteRow();
  if (DatabaseObject* db = engine_context.database) EndStatementChanges(*db);
  return !ErrorPending();
}

// The scan that a select item reads, looked at as a plain column reference.
DsTableScanBase* ScanOfItem(const std::vector<DsTableScanBase*>& scans, const DsExpr* item,
                            int& column) {
  column = -1;
  if (item == nullptr || item->kind != DsExprKind::kColumnRef) return nullptr;
  for (DsTableScanBase* scan : scans) {
    column = scan->ColumnOfSlot(item->slot);
    if (column >= 0) return scan;
  }
  return nullptr;
}

bool NameEquals(std::string_view a, std::string_view b) {
  return CollationCompareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                               reinterpret_cast<const uint8_t*>(b.data()), b.size()) == 0;
}

void AppendQuotedName(std::string& text, std::string_view name) {
  // The catalog admits no double quote in a name, so a plain pair of quotes delimits it.
  text += '"';
  text += name;
  text += '"';
}

}  // namespace

std::vector<DsTableScanBase*> DsPlanTableScans(DsOperator* root) {
  std::vector<DsTableScanBase*> scans;
  CollectScans(root, scans);
  return scans;
}

bool StatementDeleteCurrentRow(DsQueryCursor& q) {
  if (!CheckUpdatableRow(q)) return false;
  const std::vector<DsTableScanBase*> scans = ChangeableScans(q.root);
  if (scans.empty()) {
    SetError(SqlCode::kNotUpdatable);
    return false;
  }
  if (scans.size() > 1) {
    SetError(SqlCode::kSeveralTables);
    return false;
  }
  return DeleteRowOf(scans.front());
}

bool StatementDeleteCurrentRowOfTable(DsQueryCursor& q, std::string_view name) {
  if (!CheckUpdatableRow(q)) return false;
  const std::vector<DsTableScanBase*> scans = ChangeableScans(q.root);
  DsTableScanBase* chosen = nullptr;
  for (DsTableScanBase* scan : scans) {
    if (!scan->CorrelationName().empty() && NameEquals(scan->CorrelationName(), name)) {
      chosen = scan;
    }
  }
  if (chosen == nullptr) {
    size_t by_table = 0;
    for (DsTableScanBase* scan : scans) {
      if (NameEquals(scan->TableName(), name)) {
        chosen = scan;
        ++by_table;
      }
    }
    if (by_table != 1) chosen = nullptr;
  }
  if (chosen == nullptr) {
    SetError(SqlCode::kSeveralTables);
    return false;
  }
  return DeleteRowOf(chosen);
}

bool StatementBeginUpdate(DsQueryCursor& q) {
  if (!CheckUpdatableRow(q)) return false;
  if (!q.full_rows) {
    for (DsTableScanBase* scan : ChangeableScans(q.root)) {
      if (!scan->RereadFullRow()) return false;
      scan->SetColumnsToRead(0);
    }
    q.full_rows = true;
  }
  q.update_mode = true;
  return true;
}

bool StatementCheckColumnUpdatable(DsQueryCursor& q, const DsExpr* item) {
  int column = -1;
  if (q.update_mode && ScanOfItem(ChangeableScans(q.root), item, column) != nullptr) return true;
  SetError(SqlCode::kNotUpdatable);
  return false;
}

bool StatementApplyUpdate(DsQueryCursor& q) {
  if (!q.update_mode) {
    SetError(SqlCode::kNotUpdatable);
    return false;
  }
  q.update_mode = false;
  for (DsTableScanBase* scan : ChangeableScans(q.root)) {
    if (!scan->Cursor().UpdateRow()) break;
  }
  if (DatabaseObject* db = engine_context.database) EndStatementChanges(*db);
  return !ErrorPending();
}

bool BuildInsertStatementText(DsQueryCursor& q, std::string& text) {
  text.clear();
  if (!q.is_query || q.read_only || !q.open || q.root == nullptr) {
    SetError(SqlCode::kQueryNotUpdatable);
    return false;
  }
  if (q.update_mode) {
    SetError(SqlCode::kNotUpdatable);
    return false;
  }
  const std::vector<DsTableScanBase*> scans = ChangeableScans(q.root);
  if (scans.empty()) {
    SetError(SqlCode::kNotUpdatable);
    return false;
  }
  if (scans.size() > 1) {
    // A keyset reads its base tables by their keys: a new row has no key of the others.
    const DsOperator* op = q.root;
    while (op->InputCount() == 1 && op->Input(0) != nullptr &&
           op->Kind() != DsDfoKind::kKeysetCursor) {
      op = op->Input(0);
    }
    const bool keyset = op->Kind() == DsDfoKind::kKeysetCursor;
    SetError(keyset ? SqlCode::kQueryNotUpdatable : SqlCode::kSeveralTables);
    return false;
  }
  DsTableScanBase* scan = scans.front();
  const TableDefinition& table = scan->Table();
  const DsExprListProgram* items = q.root->SelectList();
  std::string columns;
  std::string values;
  for (uint32_t i = 0; items != nullptr && i < items->count; ++i) {
    int column = -1;
    if (ScanOfItem(scans, items->items[i]->root, column) != scan) {
      SetError(SqlCode::kInsertItemNotColumn);
      return false;
    }
    if (i > 0) {
      columns += ',';
      values += ',';
    }
    AppendQuotedName(columns, table.columns[static_cast<size_t>(column)].name);
    values += '?';
  }
  text = "INSERT INTO ";
  AppendQuotedName(text, table.name);
  text += "(" + columns + ") VALUES(" + values + ")";
  return true;
}

}  // namespace zm
