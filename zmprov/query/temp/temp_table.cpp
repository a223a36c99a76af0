/*
 * Drains an input operator into a temporary table and then hands the rows out in index order, in
 * either direction. The first fetch after an open or reposition reads the whole input; later
 * fetches only walk what was stored. Rows of a table without long columns start in a memory store.
 * Past the memory bound they go to sorted runs, merged when the input ends, or to the table's own
 * index when groups must still be found by key. The held state names the form in use, and both
 * storing and stepping branch on it.
 */
#include "zmprov/query/temp/temp_table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/catalog/table_ids.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/index/index_tree.h"
#include "zmprov/engine/rows/page_ref.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/storage/database_storage.h"
#include "zmprov/engine/storage/record_page.h"
#include "zmprov/engine/value/index_key.h"
#include "zmprov/query/eval/expr_compiler.h"

namespace zm {

namespace {

// Bytes of each key kept in a temporary index's entries besides the row reference.
constexpr uint8_t kTempIndexHashSize = 16;
// The fewest rows a run written past the memory bound holds.
constexpr size_t kMinRunRows = 256;
// Entries of the merged order are stored a byte at a time, low byte first.
constexpr unsigned kByteBits = 8;
constexpr uint32_t kByteMask = 0xFF;

// StoreRow and Accumulate split the value list by this test, so an item is evaluated by one of
// them and skipped by the other.
bool IsAggregate(const DsExprProgram* item) { return item->aggregate_count != 0; }

}  // namespace

// Builds the definition with one index over the keys and gives it to the database, which returns
// the table's id. Column ids and names count from 1 while index keys count from 0: the third
// column has id 3 and name "c3", and a key refers to it as 2.
uint16_t DsCreateTempTable(DatabaseObject& database, std::span<const DsTempColumn> columns,
                           std::span<const DsTempKey> keys, bool unique) {
  auto table = std::make_unique<TableDefinition>();
  for (size_t n = 0; n < columns.size(); ++n) {
    ColumnDefinition c;
    c.id = static_cast<uint16_t>(n + 1);
    c.name = "c" + std::to_string(n + 1);
    // Every column is nullable because StoreRow starts from an all-null row and leaves null
    // results that way.
    c.type_byte = static_cast<uint8_t>(TypeCode(columns[n].type) | kColumnNullableBit);
    c.width = columns[n].width;
    table->columns.push_back(std::move(c));
  }
  IndexDefinition index;
  index.id = 1;
  index.name = "key";
  index.flags = unique ? kIndexUnique : 0;
  index.hash_size = kTempIndexHashSize;
  // Without keys the whole row is the key, so a unique table then drops only rows that are equal
  // in every column.
  if (keys.empty()) {
    for (size_t n = 0; n < columns.size(); ++n)
      index.key_columns.push_back(static_cast<uint16_t>(n));
  } else {
    for (const DsTempKey& key : keys) {
      // The descending mark shares the 16-bit word with the column position, so positions must
      // stay below that bit.
      index.key_columns.push_back(
          static_cast<uint16_t>(key.column | (key.descending ? kKeyDescendingBit : 0)));
    }
  }
  table->indexes.push_back(std::move(index));
  return database.CreateTemporaryTable(std::move(table), false);
}

DsTempTableOp::DsTempTableOp(DsArena& arena, uint16_t temp_id, DsMaterialize routine,
                             DsOperator* input, const DsExprListProgram* values)
    : DsTableScanBase(DsDfoKind::kTempTable, arena, temp_id, 0),
      routine_(routine),
      input_(input),
      values_(values) {
  // The memory store and the runs copy fixed-size row images, which cannot carry long column
  // values. Without a store, Fill writes straight to the index.
  if (!table_->layout.HasLongColumns()) {
    memory_ = std::make_unique<DsTempRowStore>(*table_);
    image_size_ = std::max<size_t>(table_->layout.image_size, 1);
    // Rounds down, and is 0 when a single image exceeds a record page; StoreInMemory then avoids
    // runs.
    rows_per_block_ = RecordPage::Capacity(table_->database->Storage().PageSize()) / image_size_;
  }
}

// Gives the run records back to storage and forgets the merge. Storage is touched only while the
// engine context still has a database, but the lists are emptied either way.
void DsTempTableOp::FreeRuns() {
  if (engine_context.database != nullptr) {
    DatabaseStorage& storage = table_->database->Storage();
    for (const Run& run : runs_) {
      for (const uint32_t record : run.records) storage.FreeRecord(record);
    }
  }
  runs_.clear();
  merged_.clear();
  run_taken_.clear();
  walk_blocks_.clear();
}

// Returns the operator to the unfilled state. Open, Reposition and Close all pass through here, so
// whatever a fill leaves behind must be released here too.
void DsTempTableOp::ResetRows() {
  // A fill that stayed in memory left the table's storage empty.
  if (storage_used_) {
    cursor_.ResetTemporary();
  } else {
    cursor_.ClearPosition();
  }
  storage_used_ = false;
  if (memory_ != nullptr) memory_->Clear();
  held_ = Held::kIndex;
  FreeRuns();
  position_ = -1;
}

// The table is dropped last: FreeRuns reaches the storage through its definition, and the cursor
// stands on it.
DsTempTableOp::~DsTempTableOp() {
  FreeRuns();
  cursor_.Close();
  if (engine_context.database != nullptr) engine_context.database->DropTemporaryTable(table_id_);
}

// Reads no rows yet. The input is opened forward whatever the direction asked for, since the order
// handed out comes from the index and not from the arrival order.
DsDfoState DsTempTableOp::Open(DsRun& run, CursorDirection d) {
  const DsDfoState input = input_->Open(run, CursorDirection::kForward);
  if (input != DsDfoState::kBeforeFirst) return input;
  const DsDfoState state = OpenCursor(run, d, d, TableCursorKind::kIndex);
  if (state != DsDfoState::kFailed) ResetRows();
  return state;
}

// Builds the table row from the input's current row and stores it in the form in use. False means
// that the fill must stop.
bool DsTempTableOp::StoreRow(DsRun& run) {
  row_->Clear();
  row_->SetAllNull(true);
  for (uint32_t i = 0; i < values_->count && i < slots_.size(); ++i) {
    const DsExprProgram* item = values_->items[i];
    // Aggregates accumulate once the row of their group is known.
    if (IsAggregate(item)) continue;
    if (!DsEvaluateExprTree(*run.eval, item)) return false;
    const DsSlot& v = *item->result;
    if (v.null) continue;
    // The null bit is cleared before the value is assigned; a null result leaves the bit that
    // SetAllNull set.
    row_->SetNullBit(i, false);
    ValueRef target = row_->Column(i);
    target.Assign(v.value);
    if (ErrorPending()) return false;
  }
  for (const RowIdColumn& r : row_ids_) {
    const uint32_t id = r.scan->Cursor().CurrentRow();
    // Row number 0 means that the scan stands on no row, so the column stays null.
    if (id == 0) continue;
    row_->SetNullBit(r.column, false);
    row_->Column(r.column).SetUnsignedInt(id);
  }
  if (held_ != Held::kIndex) return StoreInMemory(run);
  if (routine_ == DsMaterialize::kGroupUpdate) {
    const bool existing = cursor_.FindOrInsert();
    if (ErrorPending()) return false;
    return UpdateGroup(run, existing);
  }
  if (routine_ == DsMaterialize::kInsertDistinct) {
    cursor_.FindOrInsert();
  } else {
    cursor_.InsertRow();
  }
  return !ErrorPending();
}

// Stores the row first and checks the bound afterwards, so the row that crosses the bound is
// already among those that WriteRun or MoveToIndex takes along.
bool DsTempTableOp::StoreInMemory(DsRun& run) {
  DsTempRowStore& rows = *memory_;
  switch (routine_) {
    case DsMaterialize::kInsertAll:
      rows.Append(*row_);
      break;
    case DsMaterialize::kInsertDistinct:
      if (rows.Find(*row_) == DsTempRowStore::kNoRow) rows.InsertUnique(*row_);
      break;
    case DsMaterialize::kGroupUpdate: {
      const uint32_t found = rows.Find(*row_);
      const bool existing = found != DsTempRowStore::kNoRow;
      // The group's row keeps the key as it first arrived.
      if (existing) row_->CopyFrom(rows.Image(found));
      bool changed = false;
      if (!Accumulate(run, existing, changed)) return false;
      if (!existing) {
        // A new group is inserted only after Accumulate, so its stored image already holds the
        // first accumulator values.
        rows.InsertUnique(*row_);
      } else if (changed) {
        // Overwrites the image but not the key bytes kept beside it, which is right only while no
        // aggregate column belongs to the key.
        const std::span<const uint8_t> image = std::as_const(*row_).Image();
        std::copy(image.begin(), image.end(), rows.Image(found).begin());
      }
      break;
    }
  }
  if (rows.Bytes() <= memory_bound_) return true;
  // Groups need a lookup by key for each further row, which written runs do not offer, so they
  // move to the index.
  if (routine_ == DsMaterialize::kGroupUpdate || rows_per_block_ == 0) return MoveToIndex();
  // A run holds some rows at least, so that a small bound does not make a run of each row.
  return rows.Count() < kMinRunRows || WriteRun();
}

// Sorts the rows in memory and writes their images to records, each full but perhaps the last.
// Memory is then empty for the next run, so a distinct table can no longer see keys of earlier
// runs; MergeRuns removes those repeats.
bool DsTempTableOp::WriteRun() {
  DsTempRowStore& rows = *memory_;
  rows.Finish();
  DatabaseStorage& storage = table_->database->Storage();
  Run run;
  run.rows = rows.Count();
  std::vector<uint8_t> block;
  block.reserve(rows_per_block_ * image_size_);
  auto flush = [&] {
    // Leaves the block empty for the next rows. A record number of 0 means that none was
    // allocated.
    RecordPin pin;
    const uint32_t record =
        storage.AllocateRecord(table_->RowObject(), static_cast<uint32_t>(block.size()), pin);
    if (record == 0) return false;
    std::memcpy(pin.data, block.data(), block.size());
    storage.ReleaseRecord(pin);
    run.records.push_back(record);
    block.clear();
    return !ErrorPending();
  };
  bool written = true;
  for (size_t n = 0; n < rows.Count() && written; ++n) {
    const std::span<const uint8_t> image = rows.Image(rows.RowAt(n));
    block.insert(block.end(), image.begin(), image.end());
    if (block.size() == rows_per_block_ * image_size_) written = flush();
  }
  if (written && !block.empty()) written = flush();
  // The records written so far go with the others when the table is reset.
  runs_.push_back(std::move(run));
  rows.Clear();
  held_ = Held::kRuns;
  return written && !ErrorPending();
}

// Finds a row by its place in the run. With 300 rows to a block, place 1000 is row 100 of record
// 3. The pointer leads into the caller's block and holds only until that block loads another
// record.
const uint8_t* DsTempTableOp::RunImage(size_t run, size_t place, RunBlock& block) {
  const uint32_t record = runs_[run].records[place / rows_per_block_];
  if (block.record != record) {
    // Read once into memory: a walk of a run reads its blocks in turn, in either direction.
    DatabaseStorage& storage = table_->database->Storage();
    RecordPin pin;
    if (storage.GetRecord(record, false, pin) == nullptr) return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pin.data);
    block.bytes.assign(bytes, bytes + pin.length);
    storage.ReleaseRecord(pin);
    block.record = record;
  }
  const size_t offset = (place % rows_per_block_) * image_size_;
  // A record shorter than its row count requires is reported as damage rather than read past its
  // end.
  if (offset + image_size_ > block.bytes.size()) {
    RaiseStorageFailure(kDamagedStructureReason);
    return nullptr;
  }
  return block.bytes.data() + offset;
}

