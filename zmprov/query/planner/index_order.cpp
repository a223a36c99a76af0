#include <algorithm>
#include <utility>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/planner/block_planner.h"

namespace zm {

// The block's first table, the outermost of the nested loops, whose order every join keeps:
// null when the FROM tree does not start with a scan of a user table.
DsDfo* DsBlockPlanner::FirstTable() const {
  DsDfo* first = block_->input;
  while (first != nullptr &&
         (first->kind == DsDfoKind::kFilter || first->kind == DsDfoKind::kJoin ||
          first->kind == DsDfoKind::kLeftJoin)) {
    first = first->input;
  }
  if (first == nullptr || first->kind != DsDfoKind::kTableScan) return nullptr;
  if (c_.TableOf(first).IsSystem()) return nullptr;
  return first;
}

// The block's scans in the order the nested loops read them (outer first), when its FROM
// tree holds only table scans, inner joins and filters; empty otherwise.
std::vector<DsDfo*> DsBlockPlanner::InnerJoinScans() const {
  std::vector<DsDfo*> scans;
  std::vector<DsDfo*> stack{block_->input};
  while (!stack.empty()) {
    DsDfo* op = stack.back();
    stack.pop_back();
    if (op == nullptr) return {};
    switch (op->kind) {
      case DsDfoKind::kTableScan:
        if (c_.TableOf(op).IsSystem()) return {};
        scans.push_back(op);
        break;
      case DsDfoKind::kFilter:
        stack.push_back(op->input);
        break;
      case DsDfoKind::kJoin:
        stack.push_back(op->inner);
        stack.push_back(op->input);
        break;
      default:
        return {};
    }
  }
  return scans;
}

// Whether the columns hold a unique key of the table whose columns are all NOT NULL: then no
// two rows agree on them.
bool DsBlockPlanner::HoldUniqueKey(const DsDfo* scan, const std::vector<uint16_t>& columns) const {
  const TableDefinition& table = c_.TableOf(scan);
  for (size_t i = 0; i < table.indexes.size(); ++i) {
    const IndexDefinition& index = table.indexes[i];
    if ((i != 0 && !index.IsUnique()) || index.IsForeignKey() || index.key_columns.empty()) {
      continue;
    }
    const bool held =
        std::all_of(index.key_columns.begin(), index.key_columns.end(), [&](uint16_t key) {
          const auto column = static_cast<uint16_t>(key & kKeyColumnMask);
          return std::find(columns.begin(), columns.end(), column) != columns.end() &&
                 column < table.columns.size() && !table.columns[column].Nullable();
        });
    if (held) return true;
  }
  return false;
}

// The first index of the scan's table whose leading key columns are exactly `columns`, in any
// order, followed by `next` when given; the table's index count when there is none.
size_t DsBlockPlanner::IndexStartingWith(const DsDfo* scan, const std::vector<uint16_t>& columns,
                                         std::optional<uint16_t> next) const {
  const TableDefinition& table = c_.TableOf(scan);
  const size_t length = columns.size() + (next.has_value() ? 1 : 0);
  for (size_t i = 0; i < table.indexes.size(); ++i) {
    const std::vector<uint16_t>& keys = table.indexes[i].key_columns;
    if (keys.size() < length) continue;
    bool fits = true;
    for (size_t k = 0; k < columns.size() && fits; ++k) {
      const auto column = static_cast<uint16_t>(keys[k] & kKeyColumnMask);
      fits = std::find(columns.begin(), columns.end(), column) != columns.end();
    }
    if (fits && next.has_value()) fits = (keys[columns.size()] & kKeyColumnMask) == *next;
    if (fits) return i;
  }
  return table.indexes.size();
}

// Rows equal on the key columns arrive together when the scans, in nested-loop order, each
// walk an index that starts with their share of the columns, and every scan before the last
// one with a share holds a NOT NULL unique key in its share (so that its rows never repeat a
// share). A share that lies on the block's first table alone may sit over any FROM tree.
// Records the wishes and answers whether they were found.
bool DsBlockPlanner::WishKeyOrder(const std::vector<const DsExpr*>& keys) {
  constexpr size_t kMaxStreamedKeys = 10;
  std::vector<std::pair<const DsDfo*, uint16_t>> remaining;
  for (const DsExpr* e : keys) {
    if (e->kind != DsExprKind::kColumnRef || e->row_source == nullptr) return false;
    const auto type = static_cast<SqlType>(e->type);
    if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) return false;
    const std::pair<const DsDfo*, uint16_t> key{e->row_source, e->column};
    if (std::find(remaining.begin(), remaining.end(), key) == remaining.end()) {
      remaining.push_back(key);
    }
  }
  if (remaining.empty() || remaining.size() > kMaxStreamedKeys) return false;
  DsDfo* first = FirstTable();
  if (first == nullptr) return false;
  const bool first_only = std::all_of(remaining.begin(), remaining.end(),
                                      [&](const auto& k) { return k.first == first; });
  const std::vector<DsDfo*> scans = first_only ? std::vector<DsDfo*>{first} : InnerJoinScans();
  std::vector<std::pair<const DsDfo*, DsOrderWish>> wishes;
  for (const DsDfo* scan : scans) {
    if (remaining.empty()) break;
    std::vector<uint16_t> share;
    for (auto it = remaining.begin(); it != remaining.end();) {
      if (it->first == scan) {
        share.push_back(it->second);
        it = remaining.erase(it);
      } else {
        ++it;
      }
    }
    if (share.empty()) return false;
    const size_t index = IndexStartingWith(scan, share);
    if (index >= c_.TableOf(scan).indexes.size()) return false;
    if (!remaining.empty() && !HoldUniqueKey(scan, share)) return false;
    wishes.push_back({scan, {index, false}});
  }
  if (!remaining.empty()) return false;
  for (const auto& [scan, wish] : wishes) wishes_[scan] = wish;
  return true;
}

