#pragma once

#include <cstdint>
#include <vector>

#include "zmprov/query/scan/table_scans.h"

namespace zm {

// One base table of a keyset: a scan of the table on its primary index and the slots of the
// base query that hold the table's primary key values, in key order. A NULL first key value
// stands for a table that an outer join left without a row.
struct DsKeysetTable {
  DsTableScanBase* scan = nullptr;
  std::vector<const DsSlot*> key;
  // With row_id set, the base query also kept the id of the table's row and the values of the
  // columns the select list reads: while the table has not changed since the keys were taken,
  // those stand for a re-read. Without it the row is always read again.
  const DsSlot* row_id = nullptr;
  std::vector<DsKeptColumn> kept;
  // The table's change count when the keys were taken.
  uint64_t changes = 0;
};

// A keyset cursor: the base query (the temporary table that holds every result row's keys)
// gives the order and the rows; on each row the base tables' current rows are read again by
// their keys, so a row changed since the keys were taken shows its new values, and a row
// deleted since is reported gone.
class DsKeysetCursorOp final : public DsOperator {
 public:
  DsKeysetCursorOp(DsOperator* base, std::vector<DsKeysetTable> tables)
      : DsOperator(DsDfoKind::kKeysetCursor), base_(base), tables_(std::move(tables)) {}

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  DsDfoState Close(DsRun& run) override;
  DsDfoState GetState(DsRun& run) override { return StateIn<DsDfoState>(run); }
  bool CurrentRowGone(DsRun& run) override;
  void VisitScans(DsRun& run) override { base_->VisitScans(run); }
  size_t InputCount() const override { return 1; }
  DsOperator* Input(size_t) const override { return base_; }
  uint32_t StateSize() const override { return sizeof(DsDfoState); }
  const std::vector<DsKeysetTable>& Tables() const { return tables_; }

 private:
  // Notes where the tables stand before the keys are taken.
  void NoteTableChanges();
  // Whether the kept values of the table's row are those a re-read would give.
  bool KeptRowCurrent(const DsKeysetTable& t) const;

  DsOperator* base_;
  std::vector<DsKeysetTable> tables_;
  // The reading connection and whether it read uncommitted rows when the keys were taken.
  uint8_t connection_ = 0;
  bool read_uncommitted_ = false;
  // Opened or repositioned: the next fetch takes the keys anew.
  bool keys_pending_ = true;
};

}  // namespace zm
