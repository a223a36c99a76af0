/*
 * Computes aggregates over the rows of an input: one row for the whole input, one row per run of
 * adjacent equal keys, or a row count obtained from a counter object. Results are left in
 * expression slots, and a fetch returns only a state. Opening sets up the state slice and the
 * first fetch does the work, so an open has to come first. The grouping operator reads one row
 * ahead to find the end of a group, and the next fetch starts from that row.
 */
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/operators/row_operators.h"

namespace zm {
namespace {

void MarkListNull(const DsExprListProgram* list) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    if (list->items[i] != nullptr) list->items[i]->result->SetNull();
  }
}

// Both lists are evaluated even if the first one fails, and a pending error counts as failure even
// when both calls succeed.
bool AccumulateLists(DsRun& run, const DsExprListProgram* a, const DsExprListProgram* b) {
  const bool ok_a = DsEvaluateExprChain(*run.eval, a);
  const bool ok_b = DsEvaluateExprChain(*run.eval, b);
  return ok_a && ok_b && !ErrorPending();
}

}  // namespace

DsDfoState DsGroupSingleOp::Start(DsRun& run, CursorDirection d, bool reposition) {
  State& s = StateIn<State>(run);
  // The input is read forward whatever d is, because the direction only decides on which side of
  // the single result row the operator starts.
  const DsDfoState input = reposition ? input_->Reposition(run, CursorDirection::kForward)
                                      : input_->Open(run, CursorDirection::kForward);
  if (input != DsDfoState::kBeforeFirst) return s.state = input;
  s.not_computed = true;
  return s.state = StartState(d);
}

DsDfoState DsGroupSingleOp::Open(DsRun& run, CursorDirection d) { return Start(run, d, false); }
DsDfoState DsGroupSingleOp::Reposition(DsRun& run, CursorDirection d) {
  return Start(run, d, true);
}

DsDfoState DsGroupSingleOp::Close(DsRun& run) {
  StateIn<State>(run).state = DsDfoState::kClosed;
  return input_->Close(run);
}

DsDfoState DsGroupSingleOp::Fetch(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  if (s.not_computed) {
    s.not_computed = false;
    DsResetAggregates(a_);
    DsResetAggregates(b_);
    DsDfoState input;
    while ((input = input_->Fetch(run, CursorDirection::kForward)) == DsDfoState::kOnRow) {
      if (!AccumulateLists(run, a_, b_)) return DsDfoState::kFailed;
    }
    // An empty input ends the loop at once and still yields one row, holding the aggregates as the
    // reset left them.
    if (input != DsDfoState::kAfterLast) return input;
    CountRow();
    return s.state = DsDfoState::kOnRow;
  }
  s.state = DsMoveOverSingleRow(s.state, d);
  if (s.state == DsDfoState::kOnRow) CountRow();
  return s.state;
}

void DsGroupSingleOp::NullExtend(DsRun& run) {
  MarkListNull(a_);
  MarkListNull(b_);
  input_->NullExtend(run);
}

DsGroupByOp::DsGroupByOp(DsArena& arena, DsOperator* input, const DsExprListProgram* a,
                         const DsExprListProgram* keys, const DsExprListProgram* b)
    : DsOperator(DsDfoKind::kGroupBy), input_(input), a_(a), keys_(keys), b_(b) {
  for (uint32_t i = 0; keys_ != nullptr && i < keys_->count; ++i) {
    // Each saved slot takes type and width from its key expression. Without keys there is nothing
    // to compare, so all rows fall into one group.
    const DsExpr* key = keys_->items[i]->root;
    saved_keys_.push_back(DsNewSlot(arena, static_cast<SqlType>(key->type), key->width));
  }
}

// Groups are found by comparing neighbouring rows, so the input has to deliver equal keys next to
// each other; a key that comes back later starts another group.
DsDfoState DsGroupByOp::Open(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  const DsDfoState input = input_->Open(run, d);
  s.last_direction = d;
  return s.state = input;
}

DsDfoState DsGroupByOp::Reposition(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  const DsDfoState input = input_->Reposition(run, d);
  s.last_direction = d;
  return s.state = input;
}

DsDfoState DsGroupByOp::Close(DsRun& run) {
  StateIn<State>(run).state = DsDfoState::kClosed;
  return input_->Close(run);
}

