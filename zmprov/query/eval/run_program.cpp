#include <type_traits>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/eval/eval_opcode.h"
#include "zmprov/query/eval/expr_compiler.h"

namespace zm {
namespace {

constexpr int kPredicateFalse = -1;
constexpr int kPredicateUnknown = 0;
constexpr int kPredicateTrue = 1;

bool Copy(DsEvalContext& c, const DsEvalStep& s) {
  DsSlot& to = *s.result;
  const DsSlot& from = *s.left;
  if (from.null) {
    to.SetNull();
    return true;
  }
  to.null = false;
  to.truth = from.truth;
  if (&to == &from || to.value.Type() == static_cast<SqlType>(kConditionType)) return true;
  if (to.value.Type() == from.value.Type() && to.value.Size() == from.value.Size()) {
    to.value.CopySameType(from.value);
  } else {
    to.value.Assign(from.value);
  }
  if (ErrorPending()) {
    c.RecordErrorPosition(s.node->position);
    return false;
  }
  return true;
}

// The general step, with the error position of a failure that it leaves pending.
bool Operator(DsEvalContext& c, const DsEvalStep& s) {
  if (!DsEvaluateOperator(c, s)) return false;
  if (ErrorPending()) {
    c.RecordErrorPosition(s.node->position);
    return false;
  }
  return true;
}

// Wrapping arithmetic through the unsigned type of the same width, as DsEvaluateOperator does.
template <typename T, typename F>
void Wrapped(const DsEvalStep& s, F f) {
  using U = std::make_unsigned_t<T>;
  const auto a = static_cast<U>(s.left->value.Load<T>());
  const auto b = static_cast<U>(s.right->value.Load<T>());
  s.result->value.Store<T>(static_cast<T>(f(a, b)));
  s.result->SetValue();
}

// Division and remainder where neither a zero nor a -1 divisor can meet: those go the general
// way, which raises or gives the defined result.
template <typename T>
bool Divided(DsEvalContext& c, const DsEvalStep& s, bool remainder) {
  const T a = s.left->value.Load<T>();
  const T b = s.right->value.Load<T>();
  if (b == 0 || b == -1) return Operator(c, s);
  s.result->value.Store<T>(static_cast<T>(remainder ? a % b : a / b));
  s.result->SetValue();
  return true;
}

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (a == b ? 0 : 1);
}

bool Compared(DsEvalContext& c, const DsEvalStep& s) {
  const ValueRef& a = s.left->value;
  const ValueRef& b = s.right->value;
  int order = 0;
  // The left operand's type decides, as in ValueRef::CompareSameType.
  switch (a.Type()) {
    case SqlType::kInteger:
      order = Order(a.Load<int32_t>(), b.Load<int32_t>());
      break;
    case SqlType::kBigint:
      order = Order(a.Load<int64_t>(), b.Load<int64_t>());
      break;
    default:
      return Operator(c, s);
  }
  bool truth = false;
  switch (s.node->code) {
    case DsOp::kGreater:
      truth = order > 0;
      break;
    case DsOp::kLess:
      truth = order < 0;
      break;
    case DsOp::kGreaterEqual:
      truth = order >= 0;
      break;
    case DsOp::kLessEqual:
      truth = order <= 0;
      break;
    case DsOp::kEqual:
      truth = order == 0;
      break;
    case DsOp::kNotEqual:
      truth = order != 0;
      break;
    default:
      break;
  }
  s.result->SetTruth(truth);
  return true;
}

// A kInteger step: what DsEvaluateOperator gives for its opcode, NULL operands included.
bool Integer(DsEvalContext& c, const DsEvalStep& s) {
  if (s.left->null || s.right->null) {
    s.result->SetNull();
    return true;
  }
  const auto add = [](auto a, auto b) { return a + b; };
  const auto subtract = [](auto a, auto b) { return a - b; };
  const auto multiply = [](auto a, auto b) { return a * b; };
  switch (static_cast<DsOpcode>(s.opcode)) {
    case DsOpcode::kAdd32:
    case DsOpcode::kAddU32:
      Wrapped<int32_t>(s, add);
      return true;
    case DsOpcode::kAdd64:
    case DsOpcode::kAddU64:
      Wrapped<int64_t>(s, add);
      return true;
    case DsOpcode::kSub32:
    case DsOpcode::kSubU32:
      Wrapped<int32_t>(s, subtract);
      return true;
    case DsOpcode::kSub64:
    case DsOpcode::kSubU64:
      Wrapped<int64_t>(s, subtract);
      return true;
    case DsOpcode::kMul32:
    case DsOpcode::kMulU32:
      Wrapped<int32_t>(s, multiply);
      return true;
    case DsOpcode::kMul64:
    case DsOpcode::kMulU64:
      Wrapped<int64_t>(s, multiply);
      return true;
    case DsOpcode::kDiv32:
      return Divided<int32_t>(c, s, false);
    case DsOpcode::kDiv64:
      return Divided<int64_t>(c, s, false);
    case DsOpcode::kRem32:
      return Divided<int32_t>(c, s, true);
    case DsOpcode::kCompare:
      return Compared(c, s);
    default:
      return Operator(c, s);
  }
}

bool ScalarSubquery(DsEvalContext& c, const DsEvalStep& s) {
  DsSubquery& sub = *s.subquery;
  bool ok = sub.Open();
  int r = ok ? sub.Fetch() : -1;
  if (r > 0) {
    const DsSlot& v = sub.Value();
    if (v.null) {
      s.result->SetNull();
    } else {
      s.result->SetValue();
      s.result->value.Assign(v.value);
    }
    r = ErrorPending() ? -1 : sub.Fetch();
    if (r > 0) {
      SetError(SqlCode::kSubqueryRows);
      r = -1;
    }
    ok = r == 0;
  } else {
    s.result->SetNull();
    ok = r == 0;
  }
  sub.Close();
  if (!ok || ErrorPending()) {
    c.RecordErrorPosition(s.node->position);
    return false;
  }
  return true;
}

}  // namespace

