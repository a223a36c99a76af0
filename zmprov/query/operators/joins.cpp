/*
 * Joins rows by nested loops: Advance steps the outer input and puts the inner one back at its
 * start, and Fetch reads the inner input until a pair passes the predicate. Both inputs move in
 * the caller's direction, so the join is at its end when the outer input is. The State kept per
 * run holds the join's own position and the flag `matched`, by which the left join knows whether
 * the current outer row has had a passing inner row.
 */
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/operators/row_operators.h"

namespace zm {
namespace {

constexpr int kPredicateTrue = 1;

// Opens (or repositions) two inputs in turn: the first that does not stand at the start of the
// direction ends the open with its state.
DsDfoState StartBoth(DsRun& run, DsOperator* first, DsOperator* second, CursorDirection d,
                     bool reposition) {
  const DsDfoState start = StartState(d);
  DsDfoState s = reposition ? first->Reposition(run, d) : first->Open(run, d);
  if (s != start) return s;
  s = reposition ? second->Reposition(run, d) : second->Open(run, d);
  if (s != start) return s;
  return start;
}

DsDfoState CloseBoth(DsRun& run, DsOperator* first, DsOperator* second) {
  const DsDfoState s = first->Close(run);
  if (s != DsDfoState::kClosed) return s;
  return second->Close(run);
}

// A null predicate accepts every pair; otherwise only the answer 1 does. The callers check
// ErrorPending before they use the result, since an evaluation that failed must not count as a
// plain mismatch.
bool Passes(DsRun& run, const DsPredicateProgram* predicate) {
  return predicate == nullptr || DsDfoEvalPredicate(run, predicate) == kPredicateTrue;
}

}  // namespace

DsDfoState DsNestedLoopOp::Open(DsRun& run, CursorDirection d) {
  State& s = JoinState(run);
  s.matched = false;
  s.state = StartBoth(run, outer_, inner_, d, false);
  return s.state;
}

DsDfoState DsNestedLoopOp::Reposition(DsRun& run, CursorDirection d) {
  State& s = JoinState(run);
  s.matched = false;
  s.state = StartBoth(run, outer_, inner_, d, true);
  return s.state;
}

DsDfoState DsNestedLoopOp::Close(DsRun& run) {
  JoinState(run).state = DsDfoState::kClosed;
  return CloseBoth(run, outer_, inner_);
}

DsDfoState DsNestedLoopOp::GetState(DsRun& run) { return JoinState(run).state; }

bool DsNestedLoopOp::CurrentRowGone(DsRun& run) {
  return outer_->CurrentRowGone(run) || inner_->CurrentRowGone(run);
}

// Leaves both inputs ready for the inner loop. A failure or the outer input's end is stored as the
// join's state, but success is not, because no joined row exists until an inner row has been
// tested.
DsDfoState DsNestedLoopOp::Advance(DsRun& run, CursorDirection d) {
  State& s = JoinState(run);
  s.matched = false;
  const DsDfoState outer = outer_->Fetch(run, d);
  if (outer != DsDfoState::kOnRow) return s.state = outer;
  const DsDfoState inner = inner_->Reposition(run, d);
  if (inner != StartState(d)) return s.state = inner;
  return DsDfoState::kOnRow;
}

DsDfoState DsJoinOp::Fetch(DsRun& run, CursorDirection d) {
  State& s = JoinState(run);
  // An outer row still current means the last call delivered one of its pairs, so reading goes on
  // inside the inner input. Right after Open the outer input stands before its first row and must
  // be advanced first.
  bool advance = outer_->GetState(run) != DsDfoState::kOnRow;
  if (!advance && (run.CursorFlags() & kCursorRowDeleted) != 0 && outer_->CurrentRowGone(run)) {
    advance = true;
  }
  if (advance) {
    const DsDfoState a = Advance(run, d);
    if (a != DsDfoState::kOnRow) return a;
  }
  for (;;) {
    const DsDfoState inner = inner_->Fetch(run, d);
    if (inner == DsDfoState::kOnRow) {
      const bool pass = Passes(run, predicate_);
      if (ErrorPending()) return s.state = DsDfoState::kFailed;
      if (pass) {
        CountRow();
        return s.state = DsDfoState::kOnRow;
      }
      continue;
    }
    // Only the end in the direction of travel leads to the next outer row; any other state, such
    // as a failure, ends the fetch.
    if (inner != EndState(d)) return s.state = inner;
    const DsDfoState a = Advance(run, d);
    if (a != DsDfoState::kOnRow) return a;
  }
}

void DsLeftJoinOp::ReplaceChild(DsOperator* old_child, DsOperator* new_child) {
  if (outer_ == old_child) {
    outer_ = new_child;
  } else if (inner_ == old_child) {
    inner_ = new_child;
  }
}

DsDfoState DsLeftJoinOp::Fetch(DsRun& run, CursorDirection d) {
  State& s = JoinState(run);
  bool outer_on_row = outer_->GetState(run) == DsDfoState::kOnRow;
  if (outer_on_row && (run.CursorFlags() & kCursorPositionChanged) != 0 &&
      outer_->CurrentRowGone(run)) {
    outer_on_row = false;
  }
  // `matched` is still false here if the last row delivered was null-extended. The inner input is
  // then used up, and reading on in it would deliver the same outer row again.
  if (!outer_on_row || !s.matched) {
    const DsDfoState a = Advance(run, d);
    if (a != DsDfoState::kOnRow) return a;
  }
  for (;;) {
    const DsDfoState inner = inner_->Fetch(run, d);
    if (inner == DsDfoState::kOnRow) {
      const bool pass = Passes(run, predicate_);
      if (ErrorPending()) return s.state = DsDfoState::kFailed;
      if (!pass) continue;
      s.matched = true;
      CountRow();
      return s.state = DsDfoState::kOnRow;
    }
    if (inner != EndState(d)) return s.state = inner;
    // With outer rows A and B, where two inner rows match A and none match B, the fetches give A
    // with the first, A with the second, then B with nulls. The next call finds `matched` false
    // and advances past B.
    if (!s.matched) {
      inner_->NullExtend(run);
      CountRow();
      return s.state = DsDfoState::kOnRow;
    }
    const DsDfoState a = Advance(run, d);
    if (a != DsDfoState::kOnRow) return a;
  }
}

}  // namespace zm
