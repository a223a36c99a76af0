#pragma once

#include "zmprov/query/expr/ds_expr.h"

namespace zm {

// Number of children a walk enters: IF and unary operators the first only (an IF handles its
// branches itself), value lists (kind 40) element and next, other lists the element, binary
// operators both.
int DsExprArity(const DsExpr* node);

// Walks an expression tree without recursion and without memory: the child pointers along the
// path to the current node are reversed and restored on the way back. The tree belongs to the
// walk until it ends; a walk that is left early must be finished.
class DsExprWalker {
 public:
  // `root` is the variable holding the root; Replace of the root updates it.
  void StartPostOrder(DsExpr** root);
  void StartPreOrder(DsExpr** root);
  // The next node (post-order: after all its children), finally null.
  DsExpr* Next();
  // Pre-order: the next node outside the current node's subtree.
  DsExpr* NextSkipping();
  // Post-order: puts `node` in the place of the current node.
  void Replace(DsExpr* node);
  // Runs the walk to its end, restoring every pointer.
  void Finish();

 private:
  DsExpr* DescendPostOrder(DsExpr* node);
  // One step up; true with `current_` set to the node to visit next, false at the end.
  bool Ascend(bool pre_order);

  DsExpr** root_ = nullptr;
  DsExpr* parent_ = nullptr;
  DsExpr* current_ = nullptr;
  bool pre_order_ = false;
  bool first_ = false;
  bool done_ = true;
};

}  // namespace zm
