/*
 * Steps through an expression tree in constant extra space by turning the child pointers on the
 * current path into links back to the parent. Descending reverses a pointer, and Ascend restores
 * it while moving to a right sibling or up to the parent. Until a walk ends, nodes on that path
 * hold parent links in place of children, so their subtrees cannot be read normally.
 */
#include "zmprov/query/expr/expr_walker.h"

namespace zm {

int DsExprArity(const DsExpr* node) {
  switch (node->kind) {
    case DsExprKind::kIf:
    case DsExprKind::kUnary:
      return 1;
    case DsExprKind::kList:
      return node->code == DsOp::kValueList ? 2 : 1;
    case DsExprKind::kBinary:
      return 2;
    default:
      return 0;
  }
}

namespace {
void ClearMark(DsExpr* node) { node->flags &= static_cast<uint8_t>(~kExprWalkMark); }
}  // namespace

void DsExprWalker::StartPostOrder(DsExpr** root) {
  root_ = root;
  parent_ = nullptr;
  current_ = nullptr;
  pre_order_ = false;
  first_ = true;
  done_ = *root == nullptr;
}

void DsExprWalker::StartPreOrder(DsExpr** root) {
  StartPostOrder(root);
  pre_order_ = true;
}

// Goes to the first node due in post-order; with a null left child, a two-child node is entered
// through its right.
DsExpr* DsExprWalker::DescendPostOrder(DsExpr* node) {
  for (;;) {
    const int arity = DsExprArity(node);
    if (arity == 0) return node;
    DsExpr* child = node->left;
    if (child != nullptr) {
      node->left = parent_;
    } else if (arity == 2 && node->right != nullptr) {
      child = node->right;
      node->right = parent_;
      node->flags |= kExprWalkMark;
    } else {
      return node;
    }
    parent_ = node;
    node = child;
  }
}

bool DsExprWalker::Ascend(bool pre_order) {
  for (;;) {
    DsExpr* p = parent_;
    if (p == nullptr) {
      done_ = true;
      current_ = nullptr;
      return false;
    }
    // The mark tells which pointer holds the parent link: set means right, clear means left.
    if ((p->flags & kExprWalkMark) != 0) {
      parent_ = p->right;
      p->right = current_;
      ClearMark(p);
      current_ = p;
      if (pre_order) continue;
      return true;
    }
    parent_ = p->left;
    // Writing current_ back, not the old child, is what links a node given to Replace into its
    // parent.
    p->left = current_;
    if (DsExprArity(p) == 2 && p->right != nullptr) {
      DsExpr* next = p->right;
      // The parent link moves from left to right. For a + b, post-order gives a, b, +; at b, left
      // is a again and right holds the link.
      p->right = parent_;
      p->flags |= kExprWalkMark;
      parent_ = p;
      current_ = pre_order ? next : DescendPostOrder(next);
      return true;
    }
    current_ = p;
    // Pre-order already returned this parent on the way down, so it climbs on.
    if (pre_order) continue;
    return true;
  }
}

DsExpr* DsExprWalker::Next() {
  if (done_) return nullptr;
  if (first_) {
    first_ = false;
    current_ = pre_order_ ? *root_ : DescendPostOrder(*root_);
    return current_;
  }
  if (pre_order_) {
    DsExpr* node = current_;
    const int arity = DsExprArity(node);
    DsExpr* child = nullptr;
    if (arity > 0 && node->left != nullptr) {
      child = node->left;
      node->left = parent_;
    } else if (arity == 2 && node->right != nullptr) {
      child = node->right;
      node->right = parent_;
      node->flags |= kExprWalkMark;
    }
    if (child != nullptr) {
      parent_ = node;
      current_ = child;
      return child;
    }
  }
  if (!Ascend(pre_order_)) return nullptr;
  return current_;
}

DsExpr* DsExprWalker::NextSkipping() {
  if (done_) return nullptr;
  if (first_) {
    first_ = false;
    done_ = true;
    return nullptr;
  }
  if (!Ascend(true)) return nullptr;
  return current_;
}

void DsExprWalker::Replace(DsExpr* node) {
  current_ = node;
  // The root has no parent whose pointer Ascend could rewrite.
  if (parent_ == nullptr) *root_ = node;
}

void DsExprWalker::Finish() {
  if (done_) return;
  if (first_) {
    done_ = true;
    // No pointer has been reversed before the first step.
    return;
  }
  if (pre_order_) {
    while (NextSkipping() != nullptr) {
    }
  } else {
    while (Next() != nullptr) {
    }
  }
}

}  // namespace zm
