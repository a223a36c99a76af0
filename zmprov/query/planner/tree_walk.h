#pragma once

#include <array>
#include <vector>

#include "zmprov/query/planner/node_visit.h"
#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm {

// Calls visit for every operator of the tree at `tree`: its inputs, inner sides and union
// branches, without recursion.
template <typename Visit>
void DsForEachOperator(DsDfo* tree, Visit&& visit) {
  std::vector<DsDfo*> ops{tree};
  while (!ops.empty()) {
    DsDfo* op = ops.back();
    ops.pop_back();
    if (op == nullptr) continue;
    visit(op);
    ops.push_back(op->input);
    ops.push_back(op->inner);
    for (uint16_t i = 0; op->kind == DsDfoKind::kUnionAll && i < op->branch_count; ++i) {
      ops.push_back(op->branches[i]);
    }
  }
}

// The expression lists an operator holds.
inline std::array<DsExpr**, 6> DsOperatorLists(DsDfo* op) {
  return {&op->predicate, &op->select_list, &op->group_by,
          &op->having,    &op->order_by,    &op->value_list};
}

// Visits every node of the expression at `root` and of every expression of the operator tree
// at `tree`, each node before its children. `sub_block` names, for a node that the visit
// entered, an operator tree whose expressions are walked as well (a sub-query), or null. False
// when a visit stopped the walk.
template <typename Visit, typename SubBlock>
bool DsVisitTreeNodes(DsExpr* root, DsDfo* tree, Visit&& visit, SubBlock&& sub_block) {
  std::vector<DsExpr*> walk{root};
  std::vector<DsDfo*> ops{tree};
  while (!walk.empty() || !ops.empty()) {
    if (walk.empty()) {
      DsDfo* op = ops.back();
      ops.pop_back();
      if (op == nullptr) continue;
      for (DsExpr** list : DsOperatorLists(op)) walk.push_back(*list);
      ops.push_back(op->input);
      ops.push_back(op->inner);
      for (uint16_t i = 0; op->kind == DsDfoKind::kUnionAll && i < op->branch_count; ++i) {
        ops.push_back(op->branches[i]);
      }
      continue;
    }
    DsExpr* n = walk.back();
    walk.pop_back();
    if (n == nullptr) continue;
    const DsVisit next = visit(n);
    if (next == DsVisit::kStop) return false;
    if (next == DsVisit::kSkip) continue;
    DsDfo* sub = sub_block(n);
    if (sub != nullptr) ops.push_back(sub);
    walk.push_back(n->else_expr);
    walk.push_back(n->then_expr);
    walk.push_back(n->right);
    walk.push_back(n->left);
  }
  return true;
}

}  // namespace zm
