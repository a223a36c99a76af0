#include <algorithm>
#include <string>
#include <unordered_map>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/catalog/table_ids.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/planner/block_planner.h"
#include "zmprov/query/planner/tree_walk.h"
#include "zmprov/query/scan/keyset_cursor.h"

namespace zm {
namespace {

// Calls visit for each column reference of the expression, sub-queries inside it included.
template <typename Visit>
void ForEachColumnRef(DsExpr* root, Visit visit) {
  DsVisitTreeNodes(
      root, nullptr,
      [&visit](DsExpr* n) {
        if (n->kind != DsExprKind::kColumnRef) return DsVisit::kEnter;
        visit(n);
        return DsVisit::kSkip;
      },
      [](const DsExpr* n) -> DsDfo* {
        const bool sub =
            n->kind == DsExprKind::kSubQ || (n->kind == DsExprKind::kSubQueryRef && n->atomic);
        return sub ? n->block : nullptr;
      });
}

}  // namespace

DsOperator* DsBlockPlanner::PlanOrder(DsOperator* stream) {
  if (KeysetWanted()) return PlanKeysetOrder(stream);
  std::vector<DsExpr*> values;
  std::vector<DsTempKey> keys;
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    const bool descending = (cell->flags & kExprAscending) == 0;
    keys.push_back({static_cast<uint16_t>(values.size()), descending});
    values.push_back(cell->left);
  }
  const size_t key_count = values.size();
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    values.push_back(cell->left);
  }
  DsTempTableOp* temp = TempTable(stream, values, keys, false, DsMaterialize::kInsertAll);
  ReadFrom(block_->select_list, temp, key_count);
  return temp;
}

// A result that must stay updatable through a sort: the sort keeps only the ORDER BY values
// and each table's primary key, and a keyset cursor reads the tables' rows again by those
// keys, so the select list (and positioned changes) work on the current rows.
bool DsBlockPlanner::KeysetWanted() const {
  if (!c_.updatable_ || !block_->top_block || block_->query_expression) return false;
  for (const DsDfo* item : c_.Info(block_).from_items) {
    if (item->kind != DsDfoKind::kTableScan) return false;
    // A system table's rows are made as they are read: none can be read again by its key.
    const TableDefinition& table = c_.TableOf(item);
    if (table.indexes.empty() || table.IsSystem()) return false;
  }
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    const bool reread =
        DsVisitNodes(cell->left, [this](const DsExpr* n) { return KeysetReadsSelected(n); });
    if (!reread) return false;
  }
  // The sort's own values are read before the keyset: they must not share a sub-query.
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    const bool plain = DsVisitNodes(cell->left, [](const DsExpr* n) {
      const bool sub = n->kind == DsExprKind::kSubQ || n->kind == DsExprKind::kSubQueryRef;
      return sub ? DsVisit::kStop : DsVisit::kEnter;
    });
    if (!plain) return false;
  }
  return !c_.Info(block_).from_items.empty();
}

// Whether a keyset can read a node of the select list again (KeysetReads). A sub-query there
// reads the rows the keyset reads again, unless another clause already planned it over the
// rows as they were read first: only its operand is the block's.
DsVisit DsBlockPlanner::KeysetReadsSelected(const DsExpr* n) const {
  if (IsSubqueryNode(n) && n->block != nullptr && c_.roots_.count(n->block) == 0) {
    const bool operand =
        DsVisitNodes(n->left, [this](const DsExpr* m) { return KeysetReadsSelected(m); });
    return operand ? DsVisit::kSkip : DsVisit::kStop;
  }
  return KeysetReads(n);
}

// Whether a keyset can read the node again from the block's own tables.
DsVisit DsBlockPlanner::KeysetReads(const DsExpr* n) const {
  if (n->kind == DsExprKind::kSubQ || n->kind == DsExprKind::kSubQueryRef ||
      n->kind == DsExprKind::kTempRef || n->kind == DsExprKind::kRsValue) {
    return DsVisit::kStop;
  }
  if (n->kind == DsExprKind::kColumnRef && !OwnItem(n->row_source)) return DsVisit::kStop;
  return DsVisit::kEnter;
}

// Points the column references of the tree's expressions (sub-queries inside included) that
// read a replaced row source at the keyset's scan of that table.
void DsBlockPlanner::RedirectToKeyset(
    DsExpr* root, const std::unordered_map<const DsDfo*, DsTableScanBase*>& reread) {
  ForEachColumnRef(root, [&reread](DsExpr* n) {
    const auto it = reread.find(n->row_source);
    if (it != reread.end()) n->slot = it->second->Column(n->column);
  });
}