// Merges all runs in one pass and records only which run each row comes from. The rows stay where
// they are: since each run is sorted, the run number and a count of rows taken from it are enough
// to find a row again.
bool DsTempTableOp::MergeRuns() {
  DsTempRowStore& rows = *memory_;
  struct Head {
    std::unique_ptr<RowBuffer> row;
    DsTempRowStore::Entry entry{};
    size_t next = 0;
    RunBlock block;
  };
  std::vector<Head> heads(runs_.size());
  auto load = [&](size_t r) {
    Head& h = heads[r];
    const uint8_t* image = RunImage(r, h.next, h.block);
    if (image == nullptr) return false;
    h.row->CopyFrom({image, image_size_});
    rows.MakeEntry(*h.row, h.entry);
    return true;
  };
  // The heap's top is the least head; of equal heads, the earlier run's, whose rows came first.
  auto after = [&](size_t a, size_t b) {
    const int c = rows.CompareRows(heads[a].entry, *heads[a].row, heads[b].entry, *heads[b].row);
    return c != 0 ? c > 0 : a > b;
  };
  std::vector<size_t> heap;
  size_t total = 0;
  merged_width_ = 1;
  // The top bit of an entry is the skipped mark, so one byte serves up to 127 runs, two bytes
  // serve up to 32767, and more take four.
  while (merged_width_ < sizeof(uint32_t) &&
         runs_.size() >= (size_t{1} << (kByteBits * merged_width_ - 1))) {
    merged_width_ *= 2;
  }
  for (size_t r = 0; r < runs_.size(); ++r) {
    total += runs_[r].rows;
    heads[r].row = std::make_unique<RowBuffer>(table_->layout);
    if (runs_[r].rows == 0) continue;
    if (!load(r)) return false;
    heap.push_back(r);
  }
  std::make_heap(heap.begin(), heap.end(), after);
  merged_.clear();
  merged_.reserve(total * merged_width_);
  const bool distinct = routine_ == DsMaterialize::kInsertDistinct;
  RowBuffer last(table_->layout);
  DsTempRowStore::Entry last_entry{};
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    const size_t r = heap.back();
    // The run number stays at the back of the heap vector after pop_heap; push_heap puts it back
    // once the next row is loaded, and pop_back removes it when the run is used up.
    Head& h = heads[r];
    // A merging table keeps the first row of each key; the runs hold one row per key each.
    if (!distinct || merged_.empty() || rows.CompareRows(last_entry, last, h.entry, *h.row) != 0) {
      AppendMerged(static_cast<uint32_t>(r));
      if (distinct) {
        // A copy is needed because loading the run's next row overwrites this head.
        last.CopyFrom(std::as_const(*h.row).Image());
        last_entry = h.entry;
      }
    } else {
      // Repeats are recorded as well, since the walk counts every entry to know its place in each
      // run.
      AppendMerged(static_cast<uint32_t>(r) | SkippedBit());
    }
    if (++h.next < runs_[r].rows) {
      if (!load(r)) return false;
      std::push_heap(heap.begin(), heap.end(), after);
    } else {
      heap.pop_back();
    }
  }
  walk_blocks_.assign(runs_.size(), RunBlock{});
  return !ErrorPending();
}

