#pragma once

#include <cstdint>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/bind/bind_context.h"
#include "zmprov/query/expr/ds_slot.h"

namespace zm {

// The conversions binding inserts. Each takes the slot (the parent's child pointer) that holds
// the node to convert and rewrites it when a conversion node is added or a constant is folded.
// Failures leave through RaiseAtStatement at the node's position.

// The width a conversion of `node` to `target` should have.
uint16_t DsCastWidth(const DsExpr* node, SqlType target);
void DsCastWithWidth(DsBindContext& c, DsExpr** slot, SqlType type, uint16_t width);
void DsCastToType(DsBindContext& c, DsExpr** slot, SqlType type);
void DsCastArgDefaultWidth(DsBindContext& c, DsExpr** slot, SqlType type);
// Conditionals: converts a branch to the conditional's type and width unless it already fits.
void DsCastNode(DsBindContext& c, DsExpr** slot, SqlType to, uint16_t to_width);
// Comparisons: converts an operand to the common type of the two.
void DsCastToCommon(DsBindContext& c, DsExpr** slot, SqlType type, uint16_t word);
// Converts one argument of a call (a list cell) and copies the new type and width into the cell.
void DsCastArg(DsBindContext& c, DsExpr* cell, SqlType type);
// A constant is converted at once into a new constant; any other node is wrapped in a
// conversion node (operator code 42).
DsExpr* DsMakeCast(DsBindContext& c, DsExpr* node, SqlType type, uint16_t width);

// A host-variable input next to another operand takes that operand's type and width.
void DsInputTypeFromOperand(DsExpr* input, const DsExpr* other, DsOp op);

// The node below the conversions at the top of `node` that keep every value apart (a wider
// integer, a numeric with room for every digit, a double of a small integer): values equal
// after them are equal before.
DsExpr* DsThroughExactConversions(DsExpr* node);

bool DsIsBoolean(const DsExpr* node);
bool DsIsHostInput(const DsExpr* node);
bool DsIsNullLiteral(const DsExpr* node);

// A fresh value slot of a type and width in the arena, NULL.
DsSlot* DsNewSlot(DsArena& arena, SqlType type, uint16_t width);
// The slot holding a constant's value, made on first use. A literal that does not convert
// (a numeric text out of range) leaves through RaiseAtStatement.
DsSlot* DsConstantSlot(DsArena& arena, DsExpr* constant);

// Raises the pending engine error at a source position (binding's conversions record their
// failures in the engine error state).
[[noreturn]] void DsRaisePending(uint32_t position);
[[noreturn]] void DsBindRaise(SqlCode code, uint32_t position, const char* param1 = nullptr,
                              const char* param2 = nullptr);

}  // namespace zm
