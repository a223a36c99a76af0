#pragma once

#include <vector>

#include "zmprov/query/operators/dfo_operator.h"

namespace zm {

class DsCompiler;

// Chooses how a table of a query block is read, given the conjuncts that can be tested on its
// rows alone: the index whose leading key columns the conjuncts bind best (equalities first,
// then one range), or the whole table. Makes the scan, registers it for the column references
// of the block and sets `used[i]` for each conjunct the index bounds express in full; the
// caller keeps the others as a filter above the scan.
DsOperator* DsBuildAccessPath(DsCompiler& compiler, DsDfo* scan,
                              const std::vector<DsExpr*>& conjuncts, std::vector<bool>& used);

}  // namespace zm
