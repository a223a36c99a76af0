/*
 * Reads table rows into one row buffer and shows them to the query through slots that refer to
 * that buffer. The base class owns the cursor, the buffer and the slots; the derived scans decide
 * where a walk starts and which rows count. Open and Reposition leave a position pending, and the
 * next Fetch rewinds or seeks in its own direction before stepping. After a step RefreshSlots must
 * run before a predicate or a caller looks at the slots, since it carries the NULL bits over. The
 * range scans seek by writing key values into the same buffer.
 */
#include "zmprov/query/scan/table_scans.h"

#include <algorithm>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/catalog/table_ids.h"
#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/eval/expr_compiler.h"
#include "zmprov/query/functions/string/like_pattern.h"

namespace zm {

namespace {

// InRange's verdicts steer the walk: beyond ends it, outside steps over the row, and inside
// returns the row.
constexpr int kBeyondRange = -1;
constexpr int kOutsideRange = 0;
constexpr int kInsideRange = 1;
// A predicate result that is neither of these two, as a comparison with NULL may give, makes
// InRange step over the row.
constexpr int kPredicateTrue = 1;
constexpr int kPredicateFalse = -1;
// A LIKE prefix key: a u16 length and the bytes of a varchar key column's widest value.
constexpr size_t kLikeKeyBytes = 2 + 32767;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared part of the table-like scans.

DsTableScanBase::DsTableScanBase(DsDfoKind kind, DsArena& arena, uint16_t table_id, uint8_t index)
    : DsOperator(kind), arena_(arena), table_id_(table_id), index_(index) {
  table_ = engine_context.database->Table(table_id);
  row_ = std::make_unique<RowBuffer>(table_->layout);
  row_->Clear();
  row_->SetAllNull(true);
  slots_.reserve(table_->columns.size());
  referenced_.assign(table_->columns.size(), false);
  for (size_t n = 0; n < table_->columns.size(); ++n) {
    DsSlot* slot = arena_.New<DsSlot>();
    // The slot refers to the column's place in the buffer, so a new row shows up without copying.
    // Later refreshes set just the NULL state.
    slot->value = row_->Column(n);
    slot->SetNull();
    slots_.push_back(slot);
  }
  const std::vector<uint16_t>& order = table_->layout.storage_order;
  stored_slots_.reserve(slots_.size());
  for (size_t place = 0; place < slots_.size(); ++place) {
    // Places beyond the end of the storage order fall back to the column of the same number.
    const size_t n = place < order.size() ? order[place] : place;
    const ColumnLayout& column = table_->layout.columns[n];
    const bool nullable = column.Nullable();
    // A column that cannot be NULL gets mask 0, so the test in RefreshSlots yields false for it
    // without a separate branch.
    stored_slots_.push_back({slots_[n], static_cast<uint16_t>(n),
                             nullable ? NullByteOffset(column.null_bit) : 0,
                             nullable ? NullBitMask(column.null_bit) : uint8_t{0}});
  }
}

DsTableScanBase::~DsTableScanBase() { cursor_.Close(); }

// `requested` sets the state the caller sees and `cursor_direction` the way the index is
// travelled; they differ in a reverse scan. Reopening closes the old cursor first, and no row is
// read yet.
DsDfoState DsTableScanBase::OpenCursor(DsRun& run, CursorDirection requested,
                                       CursorDirection cursor_direction, TableCursorKind kind) {
  ScanState& s = State(run);
  s = ScanState{};
  if (cursor_.IsOpen()) cursor_.Close();
  if (!cursor_.Open(owner_, table_id_, index_, cursor_direction, row_.get(), kind)) {
    s.state = DsDfoState::kFailed;
    return s.state;
  }
  s.position_pending = true;
  s.state = StartState(requested);
  return s.state;
}

DsDfoState DsTableScanBase::Close(DsRun& run) {
  cursor_.Close();
  State(run).state = DsDfoState::kClosed;
  return DsDfoState::kClosed;
}

DsDfoState DsTableScanBase::GetState(DsRun& run) { return State(run).state; }

bool DsTableScanBase::CurrentRowGone(DsRun& run) {
  if (State(run).state != DsDfoState::kOnRow) return false;
  // A row deleted under the cursor takes the cursor's position with it.
  const uint32_t row = cursor_.CurrentRow();
  if (row == 0) return true;
  bool exists = false;
  const uint16_t word = table_->RowWord(row, exists);
  // A row also counts as gone when it still exists but the current transaction cannot see it.
  return !exists || !RowVisibleToCurrent(*table_->database, word);
}

// Both the buffer's NULL bits and the slots are set, because a later RefreshSlots takes the slots'
// state from the buffer.
void DsTableScanBase::NullExtend(DsRun&) {
  for (size_t n = 0; n < slots_.size(); ++n) {
    row_->SetNullBit(n, true);
    slots_[n]->SetNull();
  }
}

void DsTableScanBase::VisitScans(DsRun& run) {
  if (State(run).state == DsDfoState::kOnRow) RereadFullRow();
}

bool DsTableScanBase::RereadFullRow() {
  // Zero means that fetches read whole rows, so the buffer is already complete and no second read
  // is needed.
  if (columns_to_read_ == 0 || columns_to_read_ >= slots_.size()) return true;
  if (!cursor_.ReadCurrentRow()) return false;
  RefreshSlots(slots_.size());
  return true;
}

// Looks a row up by leading columns of the table's first index and tells whether it was found. The
// state is set to failed at the start, so each early return leaves it so.
bool DsTableScanBase::PositionOnKey(std::span<const DsSlot* const> key, DsRun& run) {
  ScanState& s = State(run);
  s.state = DsDfoState::kFailed;
  const IndexDefinition& index = table_->indexes[0];
  if (key.size() > index.key_columns.size() || ErrorPending()) return false;
  for (size_t k = 0; k < key.size(); ++k) {
    const size_t column = index.key_columns[k] & kKeyColumnMask;
    // A NULL key value matches no row here, and the caller gets false without a lookup.
    if (key[k]->null) return false;
    row_->SetNullBit(column, false);
    ValueRef target = row_->Column(column);
    target.Assign(key[k]->value);
    if (ErrorPending()) return false;
  }
  cursor_.Rewind(CursorDirection::kForward);
  if (!cursor_.LookupKey(CursorDirection::kForward, key.size())) return false;
  // The row found is compared with the values asked for, not with their converted forms: a key
  // value that changed when it was assigned to its column must not pass for a match.
  for (size_t k = 0; k < key.size(); ++k) {
    const size_t column = index.key_columns[k] & kKeyColumnMask;
    if (row_->IsColumnNull(column) || row_->Column(column).CompareSameType(key[k]->value) != 0) {
      return false;
    }
  }
  RefreshSlots(slots_.size());
  s.state = DsDfoState::kOnRow;
  return true;
}

// Puts a row together from saved values without reading it from the table. Columns missing from
// `kept` hold whatever the buffer had before, so the caller must pass each column that will be
// read.
void DsTableScanBase::PositionOnKeptRow(uint32_t row, std::span<const DsKeptColumn> kept,
                                        DsRun& run) {
  for (const DsKeptColumn& k : kept) {
    row_->SetNullBit(k.column, k.value->null);
    if (k.value->null) continue;
    ValueRef target = row_->Column(k.column);
    // Text of the column's own type and size fits as it is: no conversion, no cut.
    const ValueRef& source = k.value->value;
    if (target.Type() == SqlType::kVarchar && source.Type() == SqlType::kVarchar &&
        target.Size() == source.Size() && source.StoredLength() <= target.Size()) {
      target.CopySameType(source);
    } else {
      target.Assign(source);
    }
  }
  // The cursor is told the row id, since CurrentRowGone asks the cursor which row it stands on.
  cursor_.SetCurrentRow(row);
  RefreshSlots(slots_.size());
  State(run).state = DsDfoState::kOnRow;
}

std::string_view DsTableScanBase::TableName() const { return table_->name; }

std::string_view DsTableScanBase::IndexName() const {
  return index_ < table_->indexes.size() ? std::string_view(table_->indexes[index_].name)
                                         : std::string_view();
}

// Slots are matched by address and stand in column order, so the position found is the column
// number; -1 means the slot belongs to another scan.
int DsTableScanBase::ColumnOfSlot(const DsSlot* slot) const {
  const auto it = std::find(slots_.begin(), slots_.end(), slot);
  return it == slots_.end() ? -1 : static_cast<int>(it - slots_.begin());
}

// Works out how many leading columns, in storage order, a fetch must read. It has to run after the
// referenced columns are marked, and once a limit is set a further call does nothing.
void DsTableScanBase::ReadReferencedColumnsOnly() {
  if (columns_to_read_ != 0 || !IsUserTableId(table_id_)) return;
  std::vector<bool> needed = referenced_;
  // The key columns of the first index and of the scan's own index are added even if the query
  // does not name them, because seeks and range tests use them in the buffer. A missing index
  // leaves full reads in place.
  for (const uint8_t index : {uint8_t{0}, index_}) {
    if (index >= table_->indexes.size()) return;
    for (const uint16_t key : table_->indexes[index].key_columns) {
      const size_t column = key & kKeyColumnMask;
      if (column < needed.size()) needed[column] = true;
    }
  }
  const std::vector<uint16_t>& order = table_->layout.storage_order;
  size_t count = 0;
  for (size_t place = 0; place < needed.size(); ++place) {
    const size_t column = place < order.size() ? order[place] : place;
    // The count reaches to the last needed place. With storage order 2, 0, 3, 1 and columns 0 and
    // 2 needed it is 2; with just column 3 needed it is 3, and columns 2 and 0 are read along.
    if (column < needed.size() && needed[column]) count = place + 1;
  }
  if (count > 0 && count < slots_.size()) columns_to_read_ = static_cast<uint16_t>(count);
}

size_t DsTableScanBase::StepColumns() const {
  return columns_to_read_ == 0 ? TableCursor::kAllColumns : columns_to_read_;
}

// The image is copied as a whole, so the given row must have this table's layout.
void DsTableScanBase::LoadRow(const RowBuffer& row) {
  row_->CopyFrom(row.Image());
  RefreshSlots(slots_.size());
}

// Slots past `columns` keep the NULL state of an earlier row and must not be read until
// RereadFullRow has filled them.
void DsTableScanBase::RefreshSlots(size_t columns) {
  // A read of fewer columns fills the leading ones in storage order; only a nullable column's
  // NULL bit needs a look.
  const size_t count = std::min(columns, stored_slots_.size());
  const uint8_t* const image = row_->Image().data();
  for (size_t place = 0; place < count; ++place) {
    const StoredSlot& stored = stored_slots_[place];
    stored.slot->SetNullOrValue((image[stored.null_byte] & stored.null_mask) != 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Table scan.

DsTableScanOp::DsTableScanOp(DsArena& arena, uint16_t table_id, uint8_t index, TableCursorKind kind)
    : DsTableScanBase(DsDfoKind::kTableScan, arena, table_id, index), kind_(kind), walk_(kind) {}

DsDfoState DsTableScanOp::Open(DsRun& run, CursorDirection d) {
  // `walk_` is what the cursor really does; `kind_` can still name the index walk after
  // AllowUnorderedWalk.
  return OpenCursor(run, d, d, walk_);
}

DsDfoState DsTableScanOp::Fetch(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  // Just the first fetch after Open or Reposition rewinds. Later ones step from where the cursor
  // stands, so the direction may change between calls.
  if (s.position_pending) {
    cursor_.Rewind(d);
    s.position_pending = false;
  }
  if (cursor_.Step(d, StepColumns())) {
    RefreshSlots(std::min<size_t>(StepColumns(), slots_.size()));
    CountRow();
    s.state = DsDfoState::kOnRow;
  } else {
    s.state = EndState(d);
  }
  return s.state;
}

DsDfoState DsTableScanOp::Reposition(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  s.state = StartState(d);
  s.position_pending = true;
  return s.state;
}

// Swaps an index walk for one over the row directory when the order of rows does not matter. Open
// reads `walk_`, so a change takes effect at the next Open.
void DsTableScanOp::AllowUnorderedWalk(bool shown_in_plan) {
  if ((flags_ & kScanOrderRequired) == 0 && kind_ == TableCursorKind::kIndex) {
    walk_ = TableCursorKind::kRowDirectory;
    if (shown_in_plan) kind_ = walk_;
  }
}

// Walks the operator tree downwards and passes `read_only` on as whether the changed walk shows in
// the plan.
void DsAllowUnorderedWalks(DsOperator* root, bool read_only) {
  if (root == nullptr) return;
  if (root->Kind() == DsDfoKind::kTableScan) {
    if (auto* scan = dynamic_cast<DsTableScanOp*>(root)) scan->AllowUnorderedWalk(read_only);
  }
  for (size_t i = 0; i < root->InputCount(); ++i) {
    DsAllowUnorderedWalks(root->Input(i), read_only);
  }
}

void DsReadReferencedColumnsOnly(DsOperator* root) {
  if (root == nullptr) return;
  const DsDfoKind kind = root->Kind();
  // DsMultiRangeScanOp reports the index scan kind too and is reached here through the common base
  // class.
  if (kind == DsDfoKind::kTableScan || kind == DsDfoKind::kIndexScan ||
      kind == DsDfoKind::kLikeScan) {
    if (auto* scan = dynamic_cast<DsTableScanBase*>(root)) scan->ReadReferencedColumnsOnly();
  }
  for (size_t i = 0; i < root->InputCount(); ++i) DsReadReferencedColumnsOnly(root->Input(i));
}

// ---------------------------------------------------------------------------------------------
// Index scan.

DsIndexScanOp::DsIndexScanOp(DsArena& arena, uint16_t table_id, uint8_t index, DsScanBound low,
                             DsScanBound high, uint16_t equality_prefix, bool reverse)
    : DsIndexScanOp(DsDfoKind::kIndexScan, arena, table_id, index, std::move(low), std::move(high),
                    equality_prefix, reverse) {}

DsIndexScanOp::DsIndexScanOp(DsDfoKind kind, DsArena& arena, uint16_t table_id, uint8_t index,
                             DsScanBound low, DsScanBound high, uint16_t equality_prefix,
                             bool reverse)
    : DsTableScanBase(kind, arena, table_id, index),
      low_(std::move(low)),
      high_(std::move(high)),
      equality_prefix_(equality_prefix),
      reverse_(reverse) {
  // The bounds pass through by-value parameters and back into the members, so the values in
  // `back_` are built in one place for the constructor and for later changes.
  SetBounds(std::move(low_), std::move(high_));
}

void DsIndexScanOp::SetBounds(DsScanBound low, DsScanBound high) {
  low_ = std::move(low);
  high_ = std::move(high);
  if ((flags_ & kScanEquality) != 0) {
    equality_prefix_ = static_cast<uint16_t>(low_.key_values.size());
  }
  back_.clear();
  // Seeking converts each bound into its key column and back, to learn whether the key holds
  // the bound exactly; the values to convert back into are made here, once. A bound of the key
  // column's own type and size is held exactly and needs none.
  const IndexDefinition& index = table_->indexes[index_];
  // Both bounds share one entry per key position, and the low bound's value sets its type where
  // there is one. With two low values and one high value there are two entries.
  const size_t keys = std::max(low_.key_values.size(), high_.key_values.size());
  back_.resize(keys);
  for (size_t k = 0; k < keys; ++k) {
    const DsExprProgram* value = k < low_.key_values.size() ? low_.key_values[k] : nullptr;
    if (value == nullptr && k < high_.key_values.size()) value = high_.key_values[k];
    if (value == nullptr || value->result == nullptr) continue;
    const ValueRef& v = value->result->value;
    if (k < index.key_columns.size()) {
      const ValueRef key = row_->Column(index.key_columns[k] & kKeyColumnMask);
      if (key.Type() == v.Type() && key.Size() == v.Size()) continue;
    }
    // A position left without an entry makes StoreKeyValue accept the value as soon as the
    // assignment succeeds.
    if (v.Type() != SqlType::kNone && !v.IsLong()) {
      back_[k] = std::make_unique<DataValue>(v.Type(), v.Size());
    }
  }
}

CursorDirection DsIndexScanOp::CursorDirectionFor(CursorDirection d) const {
  return reverse_ ? Opposite(d) : d;
}

DsDfoState DsIndexScanOp::Open(DsRun& run, CursorDirection d) {
  return OpenCursor(run, d, CursorDirectionFor(d), TableCursorKind::kIndex);
}

// Resetting the whole state matters: a leftover `equality_found` would return the old row for a
// new key, and a leftover `no_rows` would end the scan at once. A closed scan keeps its closed
// state.
DsDfoState DsIndexScanOp::Reposition(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  const DsDfoState keep = s.state;
  s = ScanState{};
  s.state = keep == DsDfoState::kClosed ? keep : StartState(d);
  s.position_pending = true;
  return StartState(d);
}

// Writes a bound into its key column and tells whether the column holds it exactly. After false
// the column may contain a rounded value, so Seek must leave it out of the key.
bool DsIndexScanOp::StoreKeyValue(size_t key, const DsSlot& value) {
  const IndexDefinition& index = table_->indexes[index_];
  const size_t column = index.key_columns[key] & kKeyColumnMask;
  ValueRef target = row_->Column(column);
  // An error from before must stay pending. Testing for it first means that the discards below
  // drop conversion errors of this call alone.
  if (ErrorPending()) return false;
  row_->SetNullBit(column, false);
  target.Assign(value.value);
  if (ErrorPending()) {
    // The key column cannot hold the value at all (out of range, not a number): the seek
    // stops short of it.
    DiscardPendingError();
    return false;
  }
  if (key >= back_.size() || back_[key] == nullptr) return true;
  DataValue& back = *back_[key];
  // A bound of 10.5 in an integer column comes back as a whole number, so the comparison fails and
  // the seek does not use it.
  back.Assign(target);
  if (ErrorPending()) {
    DiscardPendingError();
    return false;
  }
  return back.CompareSameType(value.value) == 0;
}

// Evaluates the start bound into the row buffer and positions the cursor on the leading columns
// that could be set. False means that no row can qualify or that an error is pending.
bool DsIndexScanOp::Seek(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  const DsScanBound& bound = StartBound(d);
  const bool forward = d == CursorDirection::kForward;
  // A NULL bound rules out every row, except in a forward scan flagged to accept NULLs, where NULL
  // becomes part of the key.
  const bool check_nulls = !forward || (flags_ & kScanForwardNulls) == 0;
  const bool exclusive = (flags_ & (forward ? kScanForwardExclusive : kScanBackwardExclusive)) != 0;
  const IndexDefinition& index = table_->indexes[index_];
  size_t set = 0;
  s.widened = false;
  for (size_t k = 0; k < bound.key_values.size() && k < index.key_columns.size(); ++k) {
    const DsExprProgram* value = bound.key_values[k];
    if (value == nullptr) break;
    if (!DsEvaluateExprTree(*run.eval, value)) return false;
    const DsSlot& v = *value->result;
    const size_t column = index.key_columns[k] & kKeyColumnMask;
    if (v.null) {
      if (check_nulls) return false;
      if (!row_->SetColumnNull(column, true)) return false;
      ++set;
      continue;
    }
    if (!StoreKeyValue(k, v)) {
      // No key value equals a bound that the column cannot hold; a range bound widens.
      if (k < equality_prefix_) return false;
      s.widened = true;
      break;
    }
    ++set;
  }
  const CursorDirection cd = CursorDirectionFor(d);
  cursor_.Rewind(cd);
  if (set == 0) {
    // With no key set the walk starts at the end of the index, so rows may come before the range
    // if there is a start predicate.
    s.widened = s.widened || bound.predicate != nullptr;
    return !ErrorPending();
  }
  // A strict seek passes over keys equal to the one given, so it needs the complete bound. In the
  // example above, a strict seek on a = 1 alone would skip the very rows wanted.
  const bool strict = exclusive && !s.widened && set == bound.key_values.size();
  // Finding no matching key is not a failure, since the steps that follow test the rows; just an
  // error stops the scan.
  return cursor_.SeekKey(strict, set) || !ErrorPending();
}

// Judges the row in the buffer by the bounds' predicates, the far end first. An error also counts
// as beyond, which stops the walk and leaves the error pending.
int DsIndexScanOp::InRange(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  const int far = DsEvalPredicate(*run.eval, FarBound(d).predicate);
  if (ErrorPending()) return kBeyondRange;
  // An equality scan bounds both ends by one predicate.
  const bool same = FarBound(d).predicate == StartBound(d).predicate;
  const int start = same ? far : DsEvalPredicate(*run.eval, StartBound(d).predicate);
  if (ErrorPending()) return kBeyondRange;
  if (far == kPredicateTrue && start == kPredicateTrue) return kInsideRange;
  // A row that fails the far bound ends the range, unless the seek may have landed before
  // the range (a widened key) and the row is not past the start yet.
  if (far == kPredicateFalse && (start == kPredicateTrue || s.entered || !s.widened)) {
    return kBeyondRange;
  }
  return kOutsideRange;
}

DsDfoState DsIndexScanOp::StepInRange(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  const CursorDirection cd = CursorDirectionFor(d);
  while (cursor_.Step(cd, StepColumns())) {
    // The predicates read the slots, so the NULL states must be renewed before InRange is asked.
    RefreshSlots(std::min<size_t>(StepColumns(), slots_.size()));
    const int range = InRange(run, d);
    if (range == kInsideRange) {
      s.entered = true;
      CountRow();
      s.state = DsDfoState::kOnRow;
      return s.state;
    }
    if (range == kBeyondRange) break;
  }
  s.state = EndState(d);
  return s.state;
}

DsDfoState DsIndexScanOp::Fetch(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  // A scan found to be empty stays so, without another seek, until it is opened or repositioned.
  if (s.no_rows) {
    s.state = EndState(d);
    return s.state;
  }
  if (s.position_pending) {
    s.position_pending = false;
    if (!Seek(run, d)) {
      s.no_rows = true;
      s.state = EndState(d);
      return s.state;
    }
  }
  return StepInRange(run, d);
}

// ---------------------------------------------------------------------------------------------
// Equality scan.

DsEquiScanOp::DsEquiScanOp(DsArena& arena, uint16_t table_id, uint8_t index, const DsScanBound& key)
    : DsIndexScanOp(arena, table_id, index, key, key, static_cast<uint16_t>(key.key_values.size()),
                    false) {
  // The base constructor has already run SetBounds without this flag and took the prefix length
  // from its argument. Later calls to SetBounds see the flag and count the key values themselves.
  flags_ |= kScanEquality;
}

// Returns one row at most. A forward fetch gives the row, the next one moves past it, and a
// backward fetch then shows the same row again from the buffer.
DsDfoState DsEquiScanOp::Fetch(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  if (s.state == DsDfoState::kOnRow) {
    s.state = EndState(d);
    return s.state;
  }
  // A scan that already stands at the end it is asked to move towards stays there.
  if (s.state != StartState(d)) return s.state;
  if (s.equality_found) {
    // Coming back to the one row: it is still in the buffer.
    CountRow();
    s.state = DsDfoState::kOnRow;
    return s.state;
  }
  const DsDfoState state = DsIndexScanOp::Fetch(run, d);
  if (state == DsDfoState::kOnRow) {
    s.equality_found = true;
  } else {
    // Noting that there is no row keeps a fetch from the other end from seeking again.
    s.no_rows = true;
    s.state = EndState(d);
  }
  return s.state;
}

// ---------------------------------------------------------------------------------------------
// LIKE scan.

DsLikeScanOp::DsLikeScanOp(DsArena& arena, uint16_t table_id, uint8_t index,
                           const DsExprProgram* pattern, bool reverse)
    : DsIndexScanOp(DsDfoKind::kLikeScan, arena, table_id, index, DsScanBound{}, DsScanBound{}, 0,
                    reverse),
      pattern_(pattern),
      low_key_(kLikeKeyBytes),
      high_key_(kLikeKeyBytes) {
  const IndexDefinition& index_def = table_->indexes[index_];
  const size_t column = index_def.key_columns[0] & kKeyColumnMask;
  // The bound has the key column's width, so the prefix key passes through a text value before it
  // is assigned to the column.
  bound_ = std::make_unique<DataValue>(SqlType::kVarchar, table_->columns[column].width);
}

// Tells whether key values rise along the walk. Two reversals cancel out: a reverse scan over a
// descending column, asked to go forward, meets rising values.
bool DsLikeScanOp::Ascending(CursorDirection d) const {
  const IndexDefinition& index = table_->indexes[index_];
  bool up = d == CursorDirection::kForward;
  if (reverse_) up = !up;
  if ((index.key_columns[0] & kKeyDescendingBit) != 0) up = !up;
  return up;
}

bool DsLikeScanOp::Seek(DsRun& run, CursorDirection d) {
  ScanState& s = State(run);
  // Cleared first because the early returns below leave the scan without a range; the walk then
  // covers the whole index, and InRange lets each row through.
  s.prefix_range = false;
  s.widened = false;
  const CursorDirection cd = CursorDirectionFor(d);
  cursor_.Rewind(cd);
  if (pattern_ == nullptr) return true;
  if (!DsEvaluateExprTree(*run.eval, pattern_)) return false;
  const DsSlot& p = *pattern_->result;
  if (p.null) return true;
  const std::span<const uint8_t> pattern(p.value.Bytes(), p.value.StoredLength());
  // The two keys are filled with a length in front of the bytes, the form that SetTextPrefixed and
  // InRange read. False means that the pattern gives no usable bounds.
  if (!DsLikePrefixBounds(low_key_.size(), low_key_.data(), high_key_.size(), high_key_.data(),
                          pattern)) {
    return true;
  }
  const IndexDefinition& index = table_->indexes[index_];
  const size_t column = index.key_columns[0] & kKeyColumnMask;
  const std::vector<uint8_t>& key = Ascending(d) ? low_key_ : high_key_;
  bound_->SetTextPrefixed(key.data());
  row_->SetNullBit(column, false);
  ValueRef target = row_->Column(column);
  target.Assign(*bound_);
  if (ErrorPending()) return false;
  s.prefix_range = true;
  // The strict seek passes over the start key itself. InRange tests the far end alone, so the near
  // end rests on this seek.
  return cursor_.SeekKey(true, 1) || !ErrorPending();
}

int DsLikeScanOp::InRange(DsRun& run, CursorDirection d) {
  if (!State(run).prefix_range) return kInsideRange;
  const IndexDefinition& index = table_->indexes[index_];
  const size_t column = index.key_columns[0] & kKeyColumnMask;
  // A NULL key is stepped over and does not end the walk, since values in the range may still
  // follow.
  if (row_->IsColumnNull(column)) return kOutsideRange;
  const ValueRef v = row_->Column(column);
  const bool up = Ascending(d);
  const std::vector<uint8_t>& far = up ? high_key_ : low_key_;
  uint16_t far_length = 0;
  // The length is copied out because the byte vector holds it as raw bytes in front of the text.
  std::memcpy(&far_length, far.data(), sizeof far_length);
  const int c =
      CollationCompareData(v.Bytes(), v.StoredLength(), far.data() + sizeof far_length, far_length);
  // Going up, keys below the high key are inside; going down, keys above the low key are. A key
  // equal to the far one ends the range.
  if (up ? c < 0 : c > 0) return kInsideRange;
  return kBeyondRange;
}

// ---------------------------------------------------------------------------------------------
// Dummy scan.

DsDfoState DsDummyScanOp::Reposition(DsRun& run, CursorDirection d) {
  StateIn<DsDfoState>(run) = StartState(d);
  return StartState(d);
}

// Yields a single row without reading a table: the state moves from one end onto the row and then
// to the end in the direction of travel, so the row can be met again going back.
DsDfoState DsDummyScanOp::Fetch(DsRun& run, CursorDirection d) {
  DsDfoState& s = StateIn<DsDfoState>(run);
  const bool forward = d == CursorDirection::kForward;
  switch (s) {
    case DsDfoState::kBeforeFirst:
      if (forward) {
        CountRow();
        s = DsDfoState::kOnRow;
      }
      break;
    case DsDfoState::kAfterLast:
      if (!forward) {
        CountRow();
        s = DsDfoState::kOnRow;
      }
      break;
    case DsDfoState::kOnRow:
      s = EndState(d);
      break;
    default:
      // In other states, such as closed, the fetch fails and the stored state is left as it was.
      return DsDfoState::kFailed;
  }
  return s;
}

DsDfoState DsDummyScanOp::Close(DsRun& run) {
  StateIn<DsDfoState>(run) = DsDfoState::kClosed;
  return DsDfoState::kClosed;
}

}  // namespace zm
