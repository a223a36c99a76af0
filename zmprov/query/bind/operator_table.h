#pragma once

#include <cstdint>
#include <span>

#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/expr/ds_expr.h"

namespace zm {

// Typing rules of the operator overloads.
enum class DsTypingRule : uint8_t {
  kCastOperands = 0,
  kNumericNegate = 1,
  kComparison = 2,
  kLogical = 3,
  kMirror = 4,
  kTimeOperand = 5,
  kTimestampDays = 6,
  kTimestampOperand = 7,
  kBigintOperands = 8,
  kIntegerOperands = 9,
  kDoubleOperands = 10,
  kNumericAdd = 11,
  kNumericMultiply = 12,
  kNumericDivide = 13,
  kBinaryBitwise = 14,
  kConcat = 15,
  kNumericRemainder = 16,
  kConversion = 17,
  kLike = 18,
  kTruthTest = 19,
  kNullTest = 20,
  kInList = 21,
  kOpcodeOnly22 = 22,
  kOpcodeOnly23 = 23,
  kPassThrough = 24,
  kOpcodeOnly25 = 25,
  kOpcodeOnly26 = 26,
  kOpcodeOnly27 = 27,
};

// Operator classes: the runs of the overload table. Classes 22, 23, 25 and 26 are reached by
// the nodes that use them, without an operator code.
inline constexpr int kClassNegate = 0;
inline constexpr int kClassComparison = 1;
inline constexpr int kClassAnd = 2;
inline constexpr int kClassOr = 3;
inline constexpr int kClassNot = 4;
inline constexpr int kClassAdd = 5;
inline constexpr int kClassSubtract = 6;
inline constexpr int kClassMultiply = 7;
inline constexpr int kClassDivide = 8;
inline constexpr int kClassBitAnd = 9;
inline constexpr int kClassBitOr = 10;
inline constexpr int kClassBitXor = 11;
inline constexpr int kClassBitNot = 12;
inline constexpr int kClassConcat = 13;
inline constexpr int kClassRemainder = 14;
inline constexpr int kClassConversion = 15;
inline constexpr int kClassLike = 16;
inline constexpr int kClassIsTrue = 17;
inline constexpr int kClassIsFalse = 18;
inline constexpr int kClassIsUnknown = 19;
inline constexpr int kClassIsNull = 20;
inline constexpr int kClassInList = 21;
inline constexpr int kClassQuantified = 22;
inline constexpr int kClassExists = 23;
inline constexpr int kClassPassThrough = 24;
inline constexpr int kClassBuiltinCall = 25;
inline constexpr int kClassDistinctStep = 26;
inline constexpr int kClassUnaryStep = 27;
inline constexpr int kOperatorClassCount = 28;
inline constexpr int kOperatorOverloadCount = 171;

// One operator overload: operand types (a unary overload uses `left`), result type, the
// evaluator opcode and the typing rule. Type kNone stands for any type.
struct DsOperatorOverload {
  uint8_t op_class;
  bool unary;
  SqlType result;
  SqlType left;
  SqlType right;
  uint8_t opcode;
  DsTypingRule rule;
};

std::span<const DsOperatorOverload> DsOperatorOverloads();
// The overloads of one class, in table order.
std::span<const DsOperatorOverload> DsOverloadsOfClass(int op_class);
// The class an operator code is bound through; -1 when the code has none.
int DsOperatorClassOfCode(DsOp code);

// Choose among consecutive overloads by their parameter types: the first whose parameters hold
// the arguments, else the last near candidate, else the last of the run. `param(i, k)` gives
// parameter k of overload i.
template <typename ParamOf>
size_t DsBestOverload1(size_t count, SqlType t, ParamOf param) {
  for (size_t i = 0; i < count; ++i) {
    if (TypeCanHold(param(i, 0), t)) return i;
  }
  size_t chosen = count - 1;
  bool found = false;
  for (size_t i = 0; i < count; ++i) {
    if (TypeCanHold(t, param(i, 0))) {
      chosen = i;
      found = true;
    }
  }
  return found ? chosen : count - 1;
}

template <typename ParamOf>
size_t DsBestOverload2(size_t count, SqlType t1, SqlType t2, ParamOf param) {
  for (size_t i = 0; i < count; ++i) {
    if (TypeCanHold(param(i, 0), t1) && TypeCanHold(param(i, 1), t2)) return i;
  }
  auto near = [](SqlType p, SqlType a) { return TypeCanHold(p, a) || TypeCanHold(a, p); };
  size_t chosen = count - 1;
  for (size_t i = 0; i < count; ++i) {
    if (near(param(i, 0), t1) && near(param(i, 1), t2)) chosen = i;
  }
  return chosen;
}

}  // namespace zm
