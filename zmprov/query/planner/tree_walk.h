#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zmprov/query/planner/node_visit.h"
#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm {

// The expression lists of a plan-time operator, each given by its place in the operator.
inline std::array<DsExpr**, 6> DsOperatorLists(DsDfo* op) {
  return {&op->predicate, &op->select_list, &op->group_by,
          &op->having,    &op->order_by,    &op->value_list};
}

// Pushes the operators below `op`: its inputs, then a union's branches.
inline void DsPushOperatorInputs(const DsDfo* op, std::vector<DsDfo*>& ops) {
  ops.push_back(op->input);
  ops.push_back(op->inner);
  for (uint16_t i = 0; op->kind == DsDfoKind::kUnionAll && i < op->branch_count; ++i) {
    ops.push_back(op->branches[i]);
  }
}

// Calls visit for every operator of the tree at `tree`, each before those below it.
template <typename Visit>
void DsForEachOperator(DsDfo* tree, Visit&& visit) {
  std::vector<DsDfo*> ops{tree};
  while (!ops.empty()) {
    DsDfo* op = ops.back();
    ops.pop_back();
    if (op == nullptr) continue;
    visit(op);
    DsPushOperatorInputs(op, ops);
  }
}

// Visits the expression tree at `root` and every expression of the operator tree at `tree`,
// each node before its children, without recursion. For a node that the walk enters,
// `sub_block` names the operator tree of a sub-query to walk as well (or gives nullptr). The
// expressions met so far are finished before the next operator is taken. False when a visit
// stopped the walk.
template <typename Visit, typename SubBlock>
bool DsVisitTreeNodes(DsExpr* root, DsDfo* tree, Visit&& visit, SubBlock&& sub_block) {
  std::vector<DsExpr*> exprs{root};
  std::vector<DsDfo*> ops{tree};
  while (!exprs.empty() || !ops.empty()) {
    if (exprs.empty()) {
      DsDfo* op = ops.back();
      ops.pop_back();
      if (op == nullptr) continue;
      for (DsExpr** list : DsOperatorLists(op)) exprs.push_back(*list);
      DsPushOperatorInputs(op, ops);
      continue;
    }
    DsExpr* n = exprs.back();
    exprs.pop_back();
    if (n == nullptr) continue;
    const DsVisit next = visit(n);
    if (next == DsVisit::kStop) return false;
    if (next == DsVisit::kSkip) continue;
    if (DsDfo* block = sub_block(n); block != nullptr) ops.push_back(block);
    exprs.push_back(n->left);
    exprs.push_back(n->right);
    exprs.push_back(n->then_expr);
    exprs.push_back(n->else_expr);
  }
  return true;
}

}  // namespace zm
