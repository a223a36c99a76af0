#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/planner/block_planner.h"
#include "zmprov/query/planner/tree_walk.h"

namespace zm {

// Replaces, in the tree at `root`, every part equal to a group key by a reference to the key
// and every aggregate of this block by a reference to its entry; a column of the block left
// outside both is not grouped (-149).
void DsBlockPlanner::RewriteGrouped(DsExpr** root) {
  std::vector<DsExpr**> stack{root};
  while (!stack.empty()) {
    DsExpr** slot = stack.back();
    stack.pop_back();
    DsExpr* node = *slot;
    if (node == nullptr) continue;
    bool replaced = false;
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (DsExprEqual(node, keys_[i])) {
        *slot = NewRef(node);
        key_refs_.push_back({*slot, i});
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    if (IsAggregateCall(node) && node->left->block == block_) {
      size_t j = 0;
      while (j < aggregates_.size() && !DsExprEqual(aggregates_[j], node)) ++j;
      if (j == aggregates_.size()) aggregates_.push_back(node);
      *slot = NewRef(node);
      aggregate_refs_.push_back({*slot, j});
      continue;
    }
    if (IsSubqueryNode(node)) {
      if (ReadsBlock(node->block)) RewriteGroupedSubquery(node);
      continue;
    }
    if ((node->kind == DsExprKind::kColumnRef && OwnItem(node->row_source)) ||
        (node->kind == DsExprKind::kSubQueryRef && OwnItem(node->block))) {
      c_.Raise(SqlCode::kColumnNotGrouped, node->position);
    }
    DsExpr** children[4];
    const int n = DsExprChildSlots(node, children);
    for (int k = n; k-- > 0;) stack.push_back(children[k]);
  }
}

// A sub-query that reads the grouped block sees the group: within its expressions, parts
// equal to a group key read the key and the block's aggregates read their results. A column
// of the block left over is not grouped (-149), as it would be read where the last input row
// left the block's tables. A sub-query already planned for ungrouped rows keeps that plan.
void DsBlockPlanner::RewriteGroupedSubquery(DsExpr* node) {
  if (c_.roots_.count(node->block) != 0) c_.Raise(SqlCode::kColumnNotGrouped, node->position);
  DsForEachOperator(node->block, [this](DsDfo* op) {
    for (DsExpr** list : DsOperatorLists(op)) RewriteGrouped(list);
  });
  if (ReadsBlock(node->block)) c_.Raise(SqlCode::kColumnNotGrouped, node->position);
}

// Whether any expression of the operator tree (sub-queries inside it included) reads a row
// source of this block: a column of one of its tables or of one of its derived tables.
bool DsBlockPlanner::ReadsBlock(DsDfo* tree) {
  const bool clear = DsVisitTreeNodes(
      nullptr, tree,
      [this](const DsExpr* n) {
        const bool own = (n->kind == DsExprKind::kColumnRef && OwnItem(n->row_source)) ||
                         (n->kind == DsExprKind::kSubQueryRef && OwnItem(n->block));
        return own ? DsVisit::kStop : DsVisit::kEnter;
      },
      [this](const DsExpr* n) -> DsDfo* {
        const bool sub = n->kind == DsExprKind::kSubQ || n->kind == DsExprKind::kSubQueryRef;
        return sub && n->block != nullptr && !OwnItem(n->block) ? n->block : nullptr;
      });
  return !clear;
}

}  // namespace zm
