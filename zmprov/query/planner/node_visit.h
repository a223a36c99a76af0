#pragma once

#include <vector>

#include "zmprov/query/expr/ds_expr.h"

namespace zm {

// How a walk over an expression tree goes on after a node.
enum class DsVisit {
  kEnter,  // into the node's children
  kSkip,   // past them
  kStop,   // the walk ends
};

// Visits every node of the tree at `root` through its four child links, each node before its
// children, without recursion (trees built from long OR chains and lists are deep). False when
// a visit stopped the walk.
template <typename Visit>
bool DsVisitNodes(DsExpr* root, Visit&& visit) {
  std::vector<DsExpr*> stack{root};
  while (!stack.empty()) {
    DsExpr* n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    const DsVisit next = visit(n);
    if (next == DsVisit::kStop) return false;
    if (next == DsVisit::kSkip) continue;
    stack.push_back(n->else_expr);
    stack.push_back(n->then_expr);
    stack.push_back(n->right);
    stack.push_back(n->left);
  }
  return true;
}

}  // namespace zm
