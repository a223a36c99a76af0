/*
 * Types unary, binary and conditional nodes whose children are already bound. DsBindBinaryOperator
 * and DsBindUnaryOperator first settle operands without a type, then map the operator code to a
 * class and pick the closest overload by operand types. DsBindOperator applies that overload's
 * typing rule, which converts the operands and sets type and width, and stores the opcode last.
 * Functions take the slot rather than the node where the node itself may be replaced, as when a
 * constant is converted at once. An IN list is expanded into equalities that go back through
 * DsBindBinaryOperator, while DsBindIf works without the overload table.
 */
#include <algorithm>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/eval/eval_opcode.h"

namespace zm {
namespace {

constexpr int kMaxWordPrecision = 255;
constexpr uint32_t kMaxWidth = UINT16_MAX;

SqlType TypeOf(const DsExpr* node) { return static_cast<SqlType>(node->type); }

// Clamps the precision first and then the scale against the clamped precision, so the scale can
// never exceed it: a computed 300 and 280 become 255 and 255.
uint16_t Word(int precision, int scale) {
  precision = std::clamp(precision, 0, kMaxWordPrecision);
  scale = std::clamp(scale, 0, precision);
  return PrecisionScaleWord(precision, scale);
}

uint16_t NumericWord(const DsExpr* node) {
  return TypeNumericPrecision(TypeOf(node), node->width, node->position);
}

void SetBoolean(DsExpr* node) {
  node->type = kConditionType;
  node->width = 1;
}

void RequireBoolean(const DsExpr* node) {
  if (!DsIsBoolean(node)) DsBindRaise(SqlCode::kTypeNotAllowed, node->position);
}

void RefuseBoolean(const DsExpr* node) {
  if (DsIsBoolean(node)) DsBindRaise(SqlCode::kTypeNotAllowed, node->position);
}

// Brings both sides to one type. Operands that already share a type are left alone even if their
// widths differ.
void BindComparison(DsBindContext& c, DsExpr* node) {
  // References, not copies, so that a cast stored in the node is seen through the same names.
  DsExpr*& l = node->left;
  DsExpr*& r = node->right;
  RefuseBoolean(l);
  RefuseBoolean(r);
  // Long values do not compare: refusing them here keeps a comparison from matching every row.
  if (IsLongType(TypeOf(l)) || IsLongType(TypeOf(r))) {
    DsBindRaise(SqlCode::kLongTypeNotAllowed, node->position);
  }
  if (l->type != r->type) {
    // An untyped NULL takes over the other side's type and width and needs no cast. Two untyped
    // NULLs have equal types and do not get here.
    if (DsIsNullLiteral(l) && l->type == 0) {
      l->type = r->type;
      l->width = r->width;
      l->slot = nullptr;
    } else if (DsIsNullLiteral(r) && r->type == 0) {
      r->type = l->type;
      r->width = l->width;
      r->slot = nullptr;
    } else {
      uint16_t word = 0;
      const SqlType common =
          CommonTypeWithWidth(TypeOf(l), TypeOf(r), l->width, r->width, &word, node->position);
      DsCastToCommon(c, &l, common, word);
      DsCastToCommon(c, &r, common, word);
    }
  }
  SetBoolean(node);
}

void BindNumericArithmetic(DsBindContext& c, DsExpr* node, DsTypingRule rule) {
  // Both words are read before the casts and reused by them, so each operand keeps its own
  // precision and scale. The operands are not brought to a common scale; the result word alone
  // describes the outcome.
  const uint16_t a = NumericWord(node->left);
  const uint16_t b = NumericWord(node->right);
  uint16_t word = 0;
  switch (rule) {
    case DsTypingRule::kNumericAdd:
      word = DsNumericAddWord(a, b);
      break;
    case DsTypingRule::kNumericMultiply:
      word = DsNumericMultiplyWord(a, b);
      break;
    case DsTypingRule::kNumericDivide:
      word = DsNumericDivideWord(a, b);
      break;
    default:
      word = DsNumericRemainderWord(a, b);
      break;
  }
  DsCastWithWidth(c, &node->left, SqlType::kNumeric, a);
  DsCastWithWidth(c, &node->right, SqlType::kNumeric, b);
  node->type = TypeCode(SqlType::kNumeric);
  node->width = word;
}

void BindConcat(DsBindContext& c, DsExpr* node) {
  // Widths are kept in 32 bits until they are added: 40000 and 30000 give 70000, which is stored
  // as 65535, where a 16-bit sum would have become 4464.
  const uint32_t wl = TypeTextWidth(TypeOf(node->left), node->left->width, node->left->position);
  const uint32_t wr = TypeTextWidth(TypeOf(node->right), node->right->width, node->right->position);
  const auto clamp = [](uint32_t w) { return static_cast<uint16_t>(std::min(w, kMaxWidth)); };
  DsCastNode(c, &node->left, SqlType::kVarchar, clamp(wl));
  DsCastNode(c, &node->right, SqlType::kVarchar, clamp(wr));
  node->type = TypeCode(SqlType::kVarchar);
  // The sum is held at the largest width rather than wrapping.
  node->width = clamp(wl + wr);
}

void CastOperands(DsBindContext& c, DsExpr* node, SqlType left, SqlType right, bool unary) {
  DsCastArgDefaultWidth(c, &node->left, left);
  if (!unary) DsCastArgDefaultWidth(c, &node->right, right);
}

void FinishRuleZero(DsExpr* node, const DsOperatorOverload& o) {
  node->type = TypeCode(o.result);
  // Runs after the operands were cast, so a unary result takes the width of the converted operand.
  // The next step replaces it with the default for types that carry no declared width.
  node->width = o.unary ? node->left->width : DefaultTypeWidth(o.result);
  if (o.unary && TypeHasWidth(o.result) == false) node->width = DefaultTypeWidth(o.result);
}

// Rewrites x IN (a, b, c) as ((x = a) OR (x = b)) OR (x = c). Each equality is bound separately,
// so every element gets its own common type with x.
void BindInList(DsBindContext& c, DsExpr* node) {
  DsExpr* tested = node->left;
  // An empty list has no equality to stand for the answer, so it is refused.
  if (node->right == nullptr) DsBindRaise(SqlCode::kLongTypeNotAllowed, node->position);
  RefuseBoolean(tested);
  DsExpr* chain = nullptr;
  for (DsExpr* cell = node->right; cell != nullptr; cell = cell->right) {
    DsExpr* element = cell->left;
    RefuseBoolean(element);
    // A host input in the list takes the type and width of the tested value before its equality is
    // bound.
    if (DsIsHostInput(element)) {
      element->type = tested->type;
      element->width = tested->width;
    }
    // The first equality uses the tested node itself and later ones use copies, because binding an
    // equality may change its operands in place and a node must not have two parents.
    DsExpr* left = chain == nullptr ? tested : DsCopyExpr(c.arena, tested);
    DsExpr* equal = DsMakeBinary(c.arena, DsOp::kEqual, left, element, element->position);
    DsBindBinaryOperator(c, &equal);
    if (chain == nullptr) {
      chain = equal;
    } else {
      // Both sides are known to be conditions, so the OR is typed and given its opcode directly
      // instead of going through overload selection.
      chain = DsMakeBinary(c.arena, DsOp::kOr, chain, equal, node->position);
      SetBoolean(chain);
      chain->opcode = DsOpcodeByte(DsOpcode::kOr);
    }
  }
  // The tested value now lives in the first equality; the node only hands on its answer.
  node->left = nullptr;
  node->right = chain;
  node->code = DsOp::kPassThrough;
  node->type = chain->type;
  node->width = chain->width;
  node->opcode = DsOpcodeByte(DsOpcode::kPassThrough);
}

// Operator classes whose operands are conditions, or that check their operands themselves.
bool TakesConditions(int op_class) {
  switch (op_class) {
    case kClassComparison:
    case kClassAnd:
    case kClassOr:
    case kClassNot:
    case kClassLike:
    case kClassIsTrue:
    case kClassIsFalse:
    case kClassIsUnknown:
    case kClassIsNull:
    case kClassInList:
    case kClassPassThrough:
    case kClassUnaryStep:
      return true;
    default:
      return false;
  }
}

// Stops a condition from being used as a value: in (a = b) + 1 the error is raised at the
// comparison's position. It runs before overload matching, so a condition is never matched as if
// it were an ordinary type.
void RefuseConditionOperands(int op_class, const DsExpr* l, const DsExpr* r) {
  if (TakesConditions(op_class)) return;
  if (l != nullptr) RefuseBoolean(l);
  if (r != nullptr) RefuseBoolean(r);
}

void BindNumericNegate(DsBindContext& c, DsExpr* node) {
  // Changing the sign needs no extra digit, so numeric(5,2) stays numeric(5,2). An operand of
  // another type is first cast to the precision and scale its type implies.
  const uint16_t word = NumericWord(node->left);
  DsCastWithWidth(c, &node->left, SqlType::kNumeric, word);
  node->type = TypeCode(SqlType::kNumeric);
  node->width = word;
}

void BindBinaryBitwise(DsBindContext& c, DsExpr* node, bool unary) {
  // The result is as wide as the wider operand: widths 4 and 8 give 8. Each side is cast with its
  // own width, so neither is padded here.
  const uint16_t width =
      unary ? node->left->width : std::max(node->left->width, node->right->width);
  DsCastWithWidth(c, &node->left, SqlType::kBinary, node->left->width);
  if (!unary) DsCastWithWidth(c, &node->right, SqlType::kBinary, node->right->width);
  node->type = TypeCode(SqlType::kBinary);
  node->width = width;
}

// An overload that stands for a date or time beside an operand it cannot be combined with: the
// conversion error names the other operand's type.
[[noreturn]] void RaiseDateTimeOperand(const DsExpr* node, const DsOperatorOverload& o,
                                       SqlType date_side, const char* date_name) {
  // A unary operator has no second operand to blame, so the error falls back to the node itself.
  const DsExpr* other = o.left == date_side ? node->right : node->left;
  if (other == nullptr) other = node;
  DsBindRaise(SqlCode::kConversionError, other->position, date_name, SqlTypeName(TypeOf(other)));
}

// CAST: true when a constant operand was converted at once and its new constant replaced the
// node in `slot`.
bool BindConversion(DsBindContext& c, DsExpr** slot) {
  DsExpr* node = *slot;
  DsExpr* operand = node->left;
  const SqlType target = TypeOf(node);
  if (IsLongType(target)) {
    DsBindRaise(SqlCode::kConversionError, node->position, SqlTypeName(target),
                SqlTypeName(TypeOf(operand)));
  }
  // A text target without a width gets the width its source needs as text, held at the largest a
  // node can store.
  if (target == SqlType::kVarchar && node->width == 0) {
    node->width = static_cast<uint16_t>(std::min<uint32_t>(
        TypeTextWidth(TypeOf(operand), operand->width, operand->position), kMaxWidth));
  }
  // Other operands keep the conversion node, which the caller then gives its opcode. For a
  // constant the slot changes, and the old node must not be finished any further.
  if (operand->kind != DsExprKind::kConstant) return false;
  *slot = DsMakeCast(c, operand, target, node->width);
  return true;
}

}  // namespace

// Keeps all fraction digits and the larger integer part, plus one digit for a carry. For
// numeric(10,2) and numeric(5,4) the scale is 4 and the integer part 8, which gives numeric(13,4).
uint16_t DsNumericAddWord(uint16_t a, uint16_t b) {
  const int s1 = ScaleOf(a), s2 = ScaleOf(b);
  const int scale = std::max(s1, s2);
  const int integer = std::max(PrecisionOf(a) - s1, PrecisionOf(b) - s2);
  return Word(integer + 1 + scale, scale);
}

// The digits of a product add up on both sides of the point: numeric(10,2) times numeric(5,4)
// gives numeric(15,6).
uint16_t DsNumericMultiplyWord(uint16_t a, uint16_t b) {
  return Word(PrecisionOf(a) + PrecisionOf(b), ScaleOf(a) + ScaleOf(b));
}

// The divisor's integer digits move into the scale, because dividing by a large number yields
// small fractions. For numeric(10,2) by numeric(5,1) the precision is 16 and the scale 2 + 4 + 1 =
// 7.
uint16_t DsNumericDivideWord(uint16_t a, uint16_t b) {
  return Word(PrecisionOf(a) + PrecisionOf(b) + 1, ScaleOf(a) + (PrecisionOf(b) - ScaleOf(b)) + 1);
}

uint16_t DsNumericRemainderWord(uint16_t a, uint16_t b) {
  const int s1 = ScaleOf(a), s2 = ScaleOf(b);
  // A remainder is smaller than its divisor, so the divisor's word is enough unless the dividend
  // has more fraction digits. For numeric(10,4) and numeric(5,2) the integer part is 3 and the
  // scale 4, which gives numeric(7,4) before the final clamp.
  if (s1 <= s2) return b;
  return ClampPrecisionScale(Word(PrecisionOf(b) - s2 + s1, s1));
}

// The index counts from the start of the whole overload table, not from the start of the
// operator's class.
void DsBindOperator(DsBindContext& c, DsExpr** slot, size_t index) {
  DsExpr* node = *slot;
  const auto all = DsOperatorOverloads();
  const DsOperatorOverload& o = all[index];
  const bool unary = o.unary;
  // These point to the operands as they were on entry. Rules that cast work on the node's own
  // links, since a cast can put another node there.
  DsExpr* l = node->left;
  DsExpr* r = node->right;  // binary rules only
  switch (o.rule) {
    case DsTypingRule::kCastOperands:
      CastOperands(c, node, o.left, o.right, unary);
      FinishRuleZero(node, o);
      break;
    case DsTypingRule::kNumericNegate:
      BindNumericNegate(c, node);
      break;
    case DsTypingRule::kComparison:
      BindComparison(c, node);
      break;
    case DsTypingRule::kLogical:
      RequireBoolean(l);
      if (!unary) RequireBoolean(r);
      SetBoolean(node);
      break;
    case DsTypingRule::kMirror:
      // Swaps the operands and applies the overload just before this one in the table, so a
      // mirrored entry must directly follow the one it mirrors. The inner call stores the opcode,
      // hence the return.
      std::swap(node->left, node->right);
      DsBindOperator(c, slot, index - 1);
      return;
    case DsTypingRule::kTimeOperand:
      // Does not return, so control cannot run on into the next case.
      RaiseDateTimeOperand(node, o, SqlType::kTime, "time");
    case DsTypingRule::kTimestampOperand:
      RaiseDateTimeOperand(node, o, SqlType::kTimestamp, "timestamp");
    case DsTypingRule::kTimestampDays:
      DsCastToType(c, &node->left, SqlType::kTimestamp);
      // The day count is cast with its own precision and scale, so a fraction of a day is not
      // rounded away by the conversion.
      DsCastWithWidth(c, &node->right, SqlType::kNumeric, NumericWord(node->right));
      node->type = TypeCode(o.result);
      node->width = DefaultTypeWidth(o.result);
      break;
    case DsTypingRule::kBigintOperands:
      CastOperands(c, node, SqlType::kBigint, SqlType::kBigint, false);
      FinishRuleZero(node, o);
      break;
    case DsTypingRule::kIntegerOperands:
      CastOperands(c, node, SqlType::kInteger, SqlType::kInteger, false);
      FinishRuleZero(node, o);
      break;
    case DsTypingRule::kDoubleOperands:
      CastOperands(c, node, SqlType::kDouble, SqlType::kDouble, false);
      node->type = TypeCode(SqlType::kDouble);
      node->width = DefaultTypeWidth(SqlType::kDouble);
      break;
    case DsTypingRule::kNumericAdd:
    case DsTypingRule::kNumericMultiply:
    case DsTypingRule::kNumericDivide:
    case DsTypingRule::kNumericRemainder:
      BindNumericArithmetic(c, node, o.rule);
      break;
    case DsTypingRule::kBinaryBitwise:
      BindBinaryBitwise(c, node, unary);
      break;
    case DsTypingRule::kConcat:
      BindConcat(c, node);
      break;
    case DsTypingRule::kConversion:
      // The slot now holds a new constant, and the node in hand is no longer part of the tree, so
      // the opcode step below is skipped.
      if (BindConversion(c, slot)) return;
      break;
    case DsTypingRule::kLike:
      RefuseBoolean(l);
      RefuseBoolean(r);
      CastOperands(c, node, o.left, o.right, false);
      SetBoolean(node);
      break;
    case DsTypingRule::kTruthTest:
      RequireBoolean(l);
      SetBoolean(node);
      break;
    case DsTypingRule::kNullTest:
      RefuseBoolean(l);
      SetBoolean(node);
      break;
    case DsTypingRule::kInList:
      BindInList(c, node);
      // BindInList has already turned the node into a pass-through with that opcode; storing this
      // overload's opcode would undo it.
      return;
    case DsTypingRule::kPassThrough:
      // The value passed on sits on the right, the place where BindInList puts its chain of
      // equalities.
      node->type = r->type;
      node->width = r->width;
      break;
    default:
      break;
  }
  node->opcode = o.opcode;
}

namespace {

// The NULL literal in arithmetic takes the type of the number beside it (a day count beside a
// date or time; an integer beside another NULL), so that NULL + 1 is NULL and not a failed
// conversion of nothing.
void TypeNullArithmeticOperand(DsExpr* node) {
  switch (node->code) {
    case DsOp::kAdd:
    case DsOp::kSubtract:
    case DsOp::kMultiply:
    case DsOp::kDivide:
    case DsOp::kModulo:
      break;
    default:
      return;
  }
  const auto untyped_null = [](const DsExpr* e) { return DsIsNullLiteral(e) && e->type == 0; };
  const auto number = [](SqlType t) {
    return IsIntegerType(t) || t == SqlType::kNumeric || t == SqlType::kFloat ||
           t == SqlType::kDouble;
  };
  const auto take = [](DsExpr* null_literal, SqlType type, uint16_t width) {
    null_literal->type = TypeCode(type);
    null_literal->width = width;
    null_literal->slot = nullptr;
  };
  DsExpr* l = node->left;
  DsExpr* r = node->right;
  // The left side goes first, and the right side then sees its new type. In NULL + NULL the left
  // becomes an integer as it stands beside another NULL, and the right becomes one as it now
  // stands beside a number. Beside text, a NULL stays untyped.
  for (int side = 0; side < 2; ++side) {
    DsExpr* null_side = side == 0 ? l : r;
    const DsExpr* other = side == 0 ? r : l;
    if (!untyped_null(null_side)) continue;
    const SqlType t = TypeOf(other);
    if (number(t)) {
      take(null_side, t, other->width);
    } else if (untyped_null(other) || IsDateTimeType(t)) {
      // Beside another NULL, or as a day count beside a date or time.
      take(null_side, SqlType::kInteger, DefaultTypeWidth(SqlType::kInteger));
    }
  }
}

}  // namespace

void DsBindBinaryOperator(DsBindContext& c, DsExpr** slot) {
  DsExpr* node = *slot;
  DsExpr* l = node->left;
  DsExpr* r = node->right;
  // For IN the right child is a list cell and not an operand, so these steps are left to the
  // equalities that BindInList builds.
  if (node->code != DsOp::kIn) {
    const bool li = DsIsHostInput(l);
    const bool ri = DsIsHostInput(r);
    // A host input takes its type from the other side, so two of them leave nothing to infer from.
    if (li && ri) DsBindRaise(SqlCode::kTypeNotAllowed, node->position);
    if (li) DsInputTypeFromOperand(l, r, node->code == DsOp::kLike ? DsOp::kNone : node->code);
    if (ri) DsInputTypeFromOperand(r, l, node->code);
    const auto text_like = [](const DsExpr* e) {
      return TypeOf(e) == SqlType::kVarchar || TypeOf(e) == SqlType::kUniqueidentifier;
    };
    // A plus between two texts means concatenation. The code must change before the class is
    // looked up, and after host inputs are typed, so that an input beside a text can count as text
    // too.
    if (node->code == DsOp::kAdd && text_like(l) && text_like(r)) node->code = DsOp::kConcat;
    TypeNullArithmeticOperand(node);
  }
  const int op_class = DsOperatorClassOfCode(node->code);
  if (op_class < 0) DsBindRaise(SqlCode::kLongTypeNotAllowed, node->position);
  RefuseConditionOperands(op_class, l, r);
  const auto overloads = DsOverloadsOfClass(op_class);
  if (overloads.empty()) DsBindRaise(SqlCode::kLongTypeNotAllowed, node->position);
  // For IN the choice rests on the tested value alone, since the list cell has no type that should
  // weigh in.
  const size_t chosen = DsBestOverload2(
      overloads.size(), TypeOf(l), node->code == DsOp::kIn ? SqlType::kNone : TypeOf(r),
      [&](size_t i, int k) { return k == 0 ? overloads[i].left : overloads[i].right; });
  // Turns the position within the class into an index into the whole table, which works because
  // the class is a span of that same table.
  DsBindOperator(c, slot, static_cast<size_t>(&overloads[chosen] - DsOperatorOverloads().data()));
}

void DsBindUnaryOperator(DsBindContext& c, DsExpr** slot) {
  DsExpr* node = *slot;
  DsExpr* operand = node->left;
  if (DsIsHostInput(operand)) {
    // Only a cast says what an input should be, so it hands its target type and width to the
    // input. No other unary operator gives a type to infer.
    if (node->code != DsOp::kCast) DsBindRaise(SqlCode::kTypeNotAllowed, operand->position);
    operand->type = node->type;
    operand->width = node->width;
  }
  const int op_class = DsOperatorClassOfCode(node->code);
  if (op_class < 0) DsBindRaise(SqlCode::kLongTypeNotAllowed, node->position);
  RefuseConditionOperands(op_class, operand, nullptr);
  const auto overloads = DsOverloadsOfClass(op_class);
  const size_t chosen = DsBestOverload1(overloads.size(), TypeOf(operand),
                                        [&](size_t i, int) { return overloads[i].left; });
  DsBindOperator(c, slot, static_cast<size_t>(&overloads[chosen] - DsOperatorOverloads().data()));
}

void DsBindIf(DsBindContext& c, DsExpr* node) {
  DsExpr* then_expr = node->then_expr;
  DsExpr* else_expr = node->else_expr;
  // With both branches present, each is cast to their common type and width, so the result is the
  // same whichever is taken. The condition is not examined here; the caller must have bound it.
  if (then_expr != nullptr && else_expr != nullptr) {
    uint16_t width = 0;
    const SqlType common =
        CommonTypeWithWidth(TypeOf(then_expr), TypeOf(else_expr), then_expr->width,
                            else_expr->width, &width, node->position);
    DsCastNode(c, &node->then_expr, common, width);
    DsCastNode(c, &node->else_expr, common, width);
    node->type = TypeCode(common);
    node->width = width;
    return;
  }
  // With a single branch there is nothing to reconcile and the node takes its type and width as
  // they are. With none, the node keeps what it had.
  const DsExpr* only = then_expr != nullptr ? then_expr : else_expr;
  if (only != nullptr) {
    node->type = only->type;
    node->width = only->width;
  }
}

}  // namespace zm
