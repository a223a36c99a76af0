#include "zmprov/query/scan/keyset_cursor.h"

#include "zmprov/engine/error/error_state.h"

namespace zm {

DsDfoState DsKeysetCursorOp::Open(DsRun& run, CursorDirection d) {
  DsDfoState& s = StateIn<DsDfoState>(run);
  const DsDfoState base = base_->Open(run, d);
  if (base != StartState(d)) {
    s = EndState(d);
    return s;
  }
  for (DsKeysetTable& t : tables_) {
    if (t.scan->Open(run, CursorDirection::kForward) != DsDfoState::kBeforeFirst) {
      s = EndState(d);
      return s;
    }
  }
  s = StartState(d);
  return s;
}

DsDfoState DsKeysetCursorOp::Fetch(DsRun& run, CursorDirection d) {
  DsDfoState& s = StateIn<DsDfoState>(run);
  const DsDfoState base = base_->Fetch(run, d);
  if (base != DsDfoState::kOnRow) {
    s = base;
    return s;
  }
  for (DsKeysetTable& t : tables_) {
    if (t.key.empty() || t.key.front()->null) {
      t.scan->NullExtend(run);
      continue;
    }
    if (!t.scan->PositionOnKey(t.key, run)) {
      s = DsDfoState::kFailed;
      return s;
    }
  }
  CountRow();
  s = DsDfoState::kOnRow;
  return s;
}

DsDfoState DsKeysetCursorOp::Reposition(DsRun& run, CursorDirection d) {
  DsDfoState& s = StateIn<DsDfoState>(run);
  const DsDfoState base = base_->Reposition(run, d);
  if (base != StartState(d)) return base;
  for (DsKeysetTable& t : tables_) t.scan->Reposition(run, CursorDirection::kForward);
  s = StartState(d);
  return s;
}

DsDfoState DsKeysetCursorOp::Close(DsRun& run) {
  DsDfoState result = base_->Close(run);
  for (DsKeysetTable& t : tables_) {
    if (t.scan->Close(run) != DsDfoState::kClosed) result = DsDfoState::kFailed;
  }
  StateIn<DsDfoState>(run) = DsDfoState::kClosed;
  return result;
}

bool DsKeysetCursorOp::CurrentRowGone(DsRun& run) {
  for (DsKeysetTable& t : tables_) {
    if (t.key.empty() || t.key.front()->null) continue;
    if (t.scan->CurrentRowGone(run)) return true;
  }
  return false;
}

}  // namespace zm
