/*
 * Holds the fixed table of operator overloads and finds the part of it that belongs to one
 * operator. Each entry ties operand types to a result type, an evaluation opcode and a typing
 * rule, and the entries stand grouped by operator class in ascending order. An index built at
 * compile time records where each class begins, so a lookup is two array reads and no search. A
 * caller normally turns an operator code into a class with DsOperatorClassOfCode and passes that
 * to DsOverloadsOfClass. Nothing here changes at run time, and choosing among the entries is left
 * to the caller.
 */
#include "zmprov/query/bind/operator_table.h"

#include <array>

#include "zmprov/query/eval/eval_opcode.h"

namespace zm {
namespace {

using T = SqlType;
using R = DsTypingRule;
// Marks a column for which an entry names no concrete type, as in the logical operators or in TIME
// plus an unnamed operand. The typing rule of such an entry tells how the operands are treated. It
// shares its value with SqlType::kNone, so an entry cannot name kNone as a real operand type.
constexpr T kAnyT = T::kNone;

using O = DsOpcode;
// The item list's step takes the first number past the operations: evaluating it does nothing.
constexpr O kUnaryStepOpcode = static_cast<O>(kDsOpcodeCount);

// Builds an entry for a one-operand operator: the operand goes to the left column and the right
// one is filled with kAnyT. Code that reads the right column should look at the unary flag first,
// since binary entries can hold kAnyT there too.
constexpr DsOperatorOverload U(uint8_t c, T operand, T result, O op, R rule) {
  return {c, true, result, operand, kAnyT, DsOpcodeByte(op), rule};
}
// Builds an entry for a two-operand operator. The arguments run left, right, result, while the
// record stores the result ahead of both operands, so the order changes here. For example
// B(kClassAdd, T::kDate, T::kTime, T::kTimestamp, ...) means DATE + TIME gives TIMESTAMP. All
// three arguments have the same type, so the compiler accepts them in a wrong order.
constexpr DsOperatorOverload B(uint8_t c, T l, T r, T result, O op, R rule) {
  return {c, false, result, l, r, DsOpcodeByte(op), rule};
}

// Comparison overloads carry their comparison type as result; binding makes the node boolean.
constexpr std::array<DsOperatorOverload, kOperatorOverloadCount> kOverloads = {{
    // 0 unary minus
    U(kClassNegate, T::kSmallint, T::kSmallint, O::kNeg16, R::kCastOperands),
    U(kClassNegate, T::kInteger, T::kInteger, O::kNeg32, R::kCastOperands),
    U(kClassNegate, T::kBigint, T::kBigint, O::kNeg64, R::kCastOperands),
    U(kClassNegate, T::kNumeric, T::kNumeric, O::kNegNumeric, R::kNumericNegate),
    U(kClassNegate, T::kFloat, T::kFloat, O::kNegFloat, R::kCastOperands),
    U(kClassNegate, T::kDouble, T::kDouble, O::kNegDouble, R::kCastOperands),
    // 1 comparisons
    B(kClassComparison, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, O::kCompare,
      R::kComparison),
    B(kClassComparison, T::kInteger, T::kInteger, T::kInteger, O::kCompare, R::kComparison),
    B(kClassComparison, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, O::kCompare,
      R::kComparison),
    B(kClassComparison, T::kBigint, T::kBigint, T::kBigint, O::kCompare, R::kComparison),
    B(kClassComparison, T::kDouble, T::kDouble, T::kDouble, O::kCompare, R::kComparison),
    B(kClassComparison, T::kVarchar, T::kVarchar, T::kVarchar, O::kCompare, R::kComparison),
    B(kClassComparison, T::kBinary, T::kBinary, T::kBinary, O::kCompare, R::kComparison),
    B(kClassComparison, T::kDate, T::kDate, T::kDate, O::kCompare, R::kComparison),
    B(kClassComparison, T::kTime, T::kTime, T::kTime, O::kCompare, R::kComparison),
    B(kClassComparison, T::kTimestampTz, T::kTimestampTz, T::kTimestampTz, O::kCompare,
      R::kComparison),
    B(kClassComparison, T::kDate, T::kTimestamp, T::kTime, O::kCompare, R::kComparison),
    B(kClassComparison, T::kTime, T::kTimestamp, T::kDate, O::kCompare, R::kComparison),
    B(kClassComparison, T::kTimestamp, T::kTimestamp, T::kTimestamp, O::kCompare, R::kComparison),
    B(kClassComparison, T::kInteger, T::kBigint, T::kUnsignedInt, O::kCompare, R::kComparison),
    B(kClassComparison, T::kUnsignedInt, T::kBigint, T::kInteger, O::kCompare, R::kComparison),
    B(kClassComparison, T::kSmallint, T::kInteger, T::kUnsignedSmallint, O::kCompare,
      R::kComparison),
    B(kClassComparison, T::kUnsignedSmallint, T::kInteger, T::kSmallint, O::kCompare,
      R::kComparison),
    B(kClassComparison, T::kInteger, T::kDouble, T::kDouble, O::kCompare, R::kComparison),
    B(kClassComparison, T::kDouble, T::kDouble, T::kInteger, O::kCompare, R::kComparison),
    B(kClassComparison, T::kNumeric, T::kDouble, T::kDouble, O::kCompare, R::kComparison),
    B(kClassComparison, T::kDouble, T::kDouble, T::kNumeric, O::kCompare, R::kComparison),
    B(kClassComparison, T::kNumeric, T::kNumeric, T::kNumeric, O::kCompare, R::kComparison),
    B(kClassComparison, T::kUniqueidentifier, T::kUniqueidentifier, T::kUniqueidentifier,
      O::kCompare, R::kComparison),
    B(kClassComparison, T::kGeometry, T::kGeometry, T::kGeometry, O::kCompare, R::kComparison),
    // 2-4 logic
    B(kClassAnd, kAnyT, kAnyT, kAnyT, O::kAnd, R::kLogical),
    B(kClassOr, kAnyT, kAnyT, kAnyT, O::kOr, R::kLogical),
    U(kClassNot, kAnyT, kAnyT, O::kNot, R::kLogical),
    // 5 add
    B(kClassAdd, T::kSmallint, T::kSmallint, T::kSmallint, O::kAdd16, R::kCastOperands),
    B(kClassAdd, T::kInteger, T::kInteger, T::kInteger, O::kAdd32, R::kCastOperands),
    B(kClassAdd, T::kBigint, T::kBigint, T::kBigint, O::kAdd64, R::kCastOperands),
    B(kClassAdd, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, O::kAddU16,
      R::kCastOperands),
    B(kClassAdd, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, O::kAddU32, R::kCastOperands),
    B(kClassAdd, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, O::kAddU64,
      R::kCastOperands),
    B(kClassAdd, T::kDate, T::kTime, T::kTimestamp, O::kDatePlusTime, R::kCastOperands),
    B(kClassAdd, T::kTime, T::kDate, T::kTimestamp, O::kDatePlusTime, R::kMirror),
    B(kClassAdd, T::kTime, kAnyT, T::kTime, O::kCopyOwnType, R::kTimeOperand),
    B(kClassAdd, kAnyT, T::kTime, T::kTime, O::kCopyOwnType, R::kTimeOperand),
    B(kClassAdd, T::kTimestamp, T::kInteger, T::kTimestamp, O::kTsPlusDays, R::kCastOperands),
    B(kClassAdd, T::kInteger, T::kTimestamp, T::kTimestamp, O::kTsPlusDays, R::kMirror),
    B(kClassAdd, T::kTimestamp, T::kVarchar, T::kTimestamp, O::kTsPlusNumericDays,
      R::kTimestampDays),
    B(kClassAdd, T::kVarchar, T::kTimestamp, T::kTimestamp, O::kTsPlusNumericDays, R::kMirror),
    B(kClassAdd, T::kTimestamp, T::kNumeric, T::kTimestamp, O::kTsPlusNumericDays,
      R::kTimestampDays),
    B(kClassAdd, T::kNumeric, T::kTimestamp, T::kTimestamp, O::kTsPlusNumericDays, R::kMirror),
    B(kClassAdd, T::kTimestamp, kAnyT, T::kTime, O::kCopyOwnType, R::kTimestampOperand),
    B(kClassAdd, kAnyT, T::kTimestamp, T::kTime, O::kCopyOwnType, R::kTimestampOperand),
    B(kClassAdd, T::kFloat, T::kFloat, T::kFloat, O::kAddFloat, R::kCastOperands),
    B(kClassAdd, T::kDouble, T::kDouble, T::kDouble, O::kAddDouble, R::kCastOperands),
    B(kClassAdd, T::kUnsignedInt, T::kInteger, T::kBigint, O::kAdd64, R::kBigintOperands),
    B(kClassAdd, T::kInteger, T::kUnsignedInt, T::kBigint, O::kAdd64, R::kBigintOperands),
    B(kClassAdd, T::kUnsignedSmallint, T::kSmallint, T::kInteger, O::kAdd32, R::kIntegerOperands),
    B(kClassAdd, T::kSmallint, T::kUnsignedSmallint, T::kInteger, O::kAdd32, R::kIntegerOperands),
    B(kClassAdd, T::kDouble, T::kInteger, T::kDouble, O::kAddDouble, R::kDoubleOperands),
    B(kClassAdd, T::kInteger, T::kDouble, T::kDouble, O::kAddDouble, R::kDoubleOperands),
    B(kClassAdd, T::kDouble, T::kNumeric, T::kDouble, O::kAddDouble, R::kDoubleOperands),
    B(kClassAdd, T::kNumeric, T::kDouble, T::kDouble, O::kAddDouble, R::kDoubleOperands),
    B(kClassAdd, T::kNumeric, T::kNumeric, T::kNumeric, O::kAddNumeric, R::kNumericAdd),
    // 6 subtract
    B(kClassSubtract, T::kSmallint, T::kSmallint, T::kSmallint, O::kSub16, R::kCastOperands),
    B(kClassSubtract, T::kInteger, T::kInteger, T::kInteger, O::kSub32, R::kCastOperands),
    B(kClassSubtract, T::kBigint, T::kBigint, T::kBigint, O::kSub64, R::kCastOperands),
    B(kClassSubtract, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, O::kSubU16,
      R::kCastOperands),
    B(kClassSubtract, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, O::kSubU32,
      R::kCastOperands),
    B(kClassSubtract, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, O::kSubU64,
      R::kCastOperands),
    B(kClassSubtract, T::kTime, kAnyT, T::kTime, O::kCopyOwnType, R::kTimeOperand),
    B(kClassSubtract, kAnyT, T::kTime, T::kTime, O::kCopyOwnType, R::kTimeOperand),
    B(kClassSubtract, T::kTimestamp, T::kInteger, T::kTimestamp, O::kTsMinusDays, R::kCastOperands),
    B(kClassSubtract, T::kTimestamp, T::kTimestamp, T::kInteger, O::kTsMinusTs, R::kCastOperands),
    B(kClassSubtract, T::kTimestamp, T::kVarchar, T::kTimestamp, O::kTsMinusNumericDays,
      R::kTimestampDays),
    B(kClassSubtract, T::kTimestamp, T::kNumeric, T::kTimestamp, O::kTsMinusNumericDays,
      R::kTimestampDays),
    B(kClassSubtract, T::kFloat, T::kFloat, T::kFloat, O::kSubFloat, R::kCastOperands),
    B(kClassSubtract, T::kDouble, T::kDouble, T::kDouble, O::kSubDouble, R::kCastOperands),
    B(kClassSubtract, T::kUnsignedInt, T::kInteger, T::kBigint, O::kSub64, R::kBigintOperands),
    B(kClassSubtract, T::kInteger, T::kUnsignedInt, T::kBigint, O::kSub64, R::kBigintOperands),
    B(kClassSubtract, T::kUnsignedSmallint, T::kSmallint, T::kInteger, O::kSub32,
      R::kIntegerOperands),
    B(kClassSubtract, T::kSmallint, T::kUnsignedSmallint, T::kInteger, O::kSub32,
      R::kIntegerOperands),
    B(kClassSubtract, T::kDouble, T::kInteger, T::kDouble, O::kSubDouble, R::kDoubleOperands),
    B(kClassSubtract, T::kInteger, T::kDouble, T::kDouble, O::kSubDouble, R::kDoubleOperands),
    B(kClassSubtract, T::kDouble, T::kNumeric, T::kDouble, O::kSubDouble, R::kDoubleOperands),
    B(kClassSubtract, T::kNumeric, T::kDouble, T::kDouble, O::kSubDouble, R::kDoubleOperands),
    B(kClassSubtract, T::kNumeric, T::kNumeric, T::kNumeric, O::kSubNumeric, R::kNumericAdd),
    // 7 multiply
    B(kClassMultiply, T::kInteger, T::kInteger, T::kInteger, O::kMul32, R::kCastOperands),
    B(kClassMultiply, T::kBigint, T::kBigint, T::kBigint, O::kMul64, R::kCastOperands),
    B(kClassMultiply, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, O::kMulU16,
      R::kCastOperands),
    B(kClassMultiply, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, O::kMulU32,
      R::kCastOperands),
    B(kClassMultiply, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, O::kMulU64,
      R::kCastOperands),
    B(kClassMultiply, T::kFloat, T::kFloat, T::kFloat, O::kMulFloat, R::kCastOperands),
    B(kClassMultiply, T::kDouble, T::kDouble, T::kDouble, O::kMulDouble, R::kCastOperands),
    B(kClassMultiply, T::kUnsignedInt, T::kInteger, T::kBigint, O::kMul64, R::kBigintOperands),
    B(kClassMultiply, T::kInteger, T::kInteger, T::kBigint, O::kMul64, R::kBigintOperands),
    B(kClassMultiply, T::kUnsignedSmallint, T::kSmallint, T::kInteger, O::kMul32,
      R::kIntegerOperands),
    B(kClassMultiply, T::kSmallint, T::kSmallint, T::kInteger, O::kMul32, R::kIntegerOperands),
    B(kClassMultiply, T::kDouble, T::kInteger, T::kDouble, O::kMulDouble, R::kDoubleOperands),
    B(kClassMultiply, T::kInteger, T::kDouble, T::kDouble, O::kMulDouble, R::kDoubleOperands),
    B(kClassMultiply, T::kNumeric, T::kDouble, T::kDouble, O::kMulDouble, R::kDoubleOperands),
    B(kClassMultiply, T::kDouble, T::kNumeric, T::kDouble, O::kMulDouble, R::kDoubleOperands),
    B(kClassMultiply, T::kNumeric, T::kNumeric, T::kNumeric, O::kMulNumeric, R::kNumericMultiply),
    // 8 divide
    B(kClassDivide, T::kSmallint, T::kSmallint, T::kSmallint, O::kDiv16, R::kCastOperands),
    B(kClassDivide, T::kInteger, T::kInteger, T::kInteger, O::kDiv32, R::kCastOperands),
    B(kClassDivide, T::kBigint, T::kBigint, T::kBigint, O::kDiv64, R::kCastOperands),
    B(kClassDivide, T::kUnsignedSmallint, T::kUnsignedSmallint, T::kUnsignedSmallint, O::kDivU16,
      R::kCastOperands),
    B(kClassDivide, T::kUnsignedInt, T::kUnsignedInt, T::kUnsignedInt, O::kDivU32,
      R::kCastOperands),
    B(kClassDivide, T::kUnsignedBigint, T::kUnsignedBigint, T::kUnsignedBigint, O::kDivU64,
      R::kCastOperands),
    B(kClassDivide, T::kFloat, T::kFloat, T::kFloat, O::kDivFloat, R::kCastOperands),
    B(kClassDivide, T::kDouble, T::kDouble, T::kDouble, O::kDivDouble, R::kCastOperands),
    B(kClassDivide, T::kUnsignedInt, T::kInteger, T::kBigint, O::kDiv64, R::kBigintOperands),
    B(kClassDivide, T::kInteger, T::kUnsignedInt, T::kBigint, O::kDiv64, R::kBigintOperands),
    B(kClassDivide, T::kUnsignedSmallint, T::kSmallint, T::kInteger, O::kDiv32,
      R::kIntegerOperands),
    B(kClassDivide, T::kSmallint, T::kUnsignedSmallint, T::kInteger, O::kDiv32,
      R::kIntegerOperands),
    B(kClassDivide, T::kDouble, T::kInteger, T::kDouble, O::kDivDouble, R::kDoubleOperands),
    B(kClassDivide, T::kInteger, T::kDouble, T::kDouble, O::kDivDouble, R::kDoubleOperands),
    B(kClassDivide, T::kDouble, T::kNumeric, T::kDouble, O::kDivDouble, R::kDoubleOperands),
    B(kClassDivide, T::kNumeric, T::kDouble, T::kDouble, O::kDivDouble, R::kDoubleOperands),
    B(kClassDivide, T::kNumeric, T::kNumeric, T::kNumeric, O::kDivNumeric, R::kNumericDivide),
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
    QV_BITWISE(kClassBitAnd, O::kBinAnd, O::kIntAnd),
    QV_BITWISE(kClassBitOr, O::kBinOr, O::kIntOr),
    QV_BITWISE(kClassBitXor, O::kBinXor, O::kIntXor),
#undef QV_BITWISE
    // 12 bitwise NOT
    U(kClassBitNot, T::kBinary, T::kBinary, O::kBinNot, R::kBinaryBitwise),
    U(kClassBitNot, T::kBit, T::kBit, O::kIntNot, R::kCastOperands),
    U(kClassBitNot, T::kTinyint, T::kTinyint, O::kIntNot, R::kCastOperands),
    U(kClassBitNot, T::kSmallint, T::kSmallint, O::kIntNot, R::kCastOperands),
    U(kClassBitNot, T::kUnsignedSmallint, T::kUnsignedSmallint, O::kIntNot, R::kCastOperands),
    U(kClassBitNot, T::kInteger, T::kInteger, O::kIntNot, R::kCastOperands),
    U(kClassBitNot, T::kUnsignedInt, T::kUnsignedInt, O::kIntNot, R::kCastOperands),
    U(kClassBitNot, T::kUnsignedBigint, T::kUnsignedBigint, O::kIntNot, R::kCastOperands),
    U(kClassBitNot, T::kBigint, T::kBigint, O::kIntNot, R::kCastOperands),
    // 13 concatenation, 14 remainder
    B(kClassConcat, T::kVarchar, T::kVarchar, T::kVarchar, O::kConcat, R::kConcat),
    B(kClassRemainder, T::kSmallint, T::kSmallint, T::kSmallint, O::kRem16, R::kCastOperands),
    B(kClassRemainder, T::kInteger, T::kInteger, T::kInteger, O::kRem32, R::kCastOperands),
    B(kClassRemainder, T::kNumeric, T::kNumeric, T::kNumeric, O::kRemNumeric, R::kNumericRemainder),
    // 15-27
    U(kClassConversion, kAnyT, kAnyT, O::kCast, R::kConversion),
    B(kClassLike, T::kVarchar, T::kVarchar, T::kVarchar, O::kLike, R::kLike),
    U(kClassIsTrue, kAnyT, kAnyT, O::kIsTrue, R::kTruthTest),
    U(kClassIsFalse, kAnyT, kAnyT, O::kIsFalse, R::kTruthTest),
    U(kClassIsUnknown, kAnyT, kAnyT, O::kIsUnknown, R::kTruthTest),
    U(kClassIsNull, kAnyT, kAnyT, O::kIsNull, R::kNullTest),
    B(kClassInList, kAnyT, kAnyT, kAnyT, O::kNoOp, R::kInList),
    B(kClassQuantified, kAnyT, kAnyT, kAnyT, O::kQuantified, R::kOpcodeOnly22),
    B(kClassExists, kAnyT, kAnyT, kAnyT, O::kExists, R::kOpcodeOnly23),
    B(kClassPassThrough, kAnyT, kAnyT, kAnyT, O::kPassThrough, R::kPassThrough),
    B(kClassBuiltinCall, kAnyT, kAnyT, kAnyT, O::kBuiltin, R::kOpcodeOnly25),
    U(kClassDistinctStep, kAnyT, kAnyT, O::kDistinctStep, R::kOpcodeOnly26),
    U(kClassUnaryStep, kAnyT, kAnyT, kUnaryStepOpcode, R::kOpcodeOnly27),
}};

// Start offsets of the classes in kOverloads. Class c covers the entries from first[c] up to but
// not including first[c + 1], which is why there is one element more than there are classes.
// Offsets are single bytes, so the table can hold at most 255 entries before the index needs a
// wider type.
struct ClassIndex {
  std::array<uint8_t, kOperatorClassCount + 1> first{};
};

// Walks the table once with a single cursor that moves forward only. Entries of a class must
// therefore be adjacent, and the classes must come in ascending order: an entry out of place stops
// the cursor, and everything from there on is left unclaimed.
constexpr ClassIndex BuildClassIndex() {
  ClassIndex index{};
  size_t i = 0;
  for (int c = 0; c < kOperatorClassCount; ++c) {
    // The start is stored before the cursor moves. A class without entries gets the same offset as
    // the class after it, which makes its range empty. With six negation entries, class 0 starts
    // at 0 and class 1 at 6.
    index.first[c] = static_cast<uint8_t>(i);
    while (i < kOverloads.size() && kOverloads[i].op_class == c) ++i;
  }
  // The closing offset gives the last class its end and shows how many entries the walk has
  // claimed.
  index.first[kOperatorClassCount] = static_cast<uint8_t>(i);
  return index;
}
// Being constexpr, the index is computed by the compiler, so it is ready before any static
// initializer could ask for it.
constexpr ClassIndex kClassIndex = BuildClassIndex();
// Catches three mistakes at compile time. An entry outside its group stops the walk early. A
// declared count larger than the list leaves zero-filled entries of class 0 at the end, which are
// not claimed either. A count above 255 does not survive the byte-sized offset and no longer
// matches. When adding an overload, raise kOperatorOverloadCount as well.
static_assert(kClassIndex.first[kOperatorClassCount] == kOperatorOverloadCount,
              "the overloads are grouped by class in order");

}  // namespace

// The view covers the static table itself, so it needs no release and stays valid for the life of
// the program.
std::span<const DsOperatorOverload> DsOperatorOverloads() { return kOverloads; }

// The entries come back in table order, as a view and not a copy. If a caller takes the first
// match, the order within a class decides which overload wins, so inserting an entry in the middle
// of a group can matter.
std::span<const DsOperatorOverload> DsOverloadsOfClass(int op_class) {
  // Accepts the -1 that DsOperatorClassOfCode gives for an operator without a class, so the two
  // calls can be chained and yield an empty view.
  if (op_class < 0 || op_class >= kOperatorClassCount) return {};
  const size_t first = kClassIndex.first[static_cast<size_t>(op_class)];
  // Reading one past the class is valid even for the last class because of the closing offset. For
  // class 1 the offsets are 6 and 30, giving its 24 comparison entries.
  const size_t end = kClassIndex.first[static_cast<size_t>(op_class) + 1];
  return std::span<const DsOperatorOverload>(kOverloads).subspan(first, end - first);
}

// Maps an operator code to its class number, or to -1. Some classes are not reachable from here:
// kClassQuantified, kClassExists, kClassBuiltinCall and kClassDistinctStep have entries in the
// table but no operator code in this switch, so their class must be given directly.
int DsOperatorClassOfCode(DsOp code) {
  switch (code) {
    // Negation has entries for the signed types from SMALLINT up, NUMERIC, FLOAT and DOUBLE; the
    // table lists none for an unsigned type or TINYINT.
    case DsOp::kNegate:
      return kClassNegate;
    // The integer entries of this class share the opcode kIntNot whatever their width; only BINARY
    // has a different one.
    case DsOp::kBitNot:
      return kClassBitNot;
    // AND, OR and XOR get the same nine operand types from one macro, so a type added there
    // reaches all three. As with NOT, the integer widths share an opcode.
    case DsOp::kBitAnd:
      return kClassBitAnd;
    case DsOp::kBitOr:
      return kClassBitOr;
    case DsOp::kBitXor:
      return kClassBitXor;
    case DsOp::kMultiply:
      return kClassMultiply;
    // Numeric division has a typing rule of its own, while numeric addition and subtraction share
    // kNumericAdd.
    case DsOp::kDivide:
      return kClassDivide;
    // Remainder is the narrowest of the arithmetic classes, with entries for SMALLINT, INTEGER and
    // NUMERIC only.
    case DsOp::kModulo:
      return kClassRemainder;
    // Addition is listed in both operand orders for dates and times. TIME + DATE carries the same
    // opcode as DATE + TIME and is marked kMirror, so one evaluation step serves both. Mixed signs
    // move to a wider signed type: UNSIGNED INT + INTEGER gives BIGINT.
    case DsOp::kAdd:
      return kClassAdd;
    // Subtraction has no kMirror entries because its operands cannot be exchanged: TIMESTAMP -
    // INTEGER is listed, INTEGER - TIMESTAMP is not. TIMESTAMP - TIMESTAMP gives an INTEGER.
    case DsOp::kSubtract:
      return kClassSubtract;
    // The single entry takes VARCHAR on both sides, so operands of other types have no entry of
    // their own.
    case DsOp::kConcat:
      return kClassConcat;
    // NOT is unary but stands in the table right after AND and OR and follows the same kLogical
    // rule, with no operand type named.
    case DsOp::kNot:
      return kClassNot;
    case DsOp::kAnd:
      return kClassAnd;
    case DsOp::kOr:
      return kClassOr;
    // All six comparisons share a class whose entries carry the one opcode kCompare. Neither the
    // class nor the overload tells > from =, so the operator code must be kept alongside them.
    case DsOp::kGreater:
    case DsOp::kLess:
    case DsOp::kGreaterEqual:
    case DsOp::kLessEqual:
    case DsOp::kEqual:
    case DsOp::kNotEqual:
      return kClassComparison;
    // LIKE is kept apart from the comparisons, with its own opcode and typing rule and a single
    // VARCHAR entry.
    case DsOp::kLike:
      return kClassLike;
    // The tests for true, false and unknown have separate classes and opcodes but share the
    // kTruthTest rule; the NULL test follows kNullTest instead.
    case DsOp::kIsFalse:
      return kClassIsFalse;
    case DsOp::kIsTrue:
      return kClassIsTrue;
    case DsOp::kIsNull:
      return kClassIsNull;
    case DsOp::kIsUnknown:
      return kClassIsUnknown;
    // The entry for IN carries kNoOp, so the opcode found through this class does no membership
    // test by itself.
    case DsOp::kIn:
      return kClassInList;
    // Conversion nodes made by DsMakeCast already have the kCast opcode that this class lists.
    case DsOp::kCast:
      return kClassConversion;
    // This class leads to the step opcode placed just past the real operations, so its value must
    // not be used to index a table sized by kDsOpcodeCount.
    case DsOp::kItemList:
      return kClassUnaryStep;
    case DsOp::kPassThrough:
      return kClassPassThrough;
    // A new operator code ends up here without a compiler complaint, because the default label
    // silences warnings about unhandled enumerators. It needs a case above before its overloads
    // can be found.
    default:
      return -1;
  }
}

}  // namespace zm
