#pragma once

#include <vector>

#include "zmprov/query/eval/expr_program.h"

namespace zm {

class DsCompiler;

// The conjuncts compiled into one predicate, tested in turn; null for none.
DsPredicateProgram* DsPredicateOf(DsCompiler& compiler, const std::vector<DsExpr*>& parts);
// The expressions compiled into one list, evaluated in turn.
DsExprListProgram* DsListOf(DsCompiler& compiler, const std::vector<DsExpr*>& items);

}  // namespace zm
