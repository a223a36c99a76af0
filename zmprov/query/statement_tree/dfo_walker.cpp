/*
 * Steps through an operator tree one operator per call, without recursion. Each frame on the path
 * holds an operator and a count of how far its inputs have been tried; Next pushes the next input
 * that Input admits and pops an operator once none is left. A Start call must come first, as it
 * sets the order and which nested blocks are entered.
 */
#include "zmprov/query/statement_tree/dfo_walker.h"

namespace zm {

bool DsDfoWalker::EntersNested() const {
  switch (nested_) {
    case Nested::kEverywhere:
      return true;
    case Nested::kFromRootOnly:
      // Only the root's own inputs: every branch of a union at the root, none deeper down.
      return path_.size() == 1;
    // Next asks about the top frame's operator, so a path of length 1 means that operator is the
    // root itself.
    default:
      return false;
  }
}

DsDfo* DsDfoWalker::Input(const DsDfo* op, size_t i) const {
  switch (op->kind) {
    case DsDfoKind::kRoot:
    case DsDfoKind::kKeysetCursor:
    case DsDfoKind::kFilter:
    case DsDfoKind::kRowLimit:
    case DsDfoKind::kGroupSingle:
    case DsDfoKind::kGroupBy:
    case DsDfoKind::kDistinct:
      return i == 0 ? op->input : nullptr;
    case DsDfoKind::kJoin:
    case DsDfoKind::kLeftJoin:
      return i == 0 ? op->input : i == 1 ? op->inner : nullptr;
    case DsDfoKind::kTempTable:
    case DsDfoKind::kSubQueryRoot:
      return i == 0 && EntersNested() ? op->input : nullptr;
    case DsDfoKind::kUnionAll:
      return EntersNested() && i < op->branch_count ? op->branches[i] : nullptr;
    default:
      return nullptr;
  }
}

void DsDfoWalker::StartPostOrder(DsDfo* root, Nested nested) {
  path_.clear();
  pre_order_ = false;
  nested_ = nested;
  current_ = nullptr;
  if (root != nullptr) path_.push_back(Frame{root, 0});
}

void DsDfoWalker::StartPreOrder(DsDfo* root) {
  StartPostOrder(root, Nested::kEverywhere);
  // Set last, because StartPostOrder clears it.
  pre_order_ = true;
}

DsDfo* DsDfoWalker::Next() {
  while (!path_.empty()) {
    Frame& top = path_.back();
    if (pre_order_ && top.next_input == 0) {
      top.next_input = 1;
      current_ = top.op;
      return current_;
    }
    // In pre-order, next_input is one ahead: 0 means the operator itself is still to be delivered,
    // and 1 means input 0 is next.
    const size_t index = pre_order_ ? top.next_input - 1 : top.next_input;
    // An operator's inputs are all null-checked: a missing one is skipped.
    DsDfo* input = nullptr;
    const size_t limit = top.op->kind == DsDfoKind::kUnionAll ? top.op->branch_count : 2;
    size_t i = index;
    while (i < limit && (input = Input(top.op, i)) == nullptr) ++i;
    if (input != nullptr) {
      // Stored before the push, which may reallocate the path and leave top dangling.
      top.next_input = (pre_order_ ? i + 2 : i + 1);
      path_.push_back(Frame{input, 0});
      continue;
    }
    DsDfo* done = top.op;
    path_.pop_back();
    if (!pre_order_) {
      current_ = done;
      return current_;
    }
  }
  current_ = nullptr;
  return nullptr;
}

DsDfo* DsDfoWalker::Cut() {
  if (current_ == nullptr ||
      (current_->kind != DsDfoKind::kFilter && current_->kind != DsDfoKind::kSubQueryRoot)) {
    Finish();
    return nullptr;
  }
  DsDfo* input = current_->input;
  // In a pre-order walk the operator is still on the path, so clearing its input also keeps Next
  // out of the detached subtree.
  current_->input = nullptr;
  current_ = input;
  return input;
}

void DsDfoWalker::Finish() {
  path_.clear();
  current_ = nullptr;
}

}  // namespace zm
