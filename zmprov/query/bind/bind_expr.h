#pragma once

#include "zmprov/query/bind/bind_context.h"
#include "zmprov/query/bind/operator_table.h"

namespace zm {

// Binds the tree held in `slot` in place: every node is typed, every operator gets its
// evaluator opcode, conversions are inserted or folded into constants and names are resolved
// through the context's hooks. Each node is bound once, children first, without recursion over
// the tree's depth. Errors leave through RaiseAtStatement at the node's position.
void DsBindExpr(DsBindContext& c, DsExpr** slot);
// The child links of a node that lead to its operands, in evaluation order (at most four). A
// call's name and a qualified name are not operands; a later WHEN of a simple CASE gets its
// condition when it is bound.
int DsExprChildSlots(DsExpr* node, DsExpr** out[4]);

// The steps that binding runs for one node whose children are bound.
void DsBindBinaryOperator(DsBindContext& c, DsExpr** slot);
void DsBindUnaryOperator(DsBindContext& c, DsExpr** slot);
void DsBindOperator(DsBindContext& c, DsExpr** slot, size_t overload_index);
void DsBindIf(DsBindContext& c, DsExpr* node);
// A comparison that states a spatial predicate is true (st_equals(a, b) = 1, 0 <
// st_intersectsrect(x, lo, hi), ...) becomes a form the planner can put on an index: a = b, or
// the call AND x >= lo AND x <= hi. True when the node in `slot` was replaced and bound.
bool DsRewriteSpatialPredicate(DsBindContext& c, DsExpr** slot);
// A built-in call (operator code 38 or 39): its signature program types and converts the
// arguments; returns the node that stands for the call (a conversion or conditional may
// replace it).
DsExpr* DsBindFunctionCall(DsBindContext& c, DsExpr* call);

// Numeric result words of the arithmetic rules: computed wide, then the precision held at 255
// and the scale at the precision.
uint16_t DsNumericAddWord(uint16_t a, uint16_t b);
uint16_t DsNumericMultiplyWord(uint16_t a, uint16_t b);
uint16_t DsNumericDivideWord(uint16_t a, uint16_t b);
uint16_t DsNumericRemainderWord(uint16_t a, uint16_t b);

}  // namespace zm