// GROUP BY streams when its keys arrive together (WishKeyOrder). The argument of the block's
// DISTINCT aggregates counts as one key more: on the first table, an index that starts with
// the group columns and goes on with the argument's column brings each group's equal
// arguments together too, so that the aggregates pass over repeats without a collect table.
void DsBlockPlanner::WishGroupOrder() {
  if (c_.options.plain_scans || block_->group_by == nullptr) return;
  std::vector<const DsExpr*> keys;
  for (DsExpr* cell = block_->group_by; cell != nullptr; cell = cell->right) {
    keys.push_back(cell->left);
  }
  if (!c_.Info(block_).distinct_aggregate) {
    group_wish_ = WishKeyOrder(keys);
    return;
  }
  DsExpr* noted = c_.Info(block_).distinct_argument;
  const DsExpr* argument = noted != nullptr ? DsThroughExactConversions(noted) : nullptr;
  DsDfo* first = FirstTable();
  if (argument == nullptr || first == nullptr || argument->kind != DsExprKind::kColumnRef ||
      argument->row_source != first) {
    return;
  }
  std::vector<uint16_t> columns;
  for (const DsExpr* e : keys) {
    if (e->kind != DsExprKind::kColumnRef || e->row_source != first) return;
    if (std::find(columns.begin(), columns.end(), e->column) == columns.end()) {
      columns.push_back(e->column);
    }
  }
  const bool among = std::find(columns.begin(), columns.end(), argument->column) != columns.end();
  const size_t index = among ? IndexStartingWith(first, columns)
                             : IndexStartingWith(first, columns, argument->column);
  if (index >= c_.TableOf(first).indexes.size()) return;
  wishes_[first] = {index, false};
  group_wish_ = true;
}

// DISTINCT over columns of the block's tables: rows that are already distinct need no work
// (each table's selected columns hold a NOT NULL unique key), and otherwise the rows arrive
// with equal ones together (WishKeyOrder), so that each run of them streams out as one row.
// Every ORDER BY item must then be a select item, as other values would be read from a row
// past the run.
void DsBlockPlanner::WishDistinctOrder() {
  if (c_.options.plain_scans || !block_->distinct || Grouped()) return;
  std::vector<const DsExpr*> keys;
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    keys.push_back(cell->left);
  }
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    bool listed = false;
    for (DsExpr* item = block_->select_list; item != nullptr && !listed; item = item->right) {
      listed = DsExprEqual(cell->left, item->left);
    }
    if (!listed) return;
  }
  if (RowsAlreadyDistinct(keys)) {
    distinct_done_ = true;
    return;
  }
  distinct_wish_ = WishKeyOrder(keys);
}

