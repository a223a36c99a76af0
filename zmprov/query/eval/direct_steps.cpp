/*
 * Supplies specialized functions for frequent evaluation steps, so that their operands are loaded
 * and combined without the general operator evaluation. A selector maps a step's opcode, and for
 * comparisons also the left operand's type, to a template instance, or to nullptr when there is
 * none. The chosen functions read the operand slots and write the result slot; cases they do not
 * cover are passed on to the general step, which also records where an error arose.
 */
#include "zmprov/query/eval/direct_steps.h"

#include <type_traits>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/eval/eval_opcode.h"
#include "zmprov/query/eval/expr_compiler.h"
#include "zmprov/query/functions/builtin_call.h"

namespace zm {
namespace {

// The operators work on unsigned operands of 32 or 64 bits. A 16-bit type would be promoted to
// signed int, where 65535 * 65535 overflows.
struct Add {
  template <typename U>
  static U Apply(U a, U b) {
    return static_cast<U>(a + b);
  }
};
struct Subtract {
  template <typename U>
  static U Apply(U a, U b) {
    return static_cast<U>(a - b);
  }
};
struct Multiply {
  template <typename U>
  static U Apply(U a, U b) {
    return static_cast<U>(a * b);
  }
};

// Wrapping arithmetic goes through the unsigned type of the same width.
template <typename T, typename Op>
bool Wrapped(DsEvalContext&, const DsEvalStep& s) {
  if (s.left->null || s.right->null) {
    s.result->SetNull();
    return true;
  }
  using U = std::make_unsigned_t<T>;
  // Signed overflow is undefined in C++, unsigned wraps: 2147483647 + 1 is stored as -2147483648.
  // The result bits are the same for signed and unsigned operands, so both opcodes share one
  // instance.
  const auto a = static_cast<U>(s.left->value.Load<T>());
  const auto b = static_cast<U>(s.right->value.Load<T>());
  s.result->value.Store<T>(static_cast<T>(Op::Apply(a, b)));
  s.result->SetValue();
  return true;
}

// A divisor of 0 raises and one of -1 has a result of its own: both go the general way.
template <typename T, bool kRemainder>
bool Divided(DsEvalContext& c, const DsEvalStep& s) {
  // Comes before the divisor test, so NULL divided by 0 is NULL and raises nothing.
  if (s.left->null || s.right->null) {
    s.result->SetNull();
    return true;
  }
  const T a = s.left->value.Load<T>();
  const T b = s.right->value.Load<T>();
  // The lowest value divided by -1 does not fit its type, for example -2147483648 / -1, and is
  // undefined in C++. Other quotients are cut toward zero: -7 / 2 is -3 with remainder -1.
  if (b == 0 || b == -1) return DsGeneralStep(c, s);
  s.result->value.Store<T>(static_cast<T>(kRemainder ? a % b : a / b));
  s.result->SetValue();
  return true;
}

// Turns a three-way order into the truth of one test, chosen at compile time. The default stands
// for kNotEqual, as ComparisonFor instantiates no other remaining code.
template <DsOp kTest>
bool Holds(int order) {
  switch (kTest) {
    case DsOp::kGreater:
      return order > 0;
    case DsOp::kLess:
      return order < 0;
    case DsOp::kGreaterEqual:
      return order >= 0;
    case DsOp::kLessEqual:
      return order <= 0;
    case DsOp::kEqual:
      return order == 0;
    default:
      return order != 0;
  }
}

// The left operand's type decides, as in ValueRef::CompareSameType.
template <typename T, SqlType kType, DsOp kTest>
bool Compared(DsEvalContext& c, const DsEvalStep& s) {
  if (s.left->null || s.right->null) {
    s.result->SetNull();
    return true;
  }
  const ValueRef& a = s.left->value;
  // Checked on each run, because Load reads the bytes as T whatever the slot holds. The right
  // operand is loaded unchecked and must have the same type.
  if (a.Type() != kType) return DsGeneralStep(c, s);
  const T x = a.Load<T>();
  const T y = s.right->value.Load<T>();
  s.result->SetTruth(Holds<kTest>(x < y ? -1 : (x == y ? 0 : 1)));
  return true;
}

template <typename T, SqlType kType>
DsStepFunction ComparisonFor(DsOp test) {
  switch (test) {
    case DsOp::kGreater:
      return Compared<T, kType, DsOp::kGreater>;
    case DsOp::kLess:
      return Compared<T, kType, DsOp::kLess>;
    case DsOp::kGreaterEqual:
      return Compared<T, kType, DsOp::kGreaterEqual>;
    case DsOp::kLessEqual:
      return Compared<T, kType, DsOp::kLessEqual>;
    case DsOp::kEqual:
      return Compared<T, kType, DsOp::kEqual>;
    case DsOp::kNotEqual:
      return Compared<T, kType, DsOp::kNotEqual>;
    default:
      return nullptr;
  }
}

// Needs a step with a node, whose code names the test; only the three integer types have direct
// comparisons.
DsStepFunction ComparisonFor(const DsEvalStep& s) {
  switch (s.left->value.Type()) {
    case SqlType::kSmallint:
      return ComparisonFor<int16_t, SqlType::kSmallint>(s.node->code);
    case SqlType::kInteger:
      return ComparisonFor<int32_t, SqlType::kInteger>(s.node->code);
    case SqlType::kBigint:
      return ComparisonFor<int64_t, SqlType::kBigint>(s.node->code);
    default:
      return nullptr;
  }
}

bool Builtin(DsEvalContext& c, const DsEvalStep& s) {
  if (!DsEvalBuiltin(*s.call)) {
    // A call step may come without a node; its error is then recorded at position 0.
    c.RecordErrorPosition(s.node != nullptr ? s.node->position : 0);
    return false;
  }
  s.result->truth = !s.result->null;
  return true;
}

}  // namespace

// Failure shows in two ways: a false return is passed on as it is, while an error left pending
// after a true return gets its position recorded here. The step must have a node for that.
bool DsGeneralStep(DsEvalContext& c, const DsEvalStep& s) {
  if (!DsEvaluateOperator(c, s)) return false;
  if (ErrorPending()) {
    c.RecordErrorPosition(s.node->position);
    return false;
  }
  return true;
}

// The choice rests on the step as it stands at the time of the call, so operands and opcode must
// be set before.
DsStepFunction DsDirectStepFunction(const DsEvalStep& s) {
  if (s.kind != DsStepKind::kOperator || s.left == nullptr || s.right == nullptr) return nullptr;
  switch (static_cast<DsOpcode>(s.opcode)) {
    case DsOpcode::kAdd32:
    case DsOpcode::kAddU32:
      return Wrapped<int32_t, Add>;
    case DsOpcode::kAdd64:
    case DsOpcode::kAddU64:
      return Wrapped<int64_t, Add>;
    case DsOpcode::kSub32:
    case DsOpcode::kSubU32:
      return Wrapped<int32_t, Subtract>;
    case DsOpcode::kSub64:
    case DsOpcode::kSubU64:
      return Wrapped<int64_t, Subtract>;
    case DsOpcode::kMul32:
    case DsOpcode::kMulU32:
      return Wrapped<int32_t, Multiply>;
    case DsOpcode::kMul64:
    case DsOpcode::kMulU64:
      return Wrapped<int64_t, Multiply>;
    case DsOpcode::kDiv32:
      return Divided<int32_t, false>;
    case DsOpcode::kDiv64:
      return Divided<int64_t, false>;
    // Remainder is direct only for 32 bits.
    case DsOpcode::kRem32:
      return Divided<int32_t, true>;
    case DsOpcode::kCompare:
      return ComparisonFor(s);
    case DsOpcode::kBuiltin:
      return s.call != nullptr ? Builtin : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace zm
