/*
 * Runs compiled expressions by walking their steps with a program counter, each step reading and
 * writing slots that the program's steps share. Predicates and lists are built on the
 * single-program run: a predicate folds its conjuncts into a three-valued answer, a list runs
 * every item. A step that fails records its node's position and ends its program at once.
 * Aggregates keep their state in result slots between runs, so they must be reset before each
 * group.
 */
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/eval/direct_steps.h"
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
  // A condition has its whole answer in `truth`, and a slot copied onto itself already holds its
  // value, so neither needs the value copy.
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

// No row gives NULL, one row gives its value, and a second row is an error. The sub-query is
// closed on every path, also when opening it failed.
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
        if (!DsGeneralStep(c, s)) return false;
        ++pc;
        break;
      case DsStepKind::kDirect:
        if (!s.run(c, s)) return false;
        // An error left pending before the step fails it, as it fails a general one.
        if (ErrorPending()) {
          c.RecordErrorPosition(s.node->position);
          return false;
        }
        ++pc;
        break;
      case DsStepKind::kJumpUnlessTrue:
        // A NULL condition jumps just as a false one does. A target equal to `count` ends the
        // program.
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
  // The evaluation stands left of `&&`; with `ok` first, the items after a failure would be
  // skipped.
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
      // The loop goes on because a later false outweighs unknown: unknown, true, false gives -1,
      // while unknown, true gives 0.
      answer = kPredicateUnknown;
    } else if (!r.truth) {
      return kPredicateFalse;
    }
  }
  return answer;
}

void DsResetAggregates(const DsExprProgram* program) {
  if (program == nullptr) return;
  for (uint32_t i = 0; i < program->aggregate_count; ++i) {
    const DsEvalStep& s = *program->aggregates[i];
    // The aggregate's kind is held by the node's left child, which each listed step must have.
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
