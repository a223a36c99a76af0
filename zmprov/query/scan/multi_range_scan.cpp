/*
 * Walks an index through a sorted list of disjoint key ranges and returns the rows that lie inside
 * them. Open and Reposition leave the position pending; the next Fetch has Evaluate compute, sort
 * and merge the bounds, then seeks the first range in the direction of travel. From there Fetch
 * steps the cursor, asks Place where the row lies, and seeks the next range once a row lies past
 * the current one. The merged spans point at values owned by the key lists, so they hold until the
 * next Evaluate. The row buffer serves both as seek key and as the target of reads.
 */
#include "zmprov/query/scan/multi_range_scan.h"

#include <algorithm>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/eval/expr_compiler.h"

namespace zm {

namespace {

constexpr int kBelowRange = -1;
constexpr int kInsideRange = 0;
constexpr int kAboveRange = 1;

// An open low side sorts first.
bool LowBefore(const ValueRef* a, const ValueRef* b) {
  // Two open sides compare as equal, because std::sort needs a strict order in which neither comes
  // before the other.
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  return a->CompareSameType(*b) < 0;
}

// Whether a range that starts at `low` overlaps or touches one that ends at `high`.
bool Reaches(const ValueRef* high, const ValueRef* low) {
  // Touching counts as reaching: 1..5 and 5..9 become one range, so key 5 comes once, while 1..5
  // and 6..9 stay apart.
  return high == nullptr || low == nullptr || low->CompareSameType(*high) <= 0;
}

const ValueRef* Higher(const ValueRef* a, const ValueRef* b) {
  // An open high side outranks a value, so a merged range that takes one in stays open.
  if (a == nullptr || b == nullptr) return nullptr;
  return a->CompareSameType(*b) >= 0 ? a : b;
}

}  // namespace

DsMultiRangeScanOp::DsMultiRangeScanOp(DsArena& arena, uint16_t table_id, uint8_t index,
                                       std::vector<DsKeyRange> ranges, bool reverse,
                                       std::vector<const DsExprProgram*> prefix)
    : DsTableScanBase(DsDfoKind::kIndexScan, arena, table_id, index),
      ranges_(std::move(ranges)),
      reverse_(reverse),
      prefix_(std::move(prefix)) {
  const std::vector<uint16_t>& keys = table_->indexes[index_].key_columns;
  for (size_t k = 0; k < prefix_.size(); ++k) {
    prefix_columns_.push_back(keys[k] & kKeyColumnMask);
    prefix_descending_.push_back((keys[k] & kKeyDescendingBit) != 0);
    prefix_keys_.push_back(MakeKey(prefix_[k], prefix_columns_.back()));
  }
  column_ = keys[prefix_.size()] & kKeyColumnMask;
  for (const DsKeyRange& r : ranges_) {
    low_keys_.push_back(MakeKey(r.low, column_));
    // One program on both sides marks an equality. Evaluate then uses the low value for both, and
    // the high key stays empty.
    high_keys_.push_back(r.high == r.low ? Key{} : MakeKey(r.high, column_));
  }
  evaluated_.reserve(ranges_.size());
  merged_.reserve(ranges_.size());
}

DsMultiRangeScanOp::Key DsMultiRangeScanOp::MakeKey(const DsExprProgram* bound,
                                                    size_t column_number) const {
  Key key;
  if (bound == nullptr) return key;
  const ColumnDefinition& column = table_->columns[column_number];
  const ValueRef& v = bound->result->value;
  // A text key needs no more room than its bound has: a long IN list over a wide column stays
  // small.
  const bool text = column.Type() == SqlType::kVarchar || column.Type() == SqlType::kBinary;
  const bool sized = text && v.Type() == column.Type() && v.Size() > 0;
  const uint16_t width = sized ? std::min(column.width, v.Size()) : column.width;
  key.value = std::make_unique<DataValue>(column.Type(), width);
  // Without `back`, Convert has nothing to compare and reports a value that could be assigned as
  // exact.
  if (v.Type() != SqlType::kNone && !v.IsLong()) {
    key.back = std::make_unique<DataValue>(v.Type(), v.Size());
  }
  return key;
}

DsMultiRangeScanOp::Converted DsMultiRangeScanOp::Convert(const DsSlot& bound, Key& key) const {
  key.value->Assign(bound.value);
  if (ErrorPending()) {
    // Dropping the error lets the scan go on: Evaluate leaves a failed side open, while
    // EvaluatePrefix takes the failure as no match.
    DiscardPendingError();
    return Converted::kFailed;
  }
  if (key.back == nullptr) return Converted::kExact;
  // Converting back shows what the column lost: 2.5 put into an integer column comes back as a
  // whole number, differs from 2.5 and is inexact.
  key.back->Assign(*key.value);
  if (ErrorPending()) {
    DiscardPendingError();
    return Converted::kInexact;
  }
  return key.back->CompareSameType(bound.value) == 0 ? Converted::kExact : Converted::kInexact;
}

bool DsMultiRangeScanOp::EvaluatePrefix(DsRun& run) {
  for (size_t k = 0; k < prefix_.size(); ++k) {
    if (!DsEvaluateExprTree(*run.eval, prefix_[k])) return false;
    const DsSlot& v = *prefix_[k]->result;
    // An equality with NULL, or with a value that its column cannot hold, is never true.
    if (v.null || Convert(v, prefix_keys_[k]) != Converted::kExact) return false;
  }
  return true;
}

bool DsMultiRangeScanOp::Evaluate(DsRun& run) {
  evaluated_.clear();
  merged_.clear();
  if (!EvaluatePrefix(run)) return false;
  for (size_t i = 0; i < ranges_.size(); ++i) {
    const DsKeyRange& r = ranges_[i];
    const bool equality = r.low == r.high;
    Span span{nullptr, nullptr};
    bool dropped = false;
    auto side = [&](const DsExprProgram* bound, Key& key, const ValueRef*& out) {
      if (bound == nullptr || dropped) return;
      if (!DsEvaluateExprTree(*run.eval, bound)) return;
      const DsSlot& v = *bound->result;
      // A comparison with NULL is never true: the branch selects nothing.
      if (v.null) {
        dropped = true;
        return;
      }
      // A range side that is inexact or failed stays null, hence open. An equality that failed to
      // convert keeps both sides open, so its span covers everything under the prefix.
      const Converted c = Convert(v, key);
      if (c == Converted::kExact) {
        out = key.value.get();
      } else if (c == Converted::kInexact && equality) {
        // No key equals a value that its column cannot hold.
        dropped = true;
      }
    };
    side(r.low, low_keys_[i], span.low);
    if (ErrorPending()) return false;
    if (equality) {
      span.high = span.low;
    } else {
      side(r.high, high_keys_[i], span.high);
      if (ErrorPending()) return false;
    }
    if (!dropped) evaluated_.push_back(span);
  }
  std::sort(evaluated_.begin(), evaluated_.end(),
            [](const Span& a, const Span& b) { return LowBefore(a.low, b.low); });
  // In order of their low sides, a span can only join the last merged one: 1..5, 3..9 and 12..15
  // give 1..9 and 12..15.
  for (const Span& s : evaluated_) {
    if (!merged_.empty() && Reaches(merged_.back().high, s.low)) {
      merged_.back().high = Higher(merged_.back().high, s.high);
    } else {
      merged_.push_back(s);
    }
  }
  return !merged_.empty();
}

void DsMultiRangeScanOp::SeekRange(RangeState& r, CursorDirection d) {
  const Span& range = merged_[r.current];
  const ValueRef* start = d == CursorDirection::kForward ? range.low : range.high;
  // Rewinding comes first because with an open start and no prefix there is no seek, and the walk
  // begins at the end of the index.
  cursor_.Rewind(d);
  for (size_t k = 0; k < prefix_.size(); ++k) {
    row_->SetNullBit(prefix_columns_[k], false);
    ValueRef target = row_->Column(prefix_columns_[k]);
    target.CopySameType(*prefix_keys_[k].value);
  }
  size_t key_columns = prefix_.size();
  if (start != nullptr) {
    row_->SetNullBit(column_, false);
    ValueRef target = row_->Column(column_);
    target.CopySameType(*start);
    ++key_columns;
  }
  // A seek that is not strict keeps the keys equal to the start, which belong to the range.
  if (key_columns > 0) cursor_.SeekKey(false, key_columns);
}

int DsMultiRangeScanOp::Place(const Span& range) const {
  // The prefix columns lead the index order: a row off the prefix lies wholly to one side.
  for (size_t k = 0; k < prefix_.size(); ++k) {
    const size_t column = prefix_columns_[k];
    int c = row_->IsColumnNull(column)
                ? kBelowRange
                : row_->Column(column).CompareSameType(*prefix_keys_[k].value);
    // Larger values come first in a descending column: with prefix value 7, a row holding 9
    // compares as 1, is turned into -1 and lies below.
    if (prefix_descending_[k]) c = -c;
    if (c < 0) return kBelowRange;
    if (c > 0) return kAboveRange;
  }
  const bool null = row_->IsColumnNull(column_);
  const ValueRef key = row_->Column(column_);
  // A NULL key lies below a range that has a low bound; with an open low side it counts as inside.
  if (range.low != nullptr && (null || key.CompareSameType(*range.low) < 0)) return kBelowRange;
  if (range.high != nullptr && !null && key.CompareSameType(*range.high) > 0) return kAboveRange;
  return kInsideRange;
}

DsDfoState DsMultiRangeScanOp::Open(DsRun& run, CursorDirection d) {
  const DsDfoState state = OpenCursor(run, d, reverse_ ? Opposite(d) : d, TableCursorKind::kIndex);
  // OpenCursor resets the shared scan state, and the range fields are reset here.
  RangeState& r = Ranges(run);
  r.current = 0;
  r.count = 0;
  r.skip_row = 0;
  r.skip_forward = false;
  return state;
}

DsDfoState DsMultiRangeScanOp::Reposition(DsRun& run, CursorDirection d) {
  RangeState& r = Ranges(run);
  const DsDfoState keep = r.scan.state;
  // Clearing the state also forgets the skipped row and the range count, so the next Fetch
  // evaluates the bounds anew.
  r = RangeState{};
  r.scan.state = keep == DsDfoState::kClosed ? keep : StartState(d);
  r.scan.position_pending = true;
  return StartState(d);
}

DsDfoState DsMultiRangeScanOp::Fetch(DsRun& run, CursorDirection d) {
  RangeState& r = Ranges(run);
  // The ranges are walked in the direction the cursor travels the index.
  const CursorDirection cd = reverse_ ? Opposite(d) : d;
  const bool forward = cd == CursorDirection::kForward;
  // This is read before the first Step. With ranges 1..5 and 10..15, a row changed from key 3 to
  // key 12 would otherwise come again in the second range.
  if (cursor_.SkipRow() != 0) {
    r.skip_row = cursor_.SkipRow();
    r.skip_forward = forward;
  } else if (r.skip_forward != forward) {
    // Walking back meets the changed row's present version.
    r.skip_row = 0;
  }
  if (r.scan.position_pending) {
    r.scan.position_pending = false;
    r.scan.no_rows = !Evaluate(run);
    // Evaluate returns false for an error as well as for an empty result, so the two are told
    // apart here.
    if (ErrorPending()) {
      r.scan.state = DsDfoState::kFailed;
      return r.scan.state;
    }
    r.count = static_cast<uint32_t>(merged_.size());
    if (!r.scan.no_rows) {
      r.current = forward ? 0 : r.count - 1;
      SeekRange(r, cd);
    }
  }
  if (r.scan.no_rows) {
    r.scan.state = EndState(d);
    return r.scan.state;
  }
  // Past a range's far end the walk goes on at the next range's start.
  const int beyond = forward ? kAboveRange : kBelowRange;
  for (;;) {
    while (cursor_.Step(cd, StepColumns())) {
      if (r.skip_row != 0 && cursor_.CurrentRow() == r.skip_row) continue;
      RefreshSlots(std::min<size_t>(StepColumns(), slots_.size()));
      // A row short of the range is stepped over. One past it ends the range but is not lost: with
      // 1..3 and 5..7, key 5 ends the first, and the seek to 5 finds it again.
      const int place = Place(merged_[r.current]);
      if (place == kInsideRange) {
        CountRow();
        r.scan.state = DsDfoState::kOnRow;
        return r.scan.state;
      }
      if (place == beyond) break;
    }
    if (ErrorPending()) {
      r.scan.state = DsDfoState::kFailed;
      return r.scan.state;
    }
    // `current` is unsigned, so zero is tested before the walk steps down from it.
    const bool last = forward ? r.current + 1 >= r.count : r.current == 0;
    if (last) break;
    r.current = forward ? r.current + 1 : r.current - 1;
    SeekRange(r, cd);
  }
  r.scan.state = EndState(d);
  return r.scan.state;
}

}  // namespace zm
