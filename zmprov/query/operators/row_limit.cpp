/*
 * Delivers a window of its input's rows, numbered from 1, in either direction. The State keeps two
 * positions, the window's own and the input's, since the window can end while the input still
 * stands on its last delivered row. Each fetch picks a target row number and MoveInput walks the
 * input there one row at a time. The input is always opened forward, whatever the caller's
 * direction.
 */
#include "zmprov/query/operators/row_operators.h"

namespace zm {

DsRowLimitOp::DsRowLimitOp(DsOperator* input, uint32_t first_row, uint32_t row_count)
    : DsOperator(DsDfoKind::kRowLimit),
      input_(input),
      first_(first_row),
      end_(static_cast<uint64_t>(first_row) + row_count) {}

DsDfoState DsRowLimitOp::Open(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  s = State{0, 0, StartState(d), true};
  const DsDfoState input = input_->Open(run, CursorDirection::kForward);
  if (input != DsDfoState::kBeforeFirst) return s.state = input;
  return s.state;
}

DsDfoState DsRowLimitOp::Reposition(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  const DsDfoState input = input_->Reposition(run, CursorDirection::kForward);
  if (input != DsDfoState::kBeforeFirst) return s.state = input;
  s = State{0, 0, StartState(d), true};
  return s.state;
}

DsDfoState DsRowLimitOp::Close(DsRun& run) {
  State& s = StateIn<State>(run);
  s.position = 0;
  s.input_position = 0;
  s.state = DsDfoState::kClosed;
  return input_->Close(run);
}

DsDfoState DsRowLimitOp::Deliver(State& s) {
  CountRow();
  return s.state = DsDfoState::kOnRow;
}

// Does not fetch at all if the input already stands on the target. After rows 3 and 4 of a window
// ending at 5, a step back from the end finds the input still on row 4.
DsDfoState DsRowLimitOp::MoveInput(DsRun& run, State& s, uint64_t target) {
  while (s.input_position > target) {
    const DsDfoState r = input_->Fetch(run, CursorDirection::kBackward);
    if (r != DsDfoState::kOnRow) {
      if (r == DsDfoState::kBeforeFirst) s.input_position = 0;
      return r;
    }
    --s.input_position;
  }
  while (s.input_position < target) {
    const DsDfoState r = input_->Fetch(run, CursorDirection::kForward);
    if (r != DsDfoState::kOnRow) {
      // Running off the end counts as one step, so an input of 7 rows then stands at 8 and a
      // backward fetch brings it to 7.
      if (r == DsDfoState::kAfterLast) ++s.input_position;
      return r;
    }
    ++s.input_position;
  }
  return DsDfoState::kOnRow;
}

DsDfoState DsRowLimitOp::FetchForward(DsRun& run, State& s) {
  // `fresh` lets a cursor opened for backward reading, whose state is already after last, still
  // start forward from the first row.
  if (s.state == DsDfoState::kAfterLast && !s.fresh) return s.state;
  s.fresh = false;
  for (;;) {
    const uint64_t target = std::max<uint64_t>(s.position + 1, first_);
    if (target >= end_) {
      s.position = end_;
      return s.state = DsDfoState::kAfterLast;
    }
    const DsDfoState r = MoveInput(run, s, target);
    if (r != DsDfoState::kOnRow) {
      s.position = s.input_position;
      return s.state = r;
    }
    s.position = target;
    return Deliver(s);
  }
}

// Backward from the start walks to the last row of the window; an input that ends before the
// window does is stepped back onto its last row, which may still lie in the window.
DsDfoState DsRowLimitOp::FetchBackward(DsRun& run, State& s) {
  if (s.fresh) {
    s.fresh = false;
    s.position = end_;
  } else if (s.state == DsDfoState::kBeforeFirst) {
    return s.state;
  }
  for (;;) {
    // Zero is tested first because the positions are unsigned and 0 - 1 would wrap to a huge
    // number.
    if (s.position == 0 || s.position - 1 < first_ || s.position - 1 == 0) {
      // Stopping just before the window makes the next forward fetch aim at its first row.
      s.position = first_ > 0 ? first_ - 1 : 0;
      return s.state = DsDfoState::kBeforeFirst;
    }
    const uint64_t target = std::min<uint64_t>(s.position - 1, end_ - 1);
    const DsDfoState r = MoveInput(run, s, target);
    if (r == DsDfoState::kAfterLast) {
      // Fewer rows than the window: go on from just past the input's last row.
      s.position = s.input_position;
      continue;
    }
    if (r != DsDfoState::kOnRow) {
      s.position = s.input_position;
      return s.state = r;
    }
    s.position = target;
    return Deliver(s);
  }
}

DsDfoState DsRowLimitOp::Fetch(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  return d == CursorDirection::kForward ? FetchForward(run, s) : FetchBackward(run, s);
}

}  // namespace zm
