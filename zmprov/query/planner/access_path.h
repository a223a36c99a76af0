#pragma once

#include <cstddef>
#include <vector>

#include "zmprov/query/operators/dfo_operator.h"

namespace zm {

class DsCompiler;

// An index whose order would spare a sort, and whether it is walked backward.
struct DsOrderWish {
  size_t index = 0;
  bool reverse = false;
};

// Chooses how a table of a query block is read, given the conjuncts that can be tested on its
// rows alone: the index whose leading key columns the conjuncts bind best (equalities first,
// then one range), the merged ranges of an OR, a LIKE prefix, or the whole table. Makes the
// scan, registers it for the column references of the block and sets `used[i]` for each
// conjunct the index bounds express in full; the caller keeps the others as a filter above the
// scan. With a wish, the wished index is used when the bounds do not favour another;
// `order_kept` then tells whether the scan delivers rows in that order.
DsOperator* DsBuildAccessPath(DsCompiler& compiler, DsDfo* scan,
                              const std::vector<DsExpr*>& conjuncts, std::vector<bool>& used,
                              const DsOrderWish* wish = nullptr, bool* order_kept = nullptr);

}  // namespace zm
