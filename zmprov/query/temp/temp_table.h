#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/scan/table_scans.h"
#include "zmprov/query/temp/temp_rows.h"

namespace zm {

class DatabaseObject;

// How a temporary table is filled from each input row.
enum class DsMaterialize : uint8_t {
  kInsertAll,       // every row, duplicates kept (sorting)
  kInsertDistinct,  // a row whose key is present already is not inserted again
  // One row per key (the table's index is unique over the non-aggregate items); each aggregate
  // item accumulates the input rows of its key in the row's column.
  kGroupUpdate,
};

// One column of a temporary table.
struct DsTempColumn {
  SqlType type = SqlType::kInteger;
  uint16_t width = 0;
};

// One key column of its index: the column number and whether it sorts descending.
struct DsTempKey {
  uint16_t column = 0;
  bool descending = false;
};

// Registers a temporary table in the database's temporary space (ids 32768-32799): the columns
// all allow NULL; its one index is the key columns in order, or every column ascending when no
// key is given. A sorting table's index is not unique: equal keys stay in arrival order. -817
// when every temporary table id is taken; kNoTableId then.
uint16_t DsCreateTempTable(DatabaseObject& database, std::span<const DsTempColumn> columns,
                           std::span<const DsTempKey> keys, bool unique);

// The temporary table of a plan: fills itself from its input on the first fetch after open or
// reposition (each item of the value list into the column of the same position), then walks its
// rows in index order. The rows are held in memory while they fit in the memory bound. Past it,
// a sorting or merging table writes them, in order, as a run of rows to the temporary file and
// goes on filling memory; the runs are merged when the fill ends (equal keys in arrival order,
// a merging table keeping the first of each key). A grouping table, whose rows change while it
// fills, moves its rows to its index in the temporary file instead and goes on there. The table
// stays registered until the operator is destroyed with its plan.
class DsTempTableOp final : public DsTableScanBase {
 public:
  DsTempTableOp(DsArena& arena, uint16_t temp_id, DsMaterialize routine, DsOperator* input,
                const DsExprListProgram* values);
  ~DsTempTableOp() override;

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  DsDfoState Close(DsRun& run) override;
  bool CurrentRowGone(DsRun&) override { return false; }
  void ReplaceChild(DsOperator* old_child, DsOperator* new_child) override {
    if (input_ == old_child) input_ = new_child;
  }
  void VisitScans(DsRun&) override {}
  size_t InputCount() const override { return 1; }
  DsOperator* Input(size_t) const override { return input_; }
  std::string_view TableName() const override { return {}; }
  // The records that the runs of the last fill hold in the temporary file.
  size_t RunRecords() const {
    size_t records = 0;
    for (const Run& run : runs_) records += run.records.size();
    return records;
  }
  const DsExprListProgram* Values() const { return values_; }
  // Stores in a column past the values the id of the row the scan stands on (NULL for none)
  // with each input row: an unsigned integer column.
  void KeepRowId(uint16_t column, DsTableScanBase* scan) { row_ids_.push_back({column, scan}); }

 private:
  // Fills the table from the whole input; false when an error is pending.
  bool Fill(DsRun& run);
  bool StoreRow(DsRun& run);
  bool StoreInMemory(DsRun& run);
  // Evaluates the aggregate items into the group's row; `changed` when any of them moved.
  bool Accumulate(DsRun& run, bool existing, bool& changed);
  bool UpdateGroup(DsRun& run, bool existing);
  // Moves the rows held in memory to the table's index; the fill goes on there.
  bool MoveToIndex();
  // Writes the rows held in memory, in order, as a run: their images side by side in records
  // of the temporary file, outside the table's rows and index.
  bool WriteRun();
  // Merges the runs into one order: the run of each row the merge takes in turn.
  bool MergeRuns();
  // The merged order, one entry per row of the runs: its run number, with the top bit set for
  // a row that a merging table leaves out as a duplicate. Entries take the fewest bytes that
  // hold every run number (kept small, since a sort past its bound may have millions of rows).
  uint32_t MergedEntry(size_t at) const;
  void AppendMerged(uint32_t entry);
  size_t MergedCount() const { return merged_.size() / merged_width_; }
  uint32_t SkippedBit() const;
  // Moves the walk of the merged runs one entry in the direction, keeping each run's count of
  // rows before the position; false at either end.
  bool StepMerged(CursorDirection d);
  // Stands the walk of the merged runs before the first row or after the last.
  void StartMergedWalk(bool at_end);
  // A block of a run as last read into memory.
  struct RunBlock {
    uint32_t record = 0;
    std::vector<uint8_t> bytes;
  };
  // The image of a run's row (at its place in the run), read through the run's block.
  const uint8_t* RunImage(size_t run, size_t place, RunBlock& block);
  void FreeRuns();
  bool Step(CursorDirection d);
  void ResetRows();

  DsMaterialize routine_;
  DsOperator* input_;
  const DsExprListProgram* values_;
  struct RowIdColumn {
    uint16_t column;
    DsTableScanBase* scan;
  };
  std::vector<RowIdColumn> row_ids_;
  std::vector<uint16_t> changed_columns_;  // the accumulators the current group changed
  // The rows while they are held in memory (none for tables with long columns).
  std::unique_ptr<DsTempRowStore> memory_;
  size_t memory_bound_ = 0;
  // Where the rows of the last fill are.
  enum class Held : uint8_t { kMemory, kRuns, kIndex };
  Held held_ = Held::kIndex;
  // Rows may stand in the table's storage (true until the first reset).
  bool storage_used_ = true;
  // The runs written so far: each one's records, every one but the last full.
  struct Run {
    std::vector<uint32_t> records;
    size_t rows = 0;
  };
  std::vector<Run> runs_;
  // Rows per record of a run; 0 when a row does not fit a record, and the rows then move to
  // the table's index past the memory bound.
  size_t rows_per_block_ = 0;
  size_t image_size_ = 0;
  std::vector<uint8_t> merged_;
  size_t merged_width_ = 1;
  // Per run, the rows of it that stand before the walk's position in the merged order.
  std::vector<uint32_t> run_taken_;
  // The block of each run that the walk read last.
  std::vector<RunBlock> walk_blocks_;
  // Where a walk of the rows in memory or in runs stands: -1 before the first, the row count
  // after the last.
  int64_t position_ = -1;
};

}  // namespace zm
