#include <algorithm>
#include <limits>
#include <memory>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/planner/block_planner.h"

namespace zm {
namespace {

constexpr uint8_t kCountAggregate = 0;
// An aggregate argument that is not stored in the collect table but read as it stands.
constexpr size_t kNoArgumentColumn = std::numeric_limits<size_t>::max();

// COUNT(*) of a table without reading its rows into the plan: a walk of its primary index.
class IndexRowCounter final : public DsTableRowCounter {
 public:
  bool CountRows(uint16_t table, uint32_t& count) override {
    DatabaseObject* db = engine_context.database;
    TableDefinition* t = db != nullptr ? db->Table(table) : nullptr;
    if (t == nullptr) return false;
    RowBuffer row(t->layout);
    TableCursor cursor;
    count = 0;
    if (!cursor.Open(nullptr, table, 0, CursorDirection::kForward, &row)) return false;
    constexpr size_t kKeyOnly = 1;
    while (cursor.Step(CursorDirection::kForward, kKeyOnly)) ++count;
    cursor.Close();
    return !ErrorPending();
  }
};

}  // namespace

bool DsBlockPlanner::CountStarShortcut() const {
  if (c_.statement.kind != SqlStatementKind::kQuery) return false;
  if (block_->group_by != nullptr || block_->having != nullptr) return false;
  if (aggregates_.size() != 1 || DsListLength(block_->select_list) != 1) return false;
  const DsExpr* agg = aggregates_[0];
  if (agg->left->aggregate_kind != kCountAggregate || agg->code != DsOp::kCall) return false;
  if ((agg->flags & kExprStar) == 0 && agg->right != nullptr) return false;
  if (block_->select_list->left->kind != DsExprKind::kRsValue) return false;
  const DsDfo* input = block_->input;
  if (input == nullptr || input->kind != DsDfoKind::kTableScan) return false;
  return !c_.TableOf(input).IsSystem();
}

DsOperator* DsBlockPlanner::PlanGrouping(DsOperator* stream) {
  for (DsExpr* cell = block_->group_by; cell != nullptr; cell = cell->right) {
    keys_.push_back(cell->left);
  }
  for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
    RewriteGrouped(&cell->left);
  }
  RewriteGrouped(&block_->having);
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    RewriteGrouped(&cell->left);
  }
  const bool streams = !keys_.empty() && group_wish_ && order_kept_;
  if (c_.Info(block_).distinct_aggregate && !streams) {
    stream = PlanDistinctAggregate(stream);
  } else if (streams) {
    // The input arrives in group order: one pass, no table.
    DsExprListProgram* list = ListOf(aggregates_);
    auto* group = Make<DsGroupByOp>(arena_, stream, list, ListOf(keys_), nullptr);
    for (const Ref& r : key_refs_) r.node->slot = group->SavedKey(r.index);
    for (const Ref& r : aggregate_refs_) r.node->slot = list->items[r.index]->result;
    stream = group;
    c_.materialized_ = true;
  } else if (!keys_.empty()) {
    stream = PlanGroupTable(stream);
  } else if (CountStarShortcut()) {
    DsSlot* count = DsNewSlot(arena_, SqlType::kInteger, DefaultTypeWidth(SqlType::kInteger));
    for (const Ref& r : aggregate_refs_) r.node->slot = count;
    if (!c_.out.counter_) c_.out.counter_ = std::make_unique<IndexRowCounter>();
    stream = Make<DsCountStarOp>(c_.TableIdOf(block_->input), count, c_.out.counter_.get());
    c_.materialized_ = true;
  } else {
    DsExprListProgram* list = ListOf(aggregates_);
    for (const Ref& r : aggregate_refs_) r.node->slot = list->items[r.index]->result;
    stream = Make<DsGroupSingleOp>(stream, list, nullptr);
    c_.materialized_ = true;
  }
  if (block_->having != nullptr) {
    stream = Make<DsFilterOp>(c_.expr.CompilePredicate(block_->having), stream);
  }
  return stream;
}

// GROUP BY through a table of one row per group, keyed by the ORDER BY items first when they
// are all group keys, so that the groups come out sorted.
DsOperator* DsBlockPlanner::PlanGroupTable(DsOperator* stream) {
  std::vector<DsExpr*> values = keys_;
  std::vector<DsTempKey> temp_keys = GroupOrderKeys();
  if (!temp_keys.empty()) block_->order_by = nullptr;
  for (size_t i = 0; i < keys_.size(); ++i) {
    const bool keyed = std::any_of(temp_keys.begin(), temp_keys.end(),
                                   [&](const DsTempKey& k) { return k.column == i; });
    if (!keyed) temp_keys.push_back({static_cast<uint16_t>(i), false});
  }
  values.insert(values.end(), aggregates_.begin(), aggregates_.end());
  DsTempTableOp* temp = TempTable(stream, values, temp_keys, true, DsMaterialize::kGroupUpdate);
  for (const Ref& r : key_refs_) r.node->slot = temp->Column(r.index);
  for (const Ref& r : aggregate_refs_) r.node->slot = temp->Column(keys_.size() + r.index);
  return temp;
}