bool DsEvaluateExprTree(DsEvalContext& c, const DsExprProgram* program) {
  if (program == nullptr) return true;
  const DsEvalStep* steps = program->steps;
  const uint32_t count = program->count;
  for (uint32_t pc = 0; pc < count;) {
    const DsEvalStep& s = steps[pc];
    switch (s.kind) {
      case DsStepKind::kOperator:
        if (!Operator(c, s)) return false;
        ++pc;
        break;
      case DsStepKind::kInteger:
        if (!Integer(c, s)) return false;
        // An error left pending before the step fails it, as it fails a general one.
        if (ErrorPending()) {
          c.RecordErrorPosition(s.node->position);
          return false;
        }
        ++pc;
        break;
      case DsStepKind::kJumpUnlessTrue:
        pc = !s.left->null && s.left->truth ? pc + 1 : s.target;
        break;
      case DsStepKind::kJump:
        pc = s.target;
        break;
      case DsStepKind::kCopy:
        if (!Copy(c, s)) return false;
        ++pc;
        break;
      case DsStepKind::kSetNull:
        s.result->SetNull();
        ++pc;
        break;
      case DsStepKind::kScalarSubquery:
        if (!ScalarSubquery(c, s)) return false;
        ++pc;
        break;
      default:
        ++pc;
        break;
    }
  }
  return true;
}

bool DsEvaluateExprChain(DsEvalContext& c, const DsExprListProgram* list) {
  if (list == nullptr) return true;
  bool ok = true;
  for (uint32_t i = 0; i < list->count; ++i) ok = DsEvaluateExprTree(c, list->items[i]) && ok;
  return ok;
}

int DsEvalPredicate(DsEvalContext& c, const DsPredicateProgram* predicate) {
  if (predicate == nullptr) return kPredicateTrue;
  int answer = kPredicateTrue;
  for (uint32_t i = 0; i < predicate->count; ++i) {
    const DsExprProgram* conjunct = predicate->conjuncts[i];
    if (!DsEvaluateExprTree(c, conjunct)) return kPredicateFalse;
    const DsSlot& r = *conjunct->result;
    if (r.null) {
      answer = kPredicateUnknown;
    } else if (!r.truth) {
      return kPredicateFalse;
    }
  }
  return answer;
}

bool DsIsIntegerStep(uint8_t opcode) {
  switch (static_cast<DsOpcode>(opcode)) {
    case DsOpcode::kAdd32:
    case DsOpcode::kAddU32:
    case DsOpcode::kAdd64:
    case DsOpcode::kAddU64:
    case DsOpcode::kSub32:
    case DsOpcode::kSubU32:
    case DsOpcode::kSub64:
    case DsOpcode::kSubU64:
    case DsOpcode::kMul32:
    case DsOpcode::kMulU32:
    case DsOpcode::kMul64:
    case DsOpcode::kMulU64:
    case DsOpcode::kDiv32:
    case DsOpcode::kDiv64:
    case DsOpcode::kRem32:
    case DsOpcode::kCompare:
      return true;
    default:
      return false;
  }
}

void DsResetAggregates(const DsExprProgram* program) {
  if (program == nullptr) return;
  for (uint32_t i = 0; i < program->aggregate_count; ++i) {
    const DsEvalStep& s = *program->aggregates[i];
    const DsExpr* info = s.node->left;
    DsInitAggregate(static_cast<AggregateKind>(info->aggregate_kind), s.result->value,
                    s.result->null);
    s.result->truth = !s.result->null;
    if (s.distinct != nullptr) {
      s.distinct->has_previous = false;
      s.distinct->previous_null = false;
    }
  }
}

void DsResetAggregates(const DsExprListProgram* list) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) DsResetAggregates(list->items[i]);
}

}  // namespace zm
