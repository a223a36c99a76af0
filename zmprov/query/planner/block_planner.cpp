/*
 * Builds the operators of one block from the bottom up: a stream from a union or the FROM tree,
 * then grouping, DISTINCT, sort and row limit as the block needs, with the select list in a root
 * on top. Index orders are wished for before PlanFrom, and the number kept decides afterwards
 * whether the sort can go. Steps that materialize rows use TempTable to store values and ReadFrom
 * to point a list at the stored columns.
 */
#include "zmprov/query/planner/block_planner.h"

#include "zmprov/engine/catalog/table_ids.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/optimizer/join_order.h"
#include "zmprov/query/planner/join_cost.h"
#include "zmprov/query/planner/plan_programs.h"

namespace zm {

bool DsBlockPlanner::IsAggregateCall(const DsExpr* node) {
  return node->kind == DsExprKind::kBinary &&
         (node->code == DsOp::kCall || node->code == DsOp::kCallDistinct) &&
         node->left != nullptr && node->left->kind == DsExprKind::kFuncAgg;
}

bool DsBlockPlanner::IsSubqueryNode(const DsExpr* node) {
  // A kSubQueryRef counts only when it is atomic.
  return node->kind == DsExprKind::kSubQ ||
         (node->kind == DsExprKind::kSubQueryRef && node->atomic);
}

DsRootOp* DsBlockPlanner::Plan(bool sub_query) {
  DsOperator* stream = nullptr;
  if (block_->query_expression) {
    std::vector<DsSlot*> columns;
    stream = PlanUnion(block_->input, columns);
    const std::vector<DsExpr*>& items = c_.Info(block_).union_columns;
    for (size_t i = 0; i < items.size(); ++i) items[i]->slot = columns[i];
  } else {
    if (c_.options.optimize_join_order && !c_.statement.force_order) {
      DsPlannerCostModel model(c_);
      DsOptimizeJoinOrder(arena_, &block_->input, model);
    }
    WishIndexOrder();
    WishGroupOrder();
    WishDistinctOrder();
    stream = PlanFrom();
    // Without the test for empty, a block with no wishes would count as ordered (0 of 0 kept) and
    // lose its ORDER BY.
    order_kept_ = !wishes_.empty() && wishes_kept_ == wishes_.size();
    // Clearing order_by makes the sort step below pass over this block. An order wished for GROUP
    // BY or DISTINCT leaves it set.
    if (order_kept_ && !group_wish_ && !distinct_wish_) block_->order_by = nullptr;
    if (Grouped()) stream = PlanGrouping(stream);
    if (block_->distinct) stream = PlanDistinct(stream);
  }
  if (block_->order_by != nullptr) stream = PlanOrder(stream);
  if (block_->has_row_limit) {
    const uint32_t first = block_->first_row == 0 ? 1 : block_->first_row;
    stream = Make<DsRowLimitOp>(stream, first, block_->row_count);
  }
  DsExprListProgram* select = c_.expr.CompileList(block_->select_list);
  return Make<DsRootOp>(stream, select, sub_query);
}

bool DsBlockPlanner::Grouped() const {
  // HAVING or an aggregate groups the block even without GROUP BY, as in a plain SELECT COUNT(*).
  return block_->group_by != nullptr || block_->having != nullptr || c_.Info(block_).has_aggregate;
}

bool DsBlockPlanner::OwnItem(const DsDfo* item) const {
  const auto it = c_.owner_of_item_.find(item);
  return it != c_.owner_of_item_.end() && it->second == block_;
}

// Copies position, type and width only; the caller sets the slot, as ReadFrom does.
DsExpr* DsBlockPlanner::NewRef(const DsExpr* like) {
  DsExpr* ref = DsMakeNode(arena_, DsExprKind::kRsValue, like->position);
  ref->type = like->type;
  ref->width = like->width;
  return ref;
}

DsExprListProgram* DsBlockPlanner::ListOf(const std::vector<DsExpr*>& items) {
  return DsListOf(c_, items);
}

DsPredicateProgram* DsBlockPlanner::Predicate(const std::vector<DsExpr*>& parts) {
  return DsPredicateOf(c_, parts);
}

// Column i of the table holds values[i], with its type and width, so a later ReadFrom must count
// columns in the same order.
DsTempTableOp* DsBlockPlanner::TempTable(DsOperator* input, const std::vector<DsExpr*>& values,
                                         const std::vector<DsTempKey>& keys, bool unique,
                                         DsMaterialize routine) {
  std::vector<DsTempColumn> columns;
  for (const DsExpr* v : values) {
    DsTempColumn col;
    col.type = static_cast<SqlType>(v->type);
    col.width = v->width;
    columns.push_back(col);
  }
  const uint16_t id = DsCreateTempTable(c_.db, columns, keys, unique);
  if (id == kNoTableId) c_.Raise(static_cast<SqlCode>(PendingErrorCode()), 0);
  c_.materialized_ = true;
  return Make<DsTempTableOp>(arena_, id, routine, input, ListOf(values));
}

// Puts references to the temporary table's columns (from `first` on) in place of the list's
// expressions.
void DsBlockPlanner::ReadFrom(DsExpr* list, DsTempTableOp* temp, size_t first) {
  size_t i = first;
  for (DsExpr* cell = list; cell != nullptr; cell = cell->right, ++i) {
    // The new reference takes its type from the old expression, so it is made before the cell is
    // overwritten. With first = 2, a list of three cells reads columns 2, 3 and 4.
    DsExpr* ref = NewRef(cell->left);
    ref->slot = temp->Column(i);
    cell->left = ref;
  }
}

DsRootOp* DsCompiler::PlanBlock(DsDfo* block, bool sub_query) {
  // Planning changes the block itself, for example its order_by, so a second call must get the
  // stored root; its sub_query argument then has no effect.
  const auto it = roots_.find(block);
  if (it != roots_.end()) return it->second;
  DsBlockPlanner planner(*this, block);
  DsRootOp* root = planner.Plan(sub_query);
  roots_[block] = root;
  return root;
}

}  // namespace zm
