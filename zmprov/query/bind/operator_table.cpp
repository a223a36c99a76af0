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
    U(0, T::kSmallint, T::kSmallint, 0, R::kCastOperands),
    U(0, T::kInteger, T::kInteger, 1, R::kCastOperands),
    U(0, T::kBigint, T::kBigint, 2, R::kCastOperands),
    U(0, T::kNumeric, T::kNumeric, 3, R::kNumericNegate),
    U(0, T::kFloat, T::kFloat, 4, R::kCastOperands),
    U(0, T::kDouble, T::kDouble, 5, R::kCastOperands),
    // 1 comparisons
    B(1, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 6, R::kComparison),
    B(1, T::kInteger, T::kInteger, T::kInteger, 6, R::kComparison),
    B(1, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 6, R::kComparison),
    B(1, T::kBigint, T::kBigint, T::kBigint, 6, R::kComparison),
    B(1, T::kDouble, T::kDouble, T::kDouble, 6, R::kComparison),
    B(1, T::kVarchar, T::kVarchar, T::kVarchar, 6, R::kComparison),
    B(1, T::kBinary, T::kBinary, T::kBinary, 6, R::kComparison),
    B(1, T::kDate, T::kDate, T::kDate, 6, R::kComparison),
    B(1, T::kTime, T::kTime, T::kTime, 6, R::kComparison),
    B(1, T::kTimestampTz, T::kTimestampTz, T::kTimestampTz, 6, R::kComparison),
    B(1, T::kDate, T::kTimestamp, T::kTime, 6, R::kComparison),
    B(1, T::kTime, T::kTimestamp, T::kDate, 6, R::kComparison),
    B(1, T::kTimestamp, T::kTimestamp, T::kTimestamp, 6, R::kComparison),
    B(1, T::kInteger, T::kBigint, T::kUnsignedInt, 6, R::kComparison),
    B(1, T::kUnsignedInt, T::kBigint, T::kInteger, 6, R::kComparison),
    B(1, T::kSmallint, T::kInteger, T::kUnsignedSmallint, 6, R::kComparison),
    B(1, T::kUnsignedSmallint, T::kInteger, T::kSmallint, 6, R::kComparison),
    B(1, T::kInteger, T::kDouble, T::kDouble, 6, R::kComparison),
    B(1, T::kDouble, T::kDouble, T::kInteger, 6, R::kComparison),
    B(1, T::kNumeric, T::kDouble, T::kDouble, 6, R::kComparison),
    B(1, T::kDouble, T::kDouble, T::kNumeric, 6, R::kComparison),
    B(1, T::kNumeric, T::kNumeric, T::kNumeric, 6, R::kComparison),
    B(1, T::kUniqueidentifier, T::kUniqueidentifier, T::kUniqueidentifier, 6, R::kComparison),
    B(1, T::kGeometry, T::kGeometry, T::kGeometry, 6, R::kComparison),
    // 2-4 logic
    B(2, kAnyT, kAnyT, kAnyT, 7, R::kLogical),
    B(3, kAnyT, kAnyT, kAnyT, 8, R::kLogical),
    U(4, kAnyT, kAnyT, 9, R::kLogical),
    // 5 add
    B(5, T::kSmallint, T::kSmallint, T::kSmallint, 10, R::kCastOperands),
    B(5, T::kInteger, T::kInteger, T::kInteger, 11, R::kCastOperands),
    B(5, T::kBigint, T::kBigint, T::kBigint, 12, R::kCastOperands),
    B(5, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, 13, R::kCastOperands),
    B(5, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 14, R::kCastOperands),
    B(5, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 15, R::kCastOperands),
    B(5, T::kDate, T::kTime, T::kTimestamp, 16, R::kCastOperands),
    B(5, T::kTime, T::kDate, T::kTimestamp, 16, R::kMirror),
    B(5, T::kTime, kAnyT, T::kTime, 17, R::kTimeOperand),
    B(5, kAnyT, T::kTime, T::kTime, 17, R::kTimeOperand),
    B(5, T::kTimestamp, T::kInteger, T::kTimestamp, 18, R::kCastOperands),
    B(5, T::kInteger, T::kTimestamp, T::kTimestamp, 18, R::kMirror),
    B(5, T::kTimestamp, T::kVarchar, T::kTimestamp, 19, R::kTimestampDays),
    B(5, T::kVarchar, T::kTimestamp, T::kTimestamp, 19, R::kMirror),
    B(5, T::kTimestamp, T::kNumeric, T::kTimestamp, 19, R::kTimestampDays),
    B(5, T::kNumeric, T::kTimestamp, T::kTimestamp, 19, R::kMirror),
    B(5, T::kTimestamp, kAnyT, T::kTime, 17, R::kTimestampOperand),
    B(5, kAnyT, T::kTimestamp, T::kTime, 17, R::kTimestampOperand),
    B(5, T::kFloat, T::kFloat, T::kFloat, 20, R::kCastOperands),
    B(5, T::kDouble, T::kDouble, T::kDouble, 21, R::kCastOperands),
    B(5, T::kUnsignedInt, T::kInteger, T::kBigint, 12, R::kBigintOperands),
    B(5, T::kInteger, T::kUnsignedInt, T::kBigint, 12, R::kBigintOperands),
    B(5, T::kUnsignedSmallint, T::kSmallint, T::kInteger, 11, R::kIntegerOperands),
    B(5, T::kSmallint, T::kUnsignedSmallint, T::kInteger, 11, R::kIntegerOperands),
    B(5, T::kDouble, T::kInteger, T::kDouble, 21, R::kDoubleOperands),
    B(5, T::kInteger, T::kDouble, T::kDouble, 21, R::kDoubleOperands),
    B(5, T::kDouble, T::kNumeric, T::kDouble, 21, R::kDoubleOperands),
    B(5, T::kNumeric, T::kDouble, T::kDouble, 21, R::kDoubleOperands),
    B(5, T::kNumeric, T::kNumeric, T::kNumeric, 22, R::kNumericAdd),
    // 6 subtract
    B(6, T::kSmallint, T::kSmallint, T::kSmallint, 23, R::kCastOperands),
    B(6, T::kInteger, T::kInteger, T::kInteger, 24, R::kCastOperands),
    B(6, T::kBigint, T::kBigint, T::kBigint, 25, R::kCastOperands),
    B(6, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, 26, R::kCastOperands),
    B(6, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 27, R::kCastOperands),
    B(6, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 28, R::kCastOperands),
    B(6, T::kTime, kAnyT, T::kTime, 17, R::kTimeOperand),
    B(6, kAnyT, T::kTime, T::kTime, 17, R::kTimeOperand),
    B(6, T::kTimestamp, T::kInteger, T::kTimestamp, 29, R::kCastOperands),
    B(6, T::kTimestamp, T::kTimestamp, T::kInteger, 30, R::kCastOperands),
    B(6, T::kTimestamp, T::kVarchar, T::kTimestamp, 31, R::kTimestampDays),
    B(6, T::kTimestamp, T::kNumeric, T::kTimestamp, 31, R::kTimestampDays),
    B(6, T::kFloat, T::kFloat, T::kFloat, 32, R::kCastOperands),
    B(6, T::kDouble, T::kDouble, T::kDouble, 33, R::kCastOperands),
    B(6, T::kUnsignedInt, T::kInteger, T::kBigint, 25, R::kBigintOperands),
    B(6, T::kInteger, T::kUnsignedInt, T::kBigint, 25, R::kBigintOperands),
    B(6, T::kUnsignedSmallint, T::kSmallint, T::kInteger, 24, R::kIntegerOperands),
    B(6, T::kSmallint, T::kUnsignedSmallint, T::kInteger, 24, R::kIntegerOperands),
    B(6, T::kDouble, T::kInteger, T::kDouble, 33, R::kDoubleOperands),
    B(6, T::kInteger, T::kDouble, T::kDouble, 33, R::kDoubleOperands),
    B(6, T::kDouble, T::kNumeric, T::kDouble, 33, R::kDoubleOperands),
    B(6, T::kNumeric, T::kDouble, T::kDouble, 33, R::kDoubleOperands),
    B(6, T::kNumeric, T::kNumeric, T::kNumeric, 34, R::kNumericAdd),
    // 7 multiply
    B(7, T::kInteger, T::kInteger, T::kInteger, 35, R::kCastOperands),
    B(7, T::kBigint, T::kBigint, T::kBigint, 36, R::kCastOperands),
    B(7, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, 37, R::kCastOperands),
    B(7, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 38, R::kCastOperands),
    B(7, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 39, R::kCastOperands),
    B(7, T::kFloat, T::kFloat, T::kFloat, 40, R::kCastOperands),
    B(7, T::kDouble, T::kDouble, T::kDouble, 41, R::kCastOperands),
    B(7, T::kUnsignedInt, T::kInteger, T::kBigint, 36, R::kBigintOperands),
    B(7, T::kInteger, T::kInteger, T::kBigint, 36, R::kBigintOperands),
    B(7, T::kUnsignedSmallint, T::kSmallint, T::kInteger, 35, R::kIntegerOperands),
    B(7, T::kSmallint, T::kSmallint, T::kInteger, 35, R::kIntegerOperands),
    B(7, T::kDouble, T::kInteger, T::kDouble, 41, R::kDoubleOperands),
    B(7, T::kInteger, T::kDouble, T::kDouble, 41, R::kDoubleOperands),
    B(7, T::kNumeric, T::kDouble, T::kDouble, 41, R::kDoubleOperands),
    B(7, T::kDouble, T::kNumeric, T::kDouble, 41, R::kDoubleOperands),
    B(7, T::kNumeric, T::kNumeric, T::kNumeric, 42, R::kNumericMultiply),
    // 8 divide
    B(8, T::kSmallint, T::kSmallint, T::kSmallint, 43, R::kCastOperands),
    B(8, T::kInteger, T::kInteger, T::kInteger, 44, R::kCastOperands),
    B(8, T::kBigint, T::kBigint, T::kBigint, 45, R::kCastOperands),
    B(8, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, 46, R::kCastOperands),
    B(8, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, 47, R::kCastOperands),
    B(8, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, 48, R::kCastOperands),
    B(8, T::kFloat, T::kFloat, T::kFloat, 49, R::kCastOperands),
    B(8, T::kDouble, T::kDouble, T::kDouble, 50, R::kCastOperands),
    B(8, T::kUnsignedInt, T::kInteger, T::kBigint, 45, R::kBigintOperands),
    B(8, T::kInteger, T::kUnsignedInt, T::kBigint, 45, R::kBigintOperands),
    B(8, T::kUnsignedSmallint, T::kSmallint, T::kInteger, 44, R::kIntegerOperands),
    B(8, T::kSmallint, T::kUnsignedSmallint, T::kInteger, 44, R::kIntegerOperands),
    B(8, T::kDouble, T::kInteger, T::kDouble, 50, R::kDoubleOperands),
    B(8, T::kInteger, T::kDouble, T::kDouble, 50, R::kDoubleOperands),
    B(8, T::kDouble, T::kNumeric, T::kDouble, 50, R::kDoubleOperands),
    B(8, T::kNumeric, T::kDouble, T::kDouble, 50, R::kDoubleOperands),
    B(8, T::kNumeric, T::kNumeric, T::kNumeric, 51, R::kNumericDivide),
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
    QV_BITWISE(9, 52, 53),
    QV_BITWISE(10, 54, 55),
    QV_BITWISE(11, 56, 57),