bool DsBlockPlanner::RowsAlreadyDistinct(const std::vector<const DsExpr*>& keys) const {
  const std::vector<DsDfo*> scans = InnerJoinScans();
  if (scans.empty() || scans.size() != c_.Info(block_).from_items.size()) return false;
  for (const DsDfo* scan : scans) {
    std::vector<uint16_t> columns;
    for (const DsExpr* e : keys) {
      if (e->kind != DsExprKind::kColumnRef) return false;
      const auto type = static_cast<SqlType>(e->type);
      if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) return false;
      if (e->row_source == scan) columns.push_back(e->column);
    }
    if (!HoldUniqueKey(scan, columns)) return false;
  }
  return true;
}

// The first index of the scan's table whose leading key columns are the items' columns in
// order, each in its own direction (forward) or each against it (backward); the table's index
// count when there is none. `backward` is kept when `fixed`, else set.
size_t DsBlockPlanner::IndexInOrder(const DsDfo* scan, std::span<const OrderItem> items, bool fixed,
                                    bool& backward) const {
  const TableDefinition& table = c_.TableOf(scan);
  for (size_t i = 0; i < table.indexes.size(); ++i) {
    const std::vector<uint16_t>& keys = table.indexes[i].key_columns;
    if (keys.size() < items.size()) continue;
    bool along = true;
    bool against = true;
    for (size_t k = 0; k < items.size(); ++k) {
      const bool key_descending = (keys[k] & kKeyDescendingBit) != 0;
      if ((keys[k] & kKeyColumnMask) != items[k].column) {
        along = against = false;
        break;
      }
      if (key_descending == items[k].descending) {
        against = false;
      } else {
        along = false;
      }
    }
    if (fixed ? (backward ? against : along) : (along || against)) {
      if (!fixed) backward = !along;
      return i;
    }
  }
  return table.indexes.size();
}

// ORDER BY from indexes: over the first table's columns alone, whatever the FROM tree; over the
// columns of several tables joined by inner joins, when the items run through the scans in
// nested-loop order, each scan's run is the start of one of its indexes (all walked the same
// way), and each scan's run before the last holds a NOT NULL unique key, so that its rows never
// tie and the later scans order the rows of each.
void DsBlockPlanner::WishIndexOrder() {
  if (c_.options.plain_scans || Grouped() || block_->distinct || block_->order_by == nullptr) {
    return;
  }
  DsDfo* first = FirstTable();
  if (first == nullptr) return;
  std::vector<OrderItem> items;
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    const DsExpr* e = cell->left;
    if (e->kind != DsExprKind::kColumnRef || e->row_source == nullptr) return;
    items.push_back({e->row_source, e->column, (cell->flags & kExprAscending) == 0});
  }
  const bool first_only =
      std::all_of(items.begin(), items.end(), [&](const OrderItem& i) { return i.scan == first; });
  const std::vector<DsDfo*> scans = first_only ? std::vector<DsDfo*>{first} : InnerJoinScans();
  std::vector<std::pair<const DsDfo*, DsOrderWish>> wishes;
  bool backward = false;
  size_t at = 0;
  for (const DsDfo* scan : scans) {
    if (at == items.size()) break;
    size_t end = at;
    while (end < items.size() && items[end].scan == scan) ++end;
    if (end == at) return;
    const std::span<const OrderItem> run(items.data() + at, end - at);
    const size_t index = IndexInOrder(scan, run, !wishes.empty(), backward);
    if (index >= c_.TableOf(scan).indexes.size()) return;
    if (end < items.size()) {
      std::vector<uint16_t> columns;
      for (const OrderItem& i : run) columns.push_back(i.column);
      if (!HoldUniqueKey(scan, columns)) return;
    }
    wishes.push_back({scan, {index, backward}});
    at = end;
  }
  if (at < items.size()) return;
  for (const auto& [scan, wish] : wishes) wishes_[scan] = wish;
}

}  // namespace zm
