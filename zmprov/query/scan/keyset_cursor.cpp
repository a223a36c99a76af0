/*
 * Walks a base query that yields row keys and, for each of its rows, places one scan per table on
 * the row the key names. The base decides the order and the end of the result, and the table scans
 * follow it. Open and Reposition mark the keys as pending; the next Fetch then records every
 * table's change count, which later decides whether a kept row can replace a read by key.
 */
#include "zmprov/query/scan/keyset_cursor.h"

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"

namespace zm {

void DsKeysetCursorOp::NoteTableChanges() {
  const uint8_t number = engine_context.connection_number;
  const DatabaseObject* db = engine_context.database;
  connection_ = number;
  read_uncommitted_ =
      db != nullptr && number < kConnectionSlotCount && db->connections[number].ReadUncommitted();
  for (DsKeysetTable& t : tables_) t.changes = t.scan->Table().row_changes;
}

bool DsKeysetCursorOp::KeptRowCurrent(const DsKeysetTable& t) const {
  // A positioned update wants whole rows from then on.
  if (t.row_id == nullptr || t.row_id->null || t.scan->ColumnsToRead() == 0) return false;
  // A count noted as 7 that now reads 8 means the table has changed since, so the row is read by
  // key again.
  if (t.scan->Table().row_changes != t.changes) return false;
  const uint8_t number = engine_context.connection_number;
  const DatabaseObject* db = engine_context.database;
  const bool read_uncommitted =
      db != nullptr && number < kConnectionSlotCount && db->connections[number].ReadUncommitted();
  // The kept values also depend on who reads and at which isolation, so a different connection or
  // read-uncommitted setting rules them out.
  return number == connection_ && read_uncommitted == read_uncommitted_;
}

DsDfoState DsKeysetCursorOp::Open(DsRun& run, CursorDirection d) {
  DsDfoState& s = StateIn<DsDfoState>(run);
  keys_pending_ = true;
  const DsDfoState base = base_->Open(run, d);
  if (base != StartState(d)) {
    s = EndState(d);
    return s;
  }
  // The table scans open forward whatever d is, because Fetch places them by key and direction
  // matters only to the base.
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
  // The base query takes the keys at its first fetch.
  if (keys_pending_) {
    // Noted before the base fetch below, so that a change made after the keys are taken shows up
    // as a different count.
    NoteTableChanges();
    keys_pending_ = false;
  }
  const DsDfoState base = base_->Fetch(run, d);
  if (base != DsDfoState::kOnRow) {
    s = base;
    return s;
  }
  for (DsKeysetTable& t : tables_) {
    // Without a key the base row has no row in this table, so the scan is null-extended instead of
    // positioned.
    if (t.key.empty() || t.key.front()->null) {
      t.scan->NullExtend(run);
      continue;
    }
    if (KeptRowCurrent(t)) {
      t.scan->PositionOnKeptRow(t.row_id->value.GetUnsignedInt(), t.kept, run);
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
  keys_pending_ = true;
  const DsDfoState base = base_->Reposition(run, d);
  if (base != StartState(d)) return base;
  for (DsKeysetTable& t : tables_) t.scan->Reposition(run, CursorDirection::kForward);
  s = StartState(d);
  return s;
}

DsDfoState DsKeysetCursorOp::Close(DsRun& run) {
  DsDfoState result = base_->Close(run);
  for (DsKeysetTable& t : tables_) {
    // Closing goes on after a failure so that no scan stays open; the failure survives in the
    // result.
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