bool DsGroupByOp::StartGroup(DsRun& run) {
  DsResetAggregates(a_);
  DsResetAggregates(b_);
  if (!DsEvaluateExprChain(*run.eval, keys_)) return false;
  // The keys are copied because evaluating them for the next row overwrites their result slots.
  for (size_t i = 0; i < saved_keys_.size(); ++i) {
    const DsSlot& key = *keys_->items[i]->result;
    DsSlot& saved = *saved_keys_[i];
    if (key.null) {
      saved.SetNull();
      continue;
    }
    saved.SetValue();
    if (saved.value.Type() == key.value.Type()) {
      saved.value.CopySameType(key.value);
    } else {
      saved.value.Assign(key.value);
    }
  }
  return !ErrorPending();
}

// Returns 1 for the same group, 0 for another and -1 on an error.
int DsGroupByOp::SameGroup(DsRun& run) {
  if (!DsEvaluateExprChain(*run.eval, keys_)) return -1;
  for (size_t i = 0; i < saved_keys_.size(); ++i) {
    const DsSlot& key = *keys_->items[i]->result;
    const DsSlot& saved = *saved_keys_[i];
    // Two NULL keys belong to the same group, while NULL against a value starts a new one.
    if (key.null != saved.null) return 0;
    if (!key.null && saved.value.CompareSameType(key.value) != 0) return 0;
  }
  return ErrorPending() ? -1 : 1;
}

bool DsGroupByOp::Accumulate(DsRun& run) { return AccumulateLists(run, a_, b_); }

// For keys 1, 1, 2 read forward, the first call fetches both 1s, stops on the 2 and delivers. The
// second starts on the 2 without fetching, meets the end and delivers; the third finds the input
// at the end and returns that state.
DsDfoState DsGroupByOp::ReadGroup(DsRun& run, State& s, CursorDirection d) {
  DsDfoState input = input_->GetState(run);
  if (input != DsDfoState::kOnRow) {
    // At the far end in this direction there is nothing more to read.
    if (input == EndState(d)) return s.state = input;
    input = input_->Fetch(run, d);
    if (input != DsDfoState::kOnRow) return s.state = input;
  }
  if (!StartGroup(run) || !Accumulate(run)) return s.state = DsDfoState::kFailed;
  for (;;) {
    input = input_->Fetch(run, d);
    if (input != DsDfoState::kOnRow) break;
    const int same = SameGroup(run);
    if (same < 0) return s.state = DsDfoState::kFailed;
    if (same == 0) break;
    if (!Accumulate(run)) return s.state = DsDfoState::kFailed;
  }
  // A new key or the end of the input completes the group; any other state, such as a failure,
  // goes to the caller instead of a row.
  if (input != DsDfoState::kOnRow && input != EndState(d)) return s.state = input;
  CountRow();
  return s.state = DsDfoState::kOnRow;
}

DsDfoState DsGroupByOp::Fetch(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  // With keys 1, 1, 2, 2, 3 and group 2 current after a forward fetch, the input stands on 3. A
  // backward fetch steps onto the last 2, reads both 2s again until it meets a 1, and then reads
  // and delivers group 1.
  if (s.state == DsDfoState::kOnRow && d != s.last_direction) {
    // The input has read one row past the current group: step back into it, read it again from
    // its other end, and go on to the group beyond it.
    const DsDfoState back = input_->Fetch(run, d);
    s.last_direction = d;
    if (back != DsDfoState::kOnRow) return s.state = back;
    const DsDfoState again = ReadGroup(run, s, d);
    if (again != DsDfoState::kOnRow) return again;
  }
  s.last_direction = d;
  return ReadGroup(run, s, d);
}

void DsGroupByOp::NullExtend(DsRun& run) {
  MarkListNull(a_);
  MarkListNull(b_);
  input_->NullExtend(run);
}

DsDfoState DsCountStarOp::Open(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  s.not_counted = true;
  s.count = 0;
  return s.state = StartState(d);
}

DsDfoState DsCountStarOp::Fetch(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  if (s.not_counted) {
    // Cleared before counting, so later fetches only move over the row and the output slot keeps
    // its value until the operator starts anew.
    s.not_counted = false;
    if (counter_ == nullptr || !counter_->CountRows(table_, s.count)) {
      return s.state = DsDfoState::kFailed;
    }
    output_->SetValue();
    output_->value.Store<uint32_t>(s.count);
    CountRow();
    return s.state = DsDfoState::kOnRow;
  }
  s.state = DsMoveOverSingleRow(s.state, d);
  if (s.state == DsDfoState::kOnRow) CountRow();
  return s.state;
}

// There is no input to close, so only the state changes.
DsDfoState DsCountStarOp::Close(DsRun& run) {
  return StateIn<State>(run).state = DsDfoState::kClosed;
}

}  // namespace zm
