/*
 * Brings expression nodes to the types and widths binding asks for and builds the value slots of
 * constants. The entry points settle a width, then reach DsCastWithWidth or DsMakeCast: a host
 * input or an untyped NULL literal is retyped in place, a typed constant is folded into a new
 * constant, and other convertible nodes are wrapped in a kCast node. Since the parent's child
 * pointer may be replaced, a node pointer read from it before the call can be stale afterwards.
 * Value conversions record failures in the engine error state, so it is tested after a value is
 * written and before the slot is marked as holding one.
 */
#include "zmprov/query/bind/cast.h"

#include <algorithm>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/number/decimal.h"
#include "zmprov/query/eval/eval_opcode.h"

namespace zm {
namespace {

constexpr uint16_t kHostTextWidth = 2000;
constexpr uint16_t kOtherCastWidth = 32;
constexpr uint16_t kConcatInputWidth = 256;
constexpr uint16_t kCompareInputLimit = 1999;
constexpr uint16_t kLikeInputLimit = 256;
constexpr uint32_t kMinSlotBytes = 16;
constexpr uint32_t kNumericSlotBytes = kDecimalMaxDigits + kDecimalHeaderSize;

SqlType TypeOf(const DsExpr* node) { return static_cast<SqlType>(node->type); }

// A range test, so it relies on the comparison operators being numbered without gaps or strangers
// between kGreater and kNotEqual.
bool IsComparison(DsOp op) { return op >= DsOp::kGreater && op <= DsOp::kNotEqual; }

void SetConstantIdentity(DsExpr* node) {
  // Equal constants must compare equal node by node: the stored bytes stand in for the text.
  node->text = reinterpret_cast<const char*>(node->slot->value.Data());
  // A NULL gets length 0, so its identity covers none of the bytes in its slot.
  node->length = node->slot->null ? 0 : node->slot->value.StorageSize();
  if (IsIntegerType(TypeOf(node)) && !node->slot->null) {
    node->int_value = node->slot->value.GetBigInt();
  }
}

}  // namespace

void DsBindRaise(SqlCode code, uint32_t position, const char* param1, const char* param2) {
  RaiseAtStatement(static_cast<int32_t>(code), position, param1, param2);
}

void DsRaisePending(uint32_t position) {
  RaiseAtStatement(static_cast<int32_t>(PendingErrorCode()), position);
}

bool DsIsBoolean(const DsExpr* node) { return node->type == kConditionType; }
bool DsIsHostInput(const DsExpr* node) { return node->kind == DsExprKind::kInput; }
bool DsIsNullLiteral(const DsExpr* node) {
  return node->kind == DsExprKind::kConstant && (node->flags & kExprNull) != 0;
}

DsSlot* DsNewSlot(DsArena& arena, SqlType type, uint16_t width) {
  uint32_t bytes = TypeStorageSize(type, width, nullptr);
  // A numeric slot gets room for the largest decimal whatever its declared precision, so the width
  // does not limit the buffer.
  if (type == SqlType::kNumeric) bytes = kNumericSlotBytes;
  bytes = std::max(bytes, kMinSlotBytes);
  auto* slot = arena.New<DsSlot>();
  slot->value.Rebind(static_cast<uint8_t*>(arena.Alloc(bytes)), type, width);
  // The slot stays NULL until its writer calls SetValue, which the writers here do only after the
  // error check.
  slot->SetNull();
  return slot;
}

DsSlot* DsConstantSlot(DsArena& arena, DsExpr* node) {
  // The slot is cached on the node, so a later change of the node's type must clear it or the old
  // value would be returned.
  if (node->slot != nullptr) return node->slot;
  const SqlType type = TypeOf(node);
  DsSlot* slot = DsNewSlot(arena, type, node->width);
  node->slot = slot;
  // A NULL or untyped constant keeps the slot as DsNewSlot made it, still NULL.
  if ((node->flags & kExprNull) != 0 || type == SqlType::kNone) return slot;
  ValueRef& v = slot->value;
  switch (type) {
    case SqlType::kVarchar:
      v.SetTextN(node->text != nullptr ? node->text : "", node->length);
      break;
    case SqlType::kBinary:
      v.SetBytes(reinterpret_cast<const uint8_t*>(node->text), node->length);
      break;
    case SqlType::kNumeric: {
      // A numeric literal is held as text, so it goes through a temporary VARCHAR exactly as wide
      // as the text and Assign does the parsing.
      DataValue literal(SqlType::kVarchar, static_cast<uint16_t>(node->length));
      literal.SetTextN(node->text, node->length);
      v.Assign(literal);
      break;
    }
    case SqlType::kFloat:
    case SqlType::kDouble:
      v.SetDouble(node->double_value);
      break;
    default:
      if (IsIntegerType(type)) {
        v.SetBigInt(node->int_value);
      } else {
        DsBindRaise(SqlCode::kConversionError, node->position, SqlTypeName(type), "constant");
      }
  }
  if (ErrorPending()) DsRaisePending(node->position);
  slot->SetValue();
  return slot;
}

uint16_t DsCastWidth(const DsExpr* node, SqlType target) {
  const uint8_t code = TypeCode(target);
  // Compares type codes, so the result depends on the types handled below lying between kNumeric
  // and kGeometry in code order.
  if (code < TypeCode(SqlType::kNumeric) || code > TypeCode(SqlType::kGeometry)) {
    return kOtherCastWidth;
  }
  // The NULL literal takes the target type with no width of its own.
  if (node->kind == DsExprKind::kConstant && node->type == 0) return 0;
  // A host input has no source width to derive from, so fixed or default widths are used: 2000 for
  // VARCHAR and BINARY, 0 for the long types.
  if (DsIsHostInput(node)) {
    switch (target) {
      case SqlType::kNumeric:
        return DefaultPrecisionScale();
      case SqlType::kVarchar:
      case SqlType::kBinary:
        return kHostTextWidth;
      case SqlType::kLongVarchar:
      case SqlType::kLongBinary:
      case SqlType::kGeometry:
        return 0;
      default:
        return kOtherCastWidth;
    }
  }
  switch (target) {
    case SqlType::kNumeric:
    case SqlType::kGeometry:
      return TypeNumericPrecision(TypeOf(node), node->width, node->position);
    case SqlType::kVarchar:
    case SqlType::kBinary:
      // The text width is computed in 32 bits and capped at 65535, because a plain narrowing would
      // wrap a larger width to a small one.
      return static_cast<uint16_t>(
          std::min<uint32_t>(TypeTextWidth(TypeOf(node), node->width, node->position), UINT16_MAX));
    case SqlType::kLongVarchar:
    case SqlType::kLongBinary:
      return 0;
    default:
      return kOtherCastWidth;
  }
}

DsExpr* DsMakeCast(DsBindContext& c, DsExpr* node, SqlType type, uint16_t width) {
  if (node->kind != DsExprKind::kConstant) {
    DsExpr* cast = DsMakeCastNode(c.arena, node, TypeCode(type), width, node->position);
    cast->opcode = DsOpcodeByte(DsOpcode::kCast);
    // The aggregate flag is carried up to the new node, otherwise wrapping an aggregate would hide
    // it from code that looks only at the top.
    cast->flags = static_cast<uint8_t>(cast->flags | (node->flags & kExprHasAggregate));
    return cast;
  }
  DsExpr* folded = DsMakeTypedConstant(c.arena, node->position, TypeCode(type), width);
  folded->flags = 0;
  // Reading the source may build and cache its slot on the old node; the converted value goes to a
  // separate slot, so the old constant keeps its own type and value.
  DsSlot* source = DsConstantSlot(c.arena, node);
  folded->slot = DsNewSlot(c.arena, type, width);
  if (source->null) {
    folded->flags = kExprNull;
  } else {
    folded->slot->value.Assign(source->value);
    if (ErrorPending()) DsRaisePending(node->position);
    folded->slot->SetValue();
  }
  SetConstantIdentity(folded);
  return folded;
}

void DsCastWithWidth(DsBindContext& c, DsExpr** slot, SqlType type, uint16_t width) {
  DsExpr* node = *slot;
  if (DsIsHostInput(node)) {
    node->type = TypeCode(type);
    node->width = width;
    return;
  }
  if (node->kind == DsExprKind::kConstant && node->type == 0) {
    node->type = TypeCode(type);
    node->width = 0;
    // Dropping the cached slot makes DsConstantSlot build one of the new type on next use.
    node->slot = nullptr;
    return;
  }
  switch (node->kind) {
    case DsExprKind::kAlias:
    case DsExprKind::kFuncAgg:
    case DsExprKind::kName:
    case DsExprKind::kRsValue:
      DsBindRaise(SqlCode::kLongTypeNotAllowed, node->position);
    default:
      break;
  }
  if (TypeOf(node) == type && node->width == width) return;
  *slot = DsMakeCast(c, node, type, width);
}

void DsCastToType(DsBindContext& c, DsExpr** slot, SqlType type) {
  DsExpr* node = *slot;
  // A host input goes on even when its type already matches, so that its width is reset to the
  // default.
  if (!TypeHasWidth(type) && TypeOf(node) == type && !DsIsHostInput(node)) return;
  // An alias is wrapped directly because DsCastWithWidth raises an error for that kind.
  if (node->kind == DsExprKind::kAlias) {
    *slot = DsMakeCast(c, node, type, DefaultTypeWidth(type));
    return;
  }
  DsCastWithWidth(c, slot, type, DefaultTypeWidth(type));
}

void DsCastArgDefaultWidth(DsBindContext& c, DsExpr** slot, SqlType type) {
  // A host input already typed from its operand keeps that width.
  if (DsIsHostInput(*slot) && TypeOf(*slot) == type) return;
  if (TypeHasWidth(type)) {
    DsCastWithWidth(c, slot, type, DsCastWidth(*slot, type));
  } else {
    DsCastToType(c, slot, type);
  }
}

void DsCastNode(DsBindContext& c, DsExpr** slot, SqlType to, uint16_t to_width) {
  DsExpr* node = *slot;
  const bool input = DsIsHostInput(node);
  if (!TypeHasWidth(to)) {
    if (!input && TypeOf(node) == to) return;
    DsCastToType(c, slot, to);
    return;
  }
  if (!input) {
    // Numeric widths pack precision and scale, so equal widths mean the same precision and scale
    // and no conversion is needed.
    if (to == SqlType::kNumeric && TypeOf(node) == SqlType::kNumeric && node->width == to_width) {
      return;
    }
    if ((to == SqlType::kVarchar || to == SqlType::kBinary) && TypeOf(node) == SqlType::kVarchar &&
        node->width == to_width) {
      return;
    }
  }
  DsCastWithWidth(c, slot, to, to_width);
}

void DsCastToCommon(DsBindContext& c, DsExpr** slot, SqlType type, uint16_t word) {
  DsExpr* node = *slot;
  if (TypeOf(node) == type || type == SqlType::kVarchar) return;
  if (type == SqlType::kNumeric) {
    // The precision comes from the operand's own type, not from the common width in word, which
    // only the other types with a width use.
    DsCastWithWidth(c, slot, type, TypeNumericPrecision(TypeOf(node), node->width, node->position));
  } else if (TypeHasWidth(type)) {
    DsCastWithWidth(c, slot, type, word);
  } else {
    DsCastToType(c, slot, type);
  }
}

void DsCastArg(DsBindContext& c, DsExpr* cell, SqlType type) {
  if (cell == nullptr || cell->left == nullptr) return;
  if (TypeHasWidth(type)) {
    DsCastWithWidth(c, &cell->left, type, DsCastWidth(cell->left, type));
  } else {
    DsCastToType(c, &cell->left, type);
  }
  // Read back through cell->left, since the conversion may have put a new node there.
  cell->type = cell->left->type;
  cell->width = cell->left->width;
}

void DsInputTypeFromOperand(DsExpr* input, const DsExpr* other, DsOp op) {
  input->type = other->type;
  input->width = other->width;
  if (TypeOf(other) != SqlType::kVarchar) return;
  if (op == DsOp::kConcat) {
    input->width = kConcatInputWidth;
  } else if (IsComparison(op)) {
    // One character wider than the operand: next to VARCHAR(10) the input becomes VARCHAR(11).
    // Widths of 1999 and more are kept as they are.
    if (other->width < kCompareInputLimit) input->width = static_cast<uint16_t>(other->width + 1);
  } else if (op == DsOp::kLike) {
    // Twice the operand's width, at most 256: width 100 gives 200, width 200 gives 256.
    input->width = static_cast<uint16_t>(std::min<uint32_t>(2u * other->width, kLikeInputLimit));
  }
}

namespace {

// Decimal digits of an integer type's range; 0 for a type that is not an integer.
int IntegerDigits(SqlType type) {
  constexpr int kBitDigits = 1;
  constexpr int kTinyintDigits = 3;
  constexpr int kSmallintDigits = 5;
  constexpr int kIntegerDigits = 10;
  constexpr int kBigintDigits = 19;
  constexpr int kUnsignedBigintDigits = 20;
  switch (type) {
    case SqlType::kBit:
      return kBitDigits;
    case SqlType::kTinyint:
      return kTinyintDigits;
    case SqlType::kSmallint:
    case SqlType::kUnsignedSmallint:
      return kSmallintDigits;
    case SqlType::kInteger:
    case SqlType::kUnsignedInt:
      return kIntegerDigits;
    case SqlType::kBigint:
      return kBigintDigits;
    case SqlType::kUnsignedBigint:
      return kUnsignedBigintDigits;
    default:
      return 0;
  }
}

bool ExactConversion(SqlType from, uint16_t from_width, SqlType to, uint16_t to_width) {
  // A double holds every integer up to 2^53, about 9.007e15, so 15 digits fit exactly while the 19
  // of BIGINT do not.
  constexpr int kDoubleExactDigits = 15;
  if (from == to && from != SqlType::kNumeric) return true;
  const int digits = IntegerDigits(from);
  switch (to) {
    case SqlType::kInteger:
      // Strictly fewer digits than INTEGER: UNSIGNED INT also has 10 but reaches beyond the signed
      // range, so it is refused.
      return digits > 0 && digits < IntegerDigits(SqlType::kInteger);
    case SqlType::kBigint:
      return digits > 0 && from != SqlType::kUnsignedBigint;
    case SqlType::kDouble:
      return (digits > 0 && digits <= kDoubleExactDigits) || from == SqlType::kFloat;
    case SqlType::kNumeric: {
      // Digits left of the decimal point. INTEGER needs 10, so NUMERIC(12,2) is exact for it and
      // NUMERIC(10,2), with room for 8, is not.
      const int room = PrecisionOf(to_width) - ScaleOf(to_width);
      if (digits > 0) return room >= digits;
      if (from != SqlType::kNumeric) return false;
      // Neither side of the point may shrink: NUMERIC(10,2) to (12,4) keeps 8 whole digits and
      // passes, to (10,4) leaves 6 and fails.
      return ScaleOf(to_width) >= ScaleOf(from_width) &&
             room >= PrecisionOf(from_width) - ScaleOf(from_width);
    }
    default:
      return false;
  }
}

}  // namespace

DsExpr* DsThroughExactConversions(DsExpr* node) {
  // Stops at the first conversion that may merge values, even if exact ones lie below it.
  while (node != nullptr && node->kind == DsExprKind::kUnary && node->code == DsOp::kCast &&
         node->left != nullptr &&
         ExactConversion(static_cast<SqlType>(node->left->type), node->left->width,
                         static_cast<SqlType>(node->type), node->width)) {
    node = node->left;
  }
  return node;
}

}  // namespace zm