// When every ORDER BY item is a group key (and no DISTINCT reorders the groups), the group
// table keyed by those items first, in their directions, delivers the groups sorted. Empty
// when that does not apply.
std::vector<DsTempKey> DsBlockPlanner::GroupOrderKeys() const {
  std::vector<DsTempKey> keys;
  if (block_->order_by == nullptr || block_->distinct) return keys;
  for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
    const auto ref = std::find_if(key_refs_.begin(), key_refs_.end(),
                                  [&](const Ref& r) { return r.node == cell->left; });
    if (ref == key_refs_.end()) return {};
    const auto column = static_cast<uint16_t>(ref->index);
    const bool descending = (cell->flags & kExprAscending) == 0;
    const auto same = std::find_if(keys.begin(), keys.end(),
                                   [&](const DsTempKey& k) { return k.column == column; });
    if (same == keys.end()) {
      keys.push_back({column, descending});
    } else if (same->descending != descending) {
      return {};
    }
  }
  return keys;
}

// The one argument of the block's DISTINCT aggregates: the rows are made distinct by the value
// below the conversions that keep values apart, and each aggregate converts it as it must. A
// second argument is an error. `only_distinct` tells whether every aggregate takes DISTINCT.
DsExpr* DsBlockPlanner::DistinctArgument(bool& only_distinct) const {
  DsExpr* argument = nullptr;
  only_distinct = true;
  for (DsExpr* agg : aggregates_) {
    if (agg->code != DsOp::kCallDistinct) {
      only_distinct = false;
      continue;
    }
    DsExpr* first = agg->right != nullptr ? DsThroughExactConversions(agg->right->left) : nullptr;
    if (first == nullptr) c_.Raise(SqlCode::kSecondDistinctAggregate, agg->position);
    if (argument == nullptr) {
      argument = first;
    } else if (!DsExprEqual(argument, first)) {
      c_.Raise(SqlCode::kSecondDistinctAggregate, agg->position);
    }
  }
  return argument;
}

// A block whose aggregates take DISTINCT: the rows are collected first, in (group keys,
// argument) order, and the aggregates run over them as a stream. All DISTINCT aggregates of
// the block must be over one argument. When they are the only aggregates, each distinct pair is
// kept once; otherwise every row is kept, with the other aggregates' arguments beside it, and a
// DISTINCT aggregate passes over a value equal to the one before it in its group.
DsOperator* DsBlockPlanner::PlanDistinctAggregate(DsOperator* stream) {
  bool only_distinct = true;
  DsExpr* argument = DistinctArgument(only_distinct);
  std::vector<DsExpr*> values = keys_;
  values.push_back(argument);
  std::vector<DsTempKey> sort_keys;
  for (size_t i = 0; i < values.size(); ++i) {
    sort_keys.push_back({static_cast<uint16_t>(i), false});
  }
  // Where each aggregate's arguments are stored: the DISTINCT argument in its key column, any
  // other argument in a column of its own.
  std::vector<std::vector<size_t>> argument_columns(aggregates_.size());
  for (size_t a = 0; a < aggregates_.size(); ++a) {
    DsExpr* agg = aggregates_[a];
    bool first = true;
    for (DsExpr* cell = agg->right; cell != nullptr; cell = cell->right, first = false) {
      if (agg->code == DsOp::kCallDistinct && first) {
        argument_columns[a].push_back(keys_.size());
        continue;
      }
      if (only_distinct) {
        argument_columns[a].push_back(kNoArgumentColumn);
        continue;
      }
      argument_columns[a].push_back(values.size());
      values.push_back(cell->left);
    }
  }
  DsTempTableOp* collect =
      TempTable(stream, values, sort_keys, only_distinct,
                only_distinct ? DsMaterialize::kInsertDistinct : DsMaterialize::kInsertAll);
  std::vector<DsExpr*> aggregates;
  for (size_t a = 0; a < aggregates_.size(); ++a) {
    DsExpr* copy = DsCopyExpr(arena_, aggregates_[a]);
    size_t n = 0;
    for (DsExpr* cell = copy->right; cell != nullptr; cell = cell->right, ++n) {
      const size_t column = argument_columns[a][n];
      if (column == kNoArgumentColumn) continue;
      DsExpr* read = NewRef(values[column]);
      read->slot = collect->Column(column);
      DsExpr** at = &cell->left;
      if (copy->code == DsOp::kCallDistinct && n == 0) {
        while (*at != DsThroughExactConversions(*at)) at = &(*at)->left;
      }
      *at = read;
    }
    aggregates.push_back(copy);
  }
  DsExprListProgram* list = ListOf(aggregates);
  if (keys_.empty()) {
    for (const Ref& r : aggregate_refs_) r.node->slot = list->items[r.index]->result;
    return Make<DsGroupSingleOp>(collect, list, nullptr);
  }
  std::vector<DsExpr*> key_reads;
  for (size_t i = 0; i < keys_.size(); ++i) {
    DsExpr* k = NewRef(keys_[i]);
    k->slot = collect->Column(i);
    key_reads.push_back(k);
  }
  auto* group = Make<DsGroupByOp>(arena_, collect, list, ListOf(key_reads), nullptr);
  for (const Ref& r : key_refs_) r.node->slot = group->SavedKey(r.index);
  for (const Ref& r : aggregate_refs_) r.node->slot = list->items[r.index]->result;
  return group;
}

}  // namespace zm
