#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/query/planner/block_planner.h"

namespace zm {

bool DsBlockPlanner::KeyedBySelectList(const DsExpr* item) {
  if (item->kind != DsExprKind::kColumnRef || item->row_source == nullptr) return false;
  const DsDfo* scan = item->row_source;
  if (scan->kind != DsDfoKind::kTableScan) return false;
  const TableDefinition& table = c_.TableOf(scan);
  if (table.indexes.empty() || table.indexes[0].key_columns.empty()) return false;
  for (const uint16_t key : table.indexes[0].key_columns) {
    const auto column = static_cast<uint16_t>(key & kKeyColumnMask);
    bool listed = false;
    for (DsExpr* cell = block_->select_list; cell != nullptr && !listed; cell = cell->right) {
      const DsExpr* e = cell->left;
      listed = e->kind == DsExprKind::kColumnRef && e->row_source == scan && e->column == column;
    }
    if (!listed) return false;
  }
  return true;
}

DsOperator* DsBlockPlanner::PlanDistinct(DsOperator* stream) {
  if (distinct_done_) {
    // Nothing stands between the rows and the table, but the result is still no table's rows
    // one for one in the eyes of a positioned change.
    c_.materialized_ = true;
    return stream;
  }
  if (distinct_wish_ && order_kept_) return StreamDistinct(stream);
  if (Grouped() && GroupKeysSelected()) return stream;
  if (DsOperator* sorted = SortDistinct(stream)) return sorted;
  std::vector<DsExpr*> values;
  std::vector<DsTempKey> keys;
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    const auto type = static_cast<SqlType>(cell->left->type);
    // Long values never compare: such an item is allowed only beside its table's whole
    // primary key, which keeps apart the rows it could merge, and is left out of the key.
    if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) {
      if (!KeyedBySelectList(cell->left)) {
        c_.Raise(SqlCode::kLongTypeNotAllowed, cell->left->position);
      }
    } else {
      keys.push_back({static_cast<uint16_t>(values.size()), false});
    }
    values.push_back(cell->left);
  }
  const size_t select_count = values.size();
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    values.push_back(cell->left);
  }
  DsTempTableOp* temp = TempTable(stream, values, keys, true, DsMaterialize::kInsertDistinct);
  ReadFrom(block_->select_list, temp, 0);
  ReadFrom(block_->order_by, temp, select_count);
  return temp;
}

// Groups whose every key is a select item are distinct rows already (so is the one row of
// aggregates without GROUP BY).
bool DsBlockPlanner::GroupKeysSelected() const {
  for (size_t i = 0; i < keys_.size(); ++i) {
    bool selected = false;
    for (const Ref& r : key_refs_) {
      if (r.index != i) continue;
      for (DsExpr* cell = block_->select_list; cell != nullptr && !selected; cell = cell->right) {
        selected = cell->left == r.node;
      }
    }
    if (!selected) return false;
  }
  return true;
}

// DISTINCT ordered by select items only: one sort table keyed by the ORDER BY items and then
// every select item keeps one row of each kind, in order. Null when that does not apply.
DsOperator* DsBlockPlanner::SortDistinct(DsOperator* stream) {
  if (block_->order_by == nullptr) return nullptr;
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    const auto type = static_cast<SqlType>(cell->left->type);
    if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) return nullptr;
  }
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    bool listed = false;
    for (DsExpr* item = block_->select_list; item != nullptr && !listed; item = item->right) {
      listed = DsExprEqual(cell->left, item->left);
    }
    if (!listed) return nullptr;
  }
  std::vector<DsExpr*> values;
  std::vector<DsTempKey> keys;
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    keys.push_back({static_cast<uint16_t>(values.size()), (cell->flags & kExprAscending) == 0});
    values.push_back(cell->left);
  }
  const size_t order_count = values.size();
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    keys.push_back({static_cast<uint16_t>(values.size()), false});
    values.push_back(cell->left);
  }
  DsTempTableOp* temp = TempTable(stream, values, keys, true, DsMaterialize::kInsertDistinct);
  ReadFrom(block_->select_list, temp, order_count);
  block_->order_by = nullptr;
  return temp;
}

// The input arrives in the order of an index that starts with the select columns: a group
// of the select items without aggregates delivers each run of equal rows once.
DsOperator* DsBlockPlanner::StreamDistinct(DsOperator* stream) {
  std::vector<DsExpr*> keys;
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    keys.push_back(cell->left);
  }
  auto* group = Make<DsGroupByOp>(arena_, stream, ListOf({}), ListOf(keys), nullptr);
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    size_t j = 0;
    while (j < keys.size() && !DsExprEqual(cell->left, keys[j])) ++j;
    if (j == keys.size()) c_.Raise(SqlCode::kInternalError, cell->left->position);
    DsExpr* ref = NewRef(cell->left);
    ref->slot = group->SavedKey(j);
    cell->left = ref;
  }
  size_t i = 0;
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right, ++i) {
    DsExpr* ref = NewRef(cell->left);
    ref->slot = group->SavedKey(i);
    cell->left = ref;
  }
  c_.materialized_ = true;
  return group;
}

}  // namespace zm