// Uses the row buffer to carry the stored rows, so the current row must already be in the memory
// store. Later rows go to the cursor directly.
bool DsTempTableOp::MoveToIndex() {
  DsTempRowStore& rows = *memory_;
  rows.Finish();
  held_ = Held::kIndex;
  storage_used_ = true;
  // In index order, so that each row lands after the last; equal keys keep their arrival order
  // in the row numbers the index orders them by.
  for (size_t n = 0; n < rows.Count(); ++n) {
    row_->CopyFrom(rows.Image(rows.RowAt(n)));
    if (!cursor_.InsertRow()) break;
  }
  rows.Clear();
  return !ErrorPending();
}

// Writes the accumulators of the row the cursor has just found or inserted. A new group always
// counts as changed, and an existing one is left unwritten when no accumulator moved.
bool DsTempTableOp::UpdateGroup(DsRun& run, bool existing) {
  bool changed = false;
  if (!Accumulate(run, existing, changed)) return false;
  if (!changed) return true;
  // A group's row keeps its key: its accumulators are written over the stored row when they
  // keep its size, and the row is replaced otherwise.
  if (existing && (cursor_.UpdateTemporaryRowInPlace(changed_columns_) || ErrorPending())) {
    return !ErrorPending();
  }
  cursor_.UpdateRow();
  return !ErrorPending();
}