// Chooses what the sort keeps of each base table and adds the values it needs.
std::vector<DsBlockPlanner::KeysetKept> DsBlockPlanner::KeepKeysetRows(
    const std::vector<DsDfo*>& tables, std::vector<DsExpr*>& values) {
  std::vector<KeysetKept> kept(tables.size());
  std::unordered_map<const DsDfo*, size_t> place;
  for (size_t i = 0; i < tables.size(); ++i) place[tables[i]] = i;
  std::vector<std::vector<uint16_t>> read(tables.size());
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    ForEachColumnRef(cell->left, [&](DsExpr* n) {
      const auto it = place.find(n->row_source);
      if (it == place.end()) return;
      std::vector<uint16_t>& columns = read[it->second];
      if (std::find(columns.begin(), columns.end(), n->column) == columns.end()) {
        columns.push_back(n->column);
      }
    });
  }
  for (size_t i = 0; i < tables.size(); ++i) {
    const TableDefinition& table = c_.TableOf(tables[i]);
    // Long values stay in their rows; a system table's rows are made when read.
    if (!IsUserTableId(c_.TableIdOf(tables[i])) || table.layout.HasLongColumns()) continue;
    if (c_.scans_.count(tables[i]) == 0) continue;
    // A keyset scan re-reads the columns it was not given before an update, which takes
    // a table of more than one column.
    if (table.columns.size() == 1) read[i] = {0};
    kept[i].used = true;
    for (const uint16_t column : read[i]) {
      uint8_t type = 0;
      uint16_t width = 0;
      DsColumnTypeOf(table, column, type, width);
      const auto same = std::find_if(values.begin(), values.end(), [&](const DsExpr* v) {
        return v->kind == DsExprKind::kColumnRef && v->row_source == tables[i] &&
               v->column == column && v->type == type && v->width == width;
      });
      size_t at = static_cast<size_t>(same - values.begin());
      if (same == values.end()) {
        DsExpr* ref = DsMakeNode(arena_, DsExprKind::kColumnRef, 0);
        ref->row_source = tables[i];
        ref->column = column;
        ref->type = type;
        ref->width = width;
        at = values.size();
        values.push_back(ref);
      }
      kept[i].columns.emplace_back(column, at);
    }
  }
  size_t next = values.size();
  for (KeysetKept& k : kept) {
    if (k.used) k.row_id_column = next++;
  }
  return kept;
}

// The keyset's entry for one base table: a scan that reads the table's row again by the key the
// sort kept from `first_key` on, or takes the kept row id and values while the table is unchanged.
DsKeysetTable DsBlockPlanner::KeysetEntry(DsTempTableOp* temp, DsDfo* item, size_t first_key,
                                          const KeysetKept& kept) {
  const TableDefinition& table = c_.TableOf(item);
  auto* scan = Make<DsTableScanOp>(arena_, c_.TableIdOf(item), uint8_t{0});
  scan->SetScanFlags(static_cast<uint8_t>(scan->ScanFlags() | kScanOrderRequired));
  if (item->alias != nullptr) {
    scan->SetCorrelationName(std::string(item->alias->text, item->alias->length));
  }
  DsKeysetTable entry;
  entry.scan = scan;
  for (size_t k = 0; k < table.indexes[0].key_columns.size(); ++k) {
    entry.key.push_back(temp->Column(first_key + k));
  }
  if (kept.used) {
    const auto row_id = static_cast<uint16_t>(kept.row_id_column);
    temp->KeepRowId(row_id, c_.scans_.at(item));
    entry.row_id = temp->Column(row_id);
    for (const auto& [column, at] : kept.columns) entry.kept.push_back({column, temp->Column(at)});
    // Rows given by their kept columns are read in full before an update.
    scan->SetColumnsToRead(1);
  }
  return entry;
}

DsOperator* DsBlockPlanner::PlanKeysetOrder(DsOperator* stream) {
  std::vector<DsExpr*> values;
  std::vector<DsTempKey> keys;
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    keys.push_back({static_cast<uint16_t>(values.size()), (cell->flags & kExprAscending) == 0});
    values.push_back(cell->left);
  }
  const std::vector<DsDfo*>& tables = c_.Info(block_).from_items;
  std::vector<size_t> first_key;
  for (DsDfo* t : tables) {
    first_key.push_back(values.size());
    const TableDefinition& table = c_.TableOf(t);
    for (const uint16_t key : table.indexes[0].key_columns) {
      DsExpr* ref = DsMakeNode(arena_, DsExprKind::kColumnRef, 0);
      ref->row_source = t;
      ref->column = static_cast<uint16_t>(key & kKeyColumnMask);
      DsColumnTypeOf(table, ref->column, ref->type, ref->width);
      values.push_back(ref);
    }
  }
  const size_t plain_values = values.size();
  std::vector<KeysetKept> kept = KeepKeysetRows(tables, values);
  auto columns_of = [&values, &kept] {
    std::vector<DsTempColumn> columns;
    columns.reserve(values.size() + kept.size());
    for (const DsExpr* v : values) columns.push_back({static_cast<SqlType>(v->type), v->width});
    for (const KeysetKept& k : kept) {
      if (k.used) columns.push_back({SqlType::kUnsignedInt, sizeof(uint32_t)});
    }
    return columns;
  };
  const bool keeps_rows =
      std::any_of(kept.begin(), kept.end(), [](const KeysetKept& k) { return k.used; });
  uint16_t id = DsCreateTempTable(c_.db, columns_of(), keys, false);
  // What the sort keeps must not make its rows too large where the keys alone fit.
  if (id == kNoTableId && keeps_rows && PendingErrorCode() == SqlCode::kRowTooLarge) {
    DiscardPendingError();
    values.resize(plain_values);
    kept.assign(tables.size(), KeysetKept{});
    id = DsCreateTempTable(c_.db, columns_of(), keys, false);
  }
  if (id == kNoTableId) c_.Raise(static_cast<SqlCode>(PendingErrorCode()), 0);
  auto* temp = Make<DsTempTableOp>(arena_, id, DsMaterialize::kInsertAll, stream, ListOf(values));
  std::vector<DsKeysetTable> keyset;
  std::unordered_map<const DsDfo*, DsTableScanBase*> reread;
  for (size_t i = 0; i < tables.size(); ++i) {
    keyset.push_back(KeysetEntry(temp, tables[i], first_key[i], kept[i]));
    reread[tables[i]] = keyset.back().scan;
  }
  // The select list reads the rows the keyset reads again.
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    RedirectToKeyset(cell->left, reread);
  }
  return Make<DsKeysetCursorOp>(temp, std::move(keyset));
}

}  // namespace zm
