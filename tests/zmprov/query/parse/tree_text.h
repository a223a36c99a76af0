#pragma once

#include <string>

#include "zmprov/query/expr/ds_expr.h"
#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm_test {

// Prefix notation of an expression tree: (op left right), name(args), 'text', ?, :name.
std::string ExprText(const zm::DsExpr* node);
// The operator tree: select, union[...], union-all[...], join[...], scan(t), filter[...].
std::string PlanText(const zm::DsDfo* op);

}  // namespace zm_test