// Works on the row buffer alone; the caller stores the result. It relies on the buffer holding the
// stored accumulators when the group exists.
bool DsTempTableOp::Accumulate(DsRun& run, bool existing, bool& changed) {
  changed = !existing;
  changed_columns_.clear();
  for (uint32_t i = 0; i < values_->count && i < slots_.size(); ++i) {
    const DsExprProgram* item = values_->items[i];
    if (!IsAggregate(item)) continue;
    DsSlot& accumulator = *item->result;
    // A new group starts every accumulator afresh; an existing one goes on from its row.
    if (!existing || row_->IsColumnNull(i)) {
      DsResetAggregates(item);
    } else {
      accumulator.value.Assign(row_->Column(i));
      accumulator.SetValue();
      if (ErrorPending()) return false;
    }
    if (!DsEvaluateExprTree(*run.eval, item)) return false;
    const bool was_null = row_->IsColumnNull(i);
    if (accumulator.null) {
      if (!was_null) {
        row_->SetNullBit(i, true);
        changed = true;
        changed_columns_.push_back(static_cast<uint16_t>(i));
      }
      continue;
    }
    ValueRef target = row_->Column(i);
    // A maximum of 9 that meets a 5 stays 9, so nothing is marked as changed and the write is
    // spared.
    if (!was_null && target.CompareSameType(accumulator.value) == 0) continue;
    row_->SetNullBit(i, false);
    target.Assign(accumulator.value);
    if (ErrorPending()) return false;
    changed = true;
    changed_columns_.push_back(static_cast<uint16_t>(i));
  }
  return true;
}

