/*
 * Holds the operators that finish rows on their way up: the root computes the select list for each
 * input row, and the filter passes on only rows whose predicate is true. The subquery adapter
 * drives a root operator forward through Open, Fetch, Value and Close, and turns its states into
 * simple results.
 */
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/operators/row_operators.h"

namespace zm {

namespace {
constexpr int kPredicateTrue = 1;

void MarkListNull(const DsExprListProgram* list) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    if (list->items[i] != nullptr) list->items[i]->result->SetNull();
  }
}
}  // namespace

DsDfoState DsRootOp::Fetch(DsRun& run, CursorDirection d) {
  const DsDfoState state = input_->Fetch(run, d);
  if (state != DsDfoState::kOnRow) return state;
  // The expressions are computed before the row is counted, so a row whose evaluation fails is not
  // counted.
  if (!DsEvaluateExprChain(*run.eval, select_)) return DsDfoState::kFailed;
  CountRow();
  return state;
}

void DsRootOp::NullExtend(DsRun& run) {
  // The select results are set to null directly, because they would otherwise keep the values of
  // an earlier row.
  MarkListNull(select_);
  input_->NullExtend(run);
}

DsDfoState DsFilterOp::Fetch(DsRun& run, CursorDirection d) {
  for (;;) {
    const DsDfoState state = input_->Fetch(run, d);
    if (state != DsDfoState::kOnRow) return state;
    const int answer = DsDfoEvalPredicate(run, predicate_);
    if (ErrorPending()) return DsDfoState::kFailed;
    if (answer == kPredicateTrue) {
      CountRow();
      return state;
    }
  }
}

// Treats one row as a cursor with three positions. Forward from before the row lands on it, and
// the next step gives after last; a step back from there lands on it again.
DsDfoState DsMoveOverSingleRow(DsDfoState state, CursorDirection d) {
  const bool forward = d == CursorDirection::kForward;
  switch (state) {
    case DsDfoState::kOnRow:
      return forward ? DsDfoState::kAfterLast : DsDfoState::kBeforeFirst;
    case DsDfoState::kBeforeFirst:
      return forward ? DsDfoState::kOnRow : DsDfoState::kBeforeFirst;
    case DsDfoState::kAfterLast:
      return forward ? DsDfoState::kAfterLast : DsDfoState::kOnRow;
    default:
      return DsDfoState::kFailed;
  }
}

bool DsOperatorSubquery::Open() {
  const DsDfoState s = root_->Open(*run_, CursorDirection::kForward);
  return s == DsDfoState::kBeforeFirst && !ErrorPending();
}

// Returns 1 for a row, 0 for a proper end and -1 for a failure, which includes an end reached with
// an error pending.
int DsOperatorSubquery::Fetch() {
  const DsDfoState s = root_->Fetch(*run_, CursorDirection::kForward);
  if (s == DsDfoState::kOnRow) return 1;
  return s == DsDfoState::kAfterLast && !ErrorPending() ? 0 : -1;
}

// Meant to be read after Fetch has returned 1; it refers to the result slot of the first select
// item, not to a copy.
const DsSlot& DsOperatorSubquery::Value() { return *root_->SelectList()->items[0]->result; }

void DsOperatorSubquery::Close() { root_->Close(*run_); }

}  // namespace zm
