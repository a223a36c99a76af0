/*
 * Turns planner expression vectors into arena-allocated programs by compiling the expressions in
 * vector order, so entry i of a program belongs to expression i of the vector.
 */
#include "zmprov/query/planner/plan_programs.h"

#include "zmprov/query/compile/query_compiler.h"

namespace zm {

DsPredicateProgram* DsPredicateOf(DsCompiler& c, const std::vector<DsExpr*>& parts) {
  // No conjuncts gives null instead of an empty program, whereas DsListOf below returns a list
  // whose count is 0.
  if (parts.empty()) return nullptr;
  auto* p = c.arena.New<DsPredicateProgram>();
  p->count = static_cast<uint32_t>(parts.size());
  p->conjuncts = c.arena.NewArray<DsExprProgram*>(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) p->conjuncts[i] = c.expr.Compile(parts[i]);
  return p;
}

DsExprListProgram* DsListOf(DsCompiler& c, const std::vector<DsExpr*>& items) {
  auto* list = c.arena.New<DsExprListProgram>();
  list->count = static_cast<uint32_t>(items.size());
  list->items = c.arena.NewArray<DsExprProgram*>(items.size());
  for (size_t i = 0; i < items.size(); ++i) list->items[i] = c.expr.Compile(items[i]);
  return list;
}

}  // namespace zm