// Input that ends in any state but after-last fails the fill. Rows still in memory when runs exist
// become the last run, so that the merge sees a single kind of source.
bool DsTempTableOp::Fill(DsRun& run) {
  memory_bound_ = DsTempTableMemoryBound(*table_->database);
  held_ = memory_ != nullptr ? Held::kMemory : Held::kIndex;
  storage_used_ = held_ == Held::kIndex;
  for (;;) {
    const DsDfoState state = input_->Fetch(run, CursorDirection::kForward);
    if (ErrorPending()) return false;
    if (state != DsDfoState::kOnRow) {
      if (state != DsDfoState::kAfterLast) return false;
      if (held_ == Held::kMemory) memory_->Finish();
      if (held_ != Held::kRuns) return true;
      return (memory_->Count() == 0 || WriteRun()) && MergeRuns();
    }
    if (!StoreRow(run)) return false;
  }
}

// With one-byte entries this is 0x80, with two-byte entries 0x8000.
uint32_t DsTempTableOp::SkippedBit() const { return 1u << (kByteBits * merged_width_ - 1); }

uint32_t DsTempTableOp::MergedEntry(size_t at) const {
  uint32_t entry = 0;
  for (size_t i = 0; i < merged_width_; ++i) {
    entry |= uint32_t{merged_[at * merged_width_ + i]} << (kByteBits * i);
  }
  return entry;
}

void DsTempTableOp::AppendMerged(uint32_t entry) {
  for (size_t i = 0; i < merged_width_; ++i) {
    merged_.push_back(static_cast<uint8_t>((entry >> (kByteBits * i)) & kByteMask));
  }
}

// Before the first entry no run has given a row; after the last, each has given all of them. A
// backward walk therefore starts from full counts.
void DsTempTableOp::StartMergedWalk(bool at_end) {
  run_taken_.assign(runs_.size(), 0);
  if (at_end) {
    for (size_t r = 0; r < runs_.size(); ++r) run_taken_[r] = static_cast<uint32_t>(runs_[r].rows);
  }
  position_ = at_end ? static_cast<int64_t>(MergedCount()) : -1;
}

