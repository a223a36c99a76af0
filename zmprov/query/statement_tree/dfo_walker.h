#pragma once

#include <cstddef>
#include <vector>

#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm {

// Walks an operator tree at plan time. Joins enter the outer input, then the inner one; unions,
// sub-query blocks and temporary-table inputs are nested blocks, entered only when asked. The
// walk keeps its path on a stack of its own and leaves the tree as it found it, except for Cut.
class DsDfoWalker {
 public:
  enum class Nested { kNever, kEverywhere, kFromRootOnly };

  // Post-order: each operator after its inputs.
  void StartPostOrder(DsDfo* root, Nested nested);
  // Pre-order: each operator before its inputs; nested blocks everywhere.
  void StartPreOrder(DsDfo* root);
  DsDfo* Next();
  // For a filter or a sub-query block: detaches its input, which becomes the current operator;
  // for any other operator the walk ends. Returns the new current operator or null.
  DsDfo* Cut();
  void Finish();

 private:
  struct Frame {
    DsDfo* op;
    size_t next_input;
  };
  // The i-th input the walk enters, or null when there is none.
  DsDfo* Input(const DsDfo* op, size_t i) const;
  bool EntersNested() const;

  std::vector<Frame> path_;
  DsDfo* current_ = nullptr;
  bool pre_order_ = false;
  Nested nested_ = Nested::kNever;
};

}  // namespace zm
