/*
 * Joins the rows of several branches into one stream that can be read in both directions. Starting
 * the union sets up every branch for the given direction, and a fetch then asks the current branch
 * for a row, stepping to its neighbour when that branch has none to give. For the row found, the
 * branch's value list is evaluated and its result slots are copied into the union's columns. The
 * current branch and the state live in the run, so a start must come before the first fetch.
 */
#include "zmprov/query/operators/row_operators.h"

namespace zm {

DsUnionAllOp::DsUnionAllOp(std::vector<DsOperator*> branches,
                           std::vector<const DsExprListProgram*> values,
                           std::vector<DsSlot*> columns)
    : DsOperator(DsDfoKind::kUnionAll),
      branches_(std::move(branches)),
      values_(std::move(values)),
      columns_(std::move(columns)) {}

DsDfoState DsUnionAllOp::Start(DsRun& run, CursorDirection d, bool reposition) {
  State& s = StateIn<State>(run);
  const DsDfoState start = StartState(d);
  // Branches are started here because Fetch steps into a neighbour without opening it.
  for (DsOperator* branch : branches_) {
    const DsDfoState b = reposition ? branch->Reposition(run, d) : branch->Open(run, d);
    if (b != start) return s.state = b;
  }
  s.current = d == CursorDirection::kForward ? 0 : static_cast<int16_t>(branches_.size() - 1);
  return s.state = start;
}

DsDfoState DsUnionAllOp::Open(DsRun& run, CursorDirection d) { return Start(run, d, false); }
DsDfoState DsUnionAllOp::Reposition(DsRun& run, CursorDirection d) { return Start(run, d, true); }

DsDfoState DsUnionAllOp::Close(DsRun& run) {
  StateIn<State>(run).state = DsDfoState::kClosed;
  DsDfoState last = DsDfoState::kClosed;
  for (DsOperator* branch : branches_) {
    last = branch->Close(run);
    if (last != DsDfoState::kClosed) return last;
  }
  return last;
}

// The union's columns show the branch's values: views, not copies.
bool DsUnionAllOp::Publish(DsRun& run, size_t branch) {
  // Entry i of the value lists belongs to branch i, so both vectors must have the same order.
  const DsExprListProgram* list = values_[branch];
  if (!DsEvaluateExprChain(*run.eval, list)) return false;
  for (size_t i = 0; i < columns_.size() && list != nullptr && i < list->count; ++i) {
    *columns_[i] = *list->items[i]->result;
  }
  return true;
}

DsDfoState DsUnionAllOp::Fetch(DsRun& run, CursorDirection d) {
  State& s = StateIn<State>(run);
  const int count = static_cast<int>(branches_.size());
  const int step = d == CursorDirection::kForward ? 1 : -1;
  int current = s.current;
  while (current >= 0 && current < count) {
    const DsDfoState b = branches_[static_cast<size_t>(current)]->Fetch(run, d);
    if (b == DsDfoState::kOnRow) {
      s.current = static_cast<int16_t>(current);
      if (!Publish(run, static_cast<size_t>(current))) return s.state = DsDfoState::kFailed;
      CountRow();
      return s.state = DsDfoState::kOnRow;
    }
    current += step;
  }
  // Current stays on the edge branch, not one past it, so that a fetch in the other direction
  // resumes there: with three branches read to the end it is 2, and a backward fetch asks branch 2
  // first.
  s.current = static_cast<int16_t>(step > 0 ? count - 1 : 0);
  return s.state = EndState(d);
}

void DsUnionAllOp::ReplaceChild(DsOperator* old_child, DsOperator* new_child) {
  if (old_child == new_child) return;
  for (DsOperator*& branch : branches_) {
    if (branch == old_child) branch = new_child;
  }
}

void DsUnionAllOp::NullExtend(DsRun& run) {
  // A current of -1, left by a backward start without branches, turns into a huge size_t and is
  // caught by the same comparison.
  const size_t current = static_cast<size_t>(StateIn<State>(run).current);
  if (current >= branches_.size()) return;
  branches_[current]->NullExtend(run);
  Publish(run, current);
}

}  // namespace zm
