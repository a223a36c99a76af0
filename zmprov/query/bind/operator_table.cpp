#include "zmprov/query/bind/operator_table.h"

#include <array>

namespace zm {
namespace {

using T = SqlType;
using R = DsTypingRule;
constexpr T kAnyT = T::kNone;

constexpr DsOperatorOverload U(uint8_t c, T operand, T result, uint8_t op, R rule) {
  return {c, true, result, operand, kAnyT, op, rule};
}
constexpr DsOperatorOverload B(uint8_t c, T l, T r, T result, uint8_t op, R rule) {
  return {c, false, result, l, r, op, rule};
}

// Comparison overloads carry their comparison type as result; binding makes the node boolean.
constexpr std::array<DsOperatorOverload, kOperatorOverloadCount> kOverloads = {{
    // 0 unary minus
    U(kClassNegate, T::kSmallint, T::kSmallint, 0, R::kCastOperands),
    U(kClassNegate, T::kInteger, T::kInteger, 1, R::kCastOperands),
    U(kClassNegate, T::kBigint, T::kBigint, 2, R::kCastOperands),
    U(kClassNegate, T::kNumeric, T::kNumeric, 3, R::kNumericNegate),
    U(kClassNegate, T::kFloat, T::kFloat, 4, R::kCastOperands),
    U(kClassNegate, T::kDouble, T::kDouble, 5, R::kCastOperands),
    // 1 comparisons
    B(kClassComparison, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 6, R::kComparison),
    B(kClassComparison, T::kInteger, T::kInteger, T::kInteger, 6, R::kComparison),
    B(kClassComparison, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 6,
      R::kComparison),
    B(kClassComparison, T::kBigint, T::kBigint, T::kBigint, 6, R::kComparison),
    B(kClassComparison, T::kDouble, T::kDouble, T::kDouble, 6, R::kComparison),
    B(kClassComparison, T::kVarchar, T::kVarchar, T::kVarchar, 6, R::kComparison),
    B(kClassComparison, T::kBinary, T::kBinary, T::kBinary, 6, R::kComparison),
    B(kClassComparison, T::kDate, T::kDate, T::kDate, 6, R::kComparison),
    B(kClassComparison, T::kTime, T::kTime, T::kTime, 6, R::kComparison),
    B(kClassComparison, T::kTimestampTz, T::kTimestampTz, T::kTimestampTz, 6, R::kComparison),
    B(kClassComparison, T::kDate, T::kTimestamp, T::kTime, 6, R::kComparison),
    B(kClassComparison, T::kTime, T::kTimestamp, T::kDate, 6, R::kComparison),
    B(kClassComparison, T::kTimestamp, T::kTimestamp, T::kTimestamp, 6, R::kComparison),
    B(kClassComparison, T::kInteger, T::kBigint, T::kUnsignedInt, 6, R::kComparison),
    B(kClassComparison, T::kUnsignedInt, T::kBigint, T::kInteger, 6, R::kComparison),
    B(kClassComparison, T::kSmallint, T::kInteger, T::kUnsignedSmallint, 6, R::kComparison),
    B(kClassComparison, T::kUnsignedSmallint, T::kInteger, T::kSmallint, 6, R::kComparison),
    B(kClassComparison, T::kInteger, T::kDouble, T::kDouble, 6, R::kComparison),
    B(kClassComparison, T::kDouble, T::kDouble, T::kInteger, 6, R::kComparison),
    B(kClassComparison, T::kNumeric, T::kDouble, T::kDouble, 6, R::kComparison),
    B(kClassComparison, T::kDouble, T::kDouble, T::kNumeric, 6, R::kComparison),
    B(kClassComparison, T::kNumeric, T::kNumeric, T::kNumeric, 6, R::kComparison),
    B(kClassComparison, T::kUniqueidentifier, T::kUniqueidentifier, T::kUniqueidentifier, 6,
      R::kComparison),
    B(kClassComparison, T::kGeometry, T::kGeometry, T::kGeometry, 6, R::kComparison),
    // 2-4 logic
    B(kClassAnd, kAnyT, kAnyT, kAnyT, 7, R::kLogical),
    B(kClassOr, kAnyT, kAnyT, kAnyT, 8, R::kLogical),
    U(kClassNot, kAnyT, kAnyT, 9, R::kLogical),
    // 5 add
    B(kClassAdd, T::kSmallint, T::kSmallint, T::kSmallint, 10, R::kCastOperands),
    B(kClassAdd, T::kInteger, T::kInteger, T::kInteger, 11, R::kCastOperands),
    B(kClassAdd, T::kBigint, T::kBigint, T::kBigint, 12, R::kCastOperands),
    B(kClassAdd, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, 13,
      R::kCastOperands),
    B(kClassAdd, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 14, R::kCastOperands),
    B(kClassAdd, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 15, R::kCastOperands),
    B(kClassAdd, T::kDate, T::kTime, T::kTimestamp, 16, R::kCastOperands),
    B(kClassAdd, T::kTime, T::kDate, T::kTimestamp, 16, R::kMirror),
    B(kClassAdd, T::kTime, kAnyT, T::kTime, 17, R::kTimeOperand),
    B(kClassAdd, kAnyT, T::kTime, T::kTime, 17, R::kTimeOperand),
    B(kClassAdd, T::kTimestamp, T::kInteger, T::kTimestamp, 18, R::kCastOperands),
    B(kClassAdd, T::kInteger, T::kTimestamp, T::kTimestamp, 18, R::kMirror),
    B(kClassAdd, T::kTimestamp, T::kVarchar, T::kTimestamp, 19, R::kTimestampDays),
    B(kClassAdd, T::kVarchar, T::kTimestamp, T::kTimestamp, 19, R::kMirror),
    B(kClassAdd, T::kTimestamp, T::kNumeric, T::kTimestamp, 19, R::kTimestampDays),
    B(kClassAdd, T::kNumeric, T::kTimestamp, T::kTimestamp, 19, R::kMirror),
    B(kClassAdd, T::kTimestamp, kAnyT, T::kTime, 17, R::kTimestampOperand),
    B(kClassAdd, kAnyT, T::kTimestamp, T::kTime, 17, R::kTimestampOperand),
    B(kClassAdd, T::kFloat, T::kFloat, T::kFloat, 20, R::kCastOperands),
    B(kClassAdd, T::kDouble, T::kDouble, T::kDouble, 21, R::kCastOperands),
    B(kClassAdd, T::kUnsignedInt, T::kInteger, T::kBigint, 12, R::kBigintOperands),
    B(kClassAdd, T::kInteger, T::kUnsignedInt, T::kBigint, 12, R::kBigintOperands),
    B(kClassAdd, T::kUnsignedSmallint, T::kSmallint, T::kInteger, 11, R::kIntegerOperands),
    B(kClassAdd, T::kSmallint, T::kUnsignedSmallint, T::kInteger, 11, R::kIntegerOperands),
    B(kClassAdd, T::kDouble, T::kInteger, T::kDouble, 21, R::kDoubleOperands),
    B(kClassAdd, T::kInteger, T::kDouble, T::kDouble, 21, R::kDoubleOperands),
    B(kClassAdd, T::kDouble, T::kNumeric, T::kDouble, 21, R::kDoubleOperands),
    B(kClassAdd, T::kNumeric, T::kDouble, T::kDouble, 21, R::kDoubleOperands),
    B(kClassAdd, T::kNumeric, T::kNumeric, T::kNumeric, 22, R::kNumericAdd),
    // 6 subtract
    B(kClassSubtract, T::kSmallint, T::kSmallint, T::kSmallint, 23, R::kCastOperands),
    B(kClassSubtract, T::kInteger, T::kInteger, T::kInteger, 24, R::kCastOperands),
    B(kClassSubtract, T::kBigint, T::kBigint, T::kBigint, 25, R::kCastOperands),
    B(kClassSubtract, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, 26,
      R::kCastOperands),
    B(kClassSubtract, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 27, R::kCastOperands),
    B(kClassSubtract, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 28,
      R::kCastOperands),
    B(kClassSubtract, T::kTime, kAnyT, T::kTime, 17, R::kTimeOperand),
    B(kClassSubtract, kAnyT, T::kTime, T::kTime, 17, R::kTimeOperand),
    B(kClassSubtract, T::kTimestamp, T::kInteger, T::kTimestamp, 29, R::kCastOperands),
    B(kClassSubtract, T::kTimestamp, T::kTimestamp, T::kInteger, 30, R::kCastOperands),
    B(kClassSubtract, T::kTimestamp, T::kVarchar, T::kTimestamp, 31, R::kTimestampDays),
    B(kClassSubtract, T::kTimestamp, T::kNumeric, T::kTimestamp, 31, R::kTimestampDays),
    B(kClassSubtract, T::kFloat, T::kFloat, T::kFloat, 32, R::kCastOperands),
    B(kClassSubtract, T::kDouble, T::kDouble, T::kDouble, 33, R::kCastOperands),
    B(kClassSubtract, T::kUnsignedInt, T::kInteger, T::kBigint, 25, R::kBigintOperands),
    B(kClassSubtract, T::kInteger, T::kUnsignedInt, T::kBigint, 25, R::kBigintOperands),
    B(kClassSubtract, T::kUnsignedSmallint, T::kSmallint, T::kInteger, 24, R::kIntegerOperands),
    B(kClassSubtract, T::kSmallint, T::kUnsignedSmallint, T::kInteger, 24, R::kIntegerOperands),
    B(kClassSubtract, T::kDouble, T::kInteger, T::kDouble, 33, R::kDoubleOperands),
    B(kClassSubtract, T::kInteger, T::kDouble, T::kDouble, 33, R::kDoubleOperands),
    B(kClassSubtract, T::kDouble, T::kNumeric, T::kDouble, 33, R::kDoubleOperands),
    B(kClassSubtract, T::kNumeric, T::kDouble, T::kDouble, 33, R::kDoubleOperands),
    B(kClassSubtract, T::kNumeric, T::kNumeric, T::kNumeric, 34, R::kNumericAdd),
    // 7 multiply
    B(kClassMultiply, T::kInteger, T::kInteger, T::kInteger, 35, R::kCastOperands),
    B(kClassMultiply, T::kBigint, T::kBigint, T::kBigint, 36, R::kCastOperands),
    B(kClassMultiply, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, 37,
      R::kCastOperands),
    B(kClassMultiply, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 38, R::kCastOperands),
    B(kClassMultiply, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 39,
      R::kCastOperands),
    B(kClassMultiply, T::kFloat, T::kFloat, T::kFloat, 40, R::kCastOperands),
    B(kClassMultiply, T::kDouble, T::kDouble, T::kDouble, 41, R::kCastOperands),
    B(kClassMultiply, T::kUnsignedInt, T::kInteger, T::kBigint, 36, R::kBigintOperands),
    B(kClassMultiply, T::kInteger, T::kInteger, T::kBigint, 36, R::kBigintOperands),
    B(kClassMultiply, T::kUnsignedSmallint, T::kSmallint, T::kInteger, 35, R::kIntegerOperands),
    B(kClassMultiply, T::kSmallint, T::kSmallint, T::kInteger, 35, R::kIntegerOperands),
    B(kClassMultiply, T::kDouble, T::kInteger, T::kDouble, 41, R::kDoubleOperands),
    B(kClassMultiply, T::kInteger, T::kDouble, T::kDouble, 41, R::kDoubleOperands),
    B(kClassMultiply, T::kNumeric, T::kDouble, T::kDouble, 41, R::kDoubleOperands),
    B(kClassMultiply, T::kDouble, T::kNumeric, T::kDouble, 41, R::kDoubleOperands),
    B(kClassMultiply, T::kNumeric, T::kNumeric, T::kNumeric, 42, R::kNumericMultiply),
    // 8 divide
    B(kClassDivide, T::kSmallint, T::kSmallint, T::kSmallint, 43, R::kCastOperands),
    B(kClassDivide, T::kInteger, T::kInteger, T::kInteger, 44, R::kCastOperands),
    B(kClassDivide, T::kBigint, T::kBigint, T::kBigint, 45, R::kCastOperands),
    B(kClassDivide, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, 46,
      R::kCastOperands),
    B(kClassDivide, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 47, R::kCastOperands),
    B(kClassDivide, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 48,
      R::kCastOperands),
    B(kClassDivide, T::kFloat, T::kFloat, T::kFloat, 49, R::kCastOperands),
    B(kClassDivide, T::kDouble, T::kDouble, T::kDouble, 50, R::kCastOperands),
    B(kClassDivide, T::kUnsignedInt, T::kInteger, T::kBigint, 45, R::kBigintOperands),
    B(kClassDivide, T::kInteger, T::kUnsignedInt, T::kBigint, 45, R::kBigintOperands),
    B(kClassDivide, T::kUnsignedSmallint, T::kSmallint, T::kInteger, 44, R::kIntegerOperands),
    B(kClassDivide, T::kSmallint, T::kUnsignedSmallint, T::kInteger, 44, R::kIntegerOperands),
    B(kClassDivide, T::kDouble, T::kInteger, T::kDouble, 50, R::kDoubleOperands),
    B(kClassDivide, T::kInteger, T::kDouble, T::kDouble, 50, R::kDoubleOperands),
    B(kClassDivide, T::kDouble, T::kNumeric, T::kDouble, 50, R::kDoubleOperands),
    B(kClassDivide, T::kNumeric, T::kDouble, T::kDouble, 50, R::kDoubleOperands),
    B(kClassDivide, T::kNumeric, T::kNumeric, T::kNumeric, 51, R::kNumericDivide),
// 9-11 bitwise AND, OR, XOR
#define QV_BITWISE(c, bin_op, int_op)                                                             \
  B(c, T::kBinary, T::kBinary, T::kBinary, bin_op, R::kBinaryBitwise),                            \
      B(c, T::kBit, T::kBit, T::kBit, int_op, R::kCastOperands),                                  \
      B(c, T::kTinyint, T::kTinyint, T::kTinyint, int_op, R::kCastOperands),                      \
      B(c, T::kSmallint, T::kSmallint, T::kSmallint, int_op, R::kCastOperands),                   \
      B(c, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, int_op,              \
        R::kCastOperands),                                                                        \
      B(c, T::kInteger, T::kInteger, T::kInteger, int_op, R::kCastOperands),                      \
      B(c, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, int_op, R::kCastOperands),          \
      B(c, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, int_op, R::kCastOperands), \
      B(c, T::kBigint, T::kBigint, T::kBigint, int_op, R::kCastOperands)
    QV_BITWISE(kClassBitAnd, 52, 53),
    QV_BITWISE(kClassBitOr, 54, 55),
    QV_BITWISE(kClassBitXor, 56, 57),
#undef QV_BITWISE
    // 12 bitwise NOT
    U(kClassBitNot, T::kBinary, T::kBinary, 58, R::kBinaryBitwise),
    U(kClassBitNot, T::kBit, T::kBit, 59, R::kCastOperands),
    U(kClassBitNot, T::kTinyint, T::kTinyint, 59, R::kCastOperands),
    U(kClassBitNot, T::kSmallint, T::kSmallint, 59, R::kCastOperands),
    U(kClassBitNot, T::kUnsignedSmallint, T::kUnsignedSmallint, 59, R::kCastOperands),
    U(kClassBitNot, T::kInteger, T::kInteger, 59, R::kCastOperands),
    U(kClassBitNot, T::kUnsignedInt, T::kUnsignedInt, 59, R::kCastOperands),
    U(kClassBitNot, T::kUnsignedBigint, T::kUnsignedBigint, 59, R::kCastOperands),
    U(kClassBitNot, T::kBigint, T::kBigint, 59, R::kCastOperands),
    // 13 concatenation, 14 remainder
    B(kClassConcat, T::kVarchar, T::kVarchar, T::kVarchar, 60, R::kConcat),
    B(kClassRemainder, T::kSmallint, T::kSmallint, T::kSmallint, 61, R::kCastOperands),
    B(kClassRemainder, T::kInteger, T::kInteger, T::kInteger, 62, R::kCastOperands),
    B(kClassRemainder, T::kNumeric, T::kNumeric, T::kNumeric, 63, R::kNumericRemainder),
    // 15-27
    U(kClassConversion, kAnyT, kAnyT, 64, R::kConversion),
    B(kClassLike, T::kVarchar, T::kVarchar, T::kVarchar, 65, R::kLike),
    U(kClassIsTrue, kAnyT, kAnyT, 66, R::kTruthTest),
    U(kClassIsFalse, kAnyT, kAnyT, 67, R::kTruthTest),
    U(kClassIsUnknown, kAnyT, kAnyT, 68, R::kTruthTest),
    U(kClassIsNull, kAnyT, kAnyT, 69, R::kNullTest),
    B(kClassInList, kAnyT, kAnyT, kAnyT, 70, R::kInList),
    B(kClassQuantified, kAnyT, kAnyT, kAnyT, 71, R::kOpcodeOnly22),
    B(kClassExists, kAnyT, kAnyT, kAnyT, 72, R::kOpcodeOnly23),
    B(kClassPassThrough, kAnyT, kAnyT, kAnyT, 73, R::kPassThrough),
    B(kClassBuiltinCall, kAnyT, kAnyT, kAnyT, 74, R::kOpcodeOnly25),
    U(kClassDistinctStep, kAnyT, kAnyT, 75, R::kOpcodeOnly26),
    U(kClassUnaryStep, kAnyT, kAnyT, 76, R::kOpcodeOnly27),
}};

struct ClassIndex {
  std::array<uint8_t, kOperatorClassCount + 1> first{};
};

constexpr ClassIndex BuildClassIndex() {
  ClassIndex index{};
  size_t i = 0;
  for (int c = 0; c < kOperatorClassCount; ++c) {
    index.first[c] = static_cast<uint8_t>(i);
    while (i < kOverloads.size() && kOverloads[i].op_class == c) ++i;
  }
  index.first[kOperatorClassCount] = static_cast<uint8_t>(i);
  return index;
}
constexpr ClassIndex kClassIndex = BuildClassIndex();
static_assert(kClassIndex.first[kOperatorClassCount] == kOperatorOverloadCount,
              "the overloads are grouped by class in order");

}  // namespace

std::span<const DsOperatorOverload> DsOperatorOverloads() { return kOverloads; }

std::span<const DsOperatorOverload> DsOverloadsOfClass(int op_class) {
  if (op_class < 0 || op_class >= kOperatorClassCount) return {};
  const size_t first = kClassIndex.first[static_cast<size_t>(op_class)];
  const size_t end = kClassIndex.first[static_cast<size_t>(op_class) + 1];
  return std::span<const DsOperatorOverload>(kOverloads).subspan(first, end - first);
}

int DsOperatorClassOfCode(DsOp code) {
  switch (code) {
    case DsOp::kNegate:
      return kClassNegate;
    case DsOp::kBitNot:
      return kClassBitNot;
    case DsOp::kBitAnd:
      return kClassBitAnd;
    case DsOp::kBitOr:
      return kClassBitOr;
    case DsOp::kBitXor:
      return kClassBitXor;
    case DsOp::kMultiply:
      return kClassMultiply;
    case DsOp::kDivide:
      return kClassDivide;
    case DsOp::kModulo:
      return kClassRemainder;
    case DsOp::kAdd:
      return kClassAdd;
    case DsOp::kSubtract:
      return kClassSubtract;
    case DsOp::kConcat:
      return kClassConcat;
    case DsOp::kNot:
      return kClassNot;
    case DsOp::kAnd:
      return kClassAnd;
    case DsOp::kOr:
      return kClassOr;
    case DsOp::kGreater:
    case DsOp::kLess:
    case DsOp::kGreaterEqual:
    case DsOp::kLessEqual:
    case DsOp::kEqual:
    case DsOp::kNotEqual:
      return kClassComparison;
    case DsOp::kLike:
      return kClassLike;
    case DsOp::kIsFalse:
      return kClassIsFalse;
    case DsOp::kIsTrue:
      return kClassIsTrue;
    case DsOp::kIsNull:
      return kClassIsNull;
    case DsOp::kIsUnknown:
      return kClassIsUnknown;
    case DsOp::kIn:
      return kClassInList;
    case DsOp::kCast:
      return kClassConversion;
    case DsOp::kItemList:
      return kClassUnaryStep;
    case DsOp::kPassThrough:
      return kClassPassThrough;
    default:
      return -1;
  }
}

}  // namespace zm