#undef QV_BITWISE
    // 12 bitwise NOT
    U(12, T::kBinary, T::kBinary, 58, R::kBinaryBitwise),
    U(12, T::kBit, T::kBit, 59, R::kCastOperands),
    U(12, T::kTinyint, T::kTinyint, 59, R::kCastOperands),
    U(12, T::kSmallint, T::kSmallint, 59, R::kCastOperands),
    U(12, T::kUnsignedSmallint, T::kUnsignedSmallint, 59, R::kCastOperands),
    U(12, T::kInteger, T::kInteger, 59, R::kCastOperands),
    U(12, T::kUnsignedInt, T::kUnsignedInt, 59, R::kCastOperands),
    U(12, T::kUnsignedBigint, T::kUnsignedBigint, 59, R::kCastOperands),
    U(12, T::kBigint, T::kBigint, 59, R::kCastOperands),
    // 13 concatenation, 14 remainder
    B(13, T::kVarchar, T::kVarchar, T::kVarchar, 60, R::kConcat),
    B(14, T::kSmallint, T::kSmallint, T::kSmallint, 61, R::kCastOperands),
    B(14, T::kInteger, T::kInteger, T::kInteger, 62, R::kCastOperands),
    B(14, T::kNumeric, T::kNumeric, T::kNumeric, 63, R::kNumericRemainder),
    // 15-27
    U(15, kAnyT, kAnyT, 64, R::kConversion),
    B(16, T::kVarchar, T::kVarchar, T::kVarchar, 65, R::kLike),
    U(17, kAnyT, kAnyT, 66, R::kTruthTest),
    U(18, kAnyT, kAnyT, 67, R::kTruthTest),
    U(19, kAnyT, kAnyT, 68, R::kTruthTest),
    U(20, kAnyT, kAnyT, 69, R::kNullTest),
    B(21, kAnyT, kAnyT, kAnyT, 70, R::kInList),
    B(22, kAnyT, kAnyT, kAnyT, 71, R::kOpcodeOnly22),
    B(23, kAnyT, kAnyT, kAnyT, 72, R::kOpcodeOnly23),
    B(24, kAnyT, kAnyT, kAnyT, 73, R::kPassThrough),
    B(25, kAnyT, kAnyT, kAnyT, 74, R::kOpcodeOnly25),
    U(26, kAnyT, kAnyT, 75, R::kOpcodeOnly26),
    U(27, kAnyT, kAnyT, 76, R::kOpcodeOnly27),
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
      return 0;
    case DsOp::kBitNot:
      return 12;
    case DsOp::kBitAnd:
      return 9;
    case DsOp::kBitOr:
      return 10;
    case DsOp::kBitXor:
      return 11;
    case DsOp::kMultiply:
      return 7;
    case DsOp::kDivide:
      return 8;
    case DsOp::kModulo:
      return 14;
    case DsOp::kAdd:
      return 5;
    case DsOp::kSubtract:
      return 6;
    case DsOp::kConcat:
      return 13;
    case DsOp::kNot:
      return 4;
    case DsOp::kAnd:
      return 2;
    case DsOp::kOr:
      return 3;
    case DsOp::kGreater:
    case DsOp::kLess:
    case DsOp::kGreaterEqual:
    case DsOp::kLessEqual:
    case DsOp::kEqual:
    case DsOp::kNotEqual:
      return 1;
    case DsOp::kLike:
      return 16;
    case DsOp::kIsFalse:
      return 18;
    case DsOp::kIsTrue:
      return 17;
    case DsOp::kIsNull:
      return 20;
    case DsOp::kIsUnknown:
      return 19;
    case DsOp::kIn:
      return 21;
    case DsOp::kCast:
      return 15;
    case DsOp::kItemList:
      return 27;
    case DsOp::kPassThrough:
      return kClassPassThrough;
    default:
      return -1;
  }
}

}  // namespace zm