// Moves to the next entry that is not marked skipped and keeps the counts right on the way. For
// entries 0, 1, 0 and position 2, run 0 has count 1, so the current row is its second.
bool DsTempTableOp::StepMerged(CursorDirection d) {
  const auto count = static_cast<int64_t>(MergedCount());
  const uint32_t skipped = SkippedBit();
  for (;;) {
    // The counts cover the entries before the position: a step forward passes the current
    // entry, a step back the one before it.
    if (d == CursorDirection::kForward) {
      if (position_ >= count) return false;
      if (position_ >= 0) ++run_taken_[MergedEntry(static_cast<size_t>(position_)) & ~skipped];
      ++position_;
      if (position_ >= count) return false;
    } else {
      if (position_ < 0) return false;
      // Before the first entry all counts are already 0, so only the position moves.
      if (position_ == 0) {
        position_ = -1;
        return false;
      }
      --position_;
      --run_taken_[MergedEntry(static_cast<size_t>(position_)) & ~skipped];
    }
    if ((MergedEntry(static_cast<size_t>(position_)) & skipped) == 0) return true;
  }
}

bool DsTempTableOp::Step(CursorDirection d) {
  if (held_ == Held::kIndex) return cursor_.Step(d);
  if (held_ == Held::kRuns) {
    if (!StepMerged(d)) return false;
    const size_t run = MergedEntry(static_cast<size_t>(position_));
    // The entry is used without a mask because StepMerged stops only where the skipped mark is
    // clear.
    const uint8_t* image = RunImage(run, run_taken_[run], walk_blocks_[run]);
    if (image == nullptr) return false;
    row_->CopyFrom({image, image_size_});
    return true;
  }
  const auto count = static_cast<int64_t>(memory_->Count());
  // The position stays between -1 and the row count. With three rows, running off the end leaves
  // it at 3, and a step back then gives the last row.
  if (d == CursorDirection::kForward) {
    if (position_ < count) ++position_;
  } else if (position_ >= 0) {
    --position_;
  }
  if (position_ < 0 || position_ >= count) return false;
  const auto at = static_cast<size_t>(position_);
  row_->CopyFrom(memory_->Image(memory_->RowAt(at)));
  return true;
}

// The pending mark is cleared before the fill, which therefore runs once for each open or
// reposition. The walk then starts before the first row or, going backward, after the last.
DsDfoState DsTempTableOp::Fetch(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  if (s.position_pending) {
    s.position_pending = false;
    if (!Fill(run)) {
      s.state = DsDfoState::kFailed;
      return s.state;
    }
    if (held_ == Held::kIndex) {
      cursor_.Rewind(d);
    } else if (held_ == Held::kRuns) {
      StartMergedWalk(d != CursorDirection::kForward);
    } else {
      position_ = d == CursorDirection::kForward ? -1 : static_cast<int64_t>(memory_->Count());
    }
  }
  if (Step(d)) {
    RefreshSlots(slots_.size());
    CountRow();
    s.state = DsDfoState::kOnRow;
  } else {
    s.state = EndState(d);
  }
  return s.state;
}

// Throws the stored rows away and marks the fill as pending, so the next fetch reads the input
// again.
DsDfoState DsTempTableOp::Reposition(DsRun& run, CursorDirection d) {
  const DsDfoState input = input_->Reposition(run, CursorDirection::kForward);
  if (input != DsDfoState::kBeforeFirst) return input;
  ResetRows();
  ScanState& s = State(run);
  s.position_pending = true;
  s.state = StartState(d);
  return s.state;
}

// The rows are reset before the base class closes the scan, because ResetRows still uses the
// cursor.
DsDfoState DsTempTableOp::Close(DsRun& run) {
  input_->Close(run);
  ResetRows();
  return DsTableScanBase::Close(run);
}

}  // namespace zm
