#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zmprov/query/scan/table_scans.h"

namespace zm {

// One branch of an OR over an index's key column: the values that bound the column from below
// and from above, either side optional. An equality gives the same value on both sides.
struct DsKeyRange {
  const DsExprProgram* low = nullptr;
  const DsExprProgram* high = nullptr;
};

// The rows of an index whose leading key columns equal the `prefix` values and whose next key
// column lies in any of several ranges: an OR, or an IN list, over that column. When the scan is
// positioned the values are evaluated and converted into their columns' types, and the ranges
// sorted and merged into disjoint ones, which it then walks in index order in either direction,
// so that no row comes twice. The scan only narrows the walk: a range bound that the column
// cannot hold exactly leaves its side open, and the conjuncts stay as the filter above.
class DsMultiRangeScanOp final : public DsTableScanBase {
 public:
  // `reverse` walks the index against the requested direction (ORDER BY against its order).
  DsMultiRangeScanOp(DsArena& arena, uint16_t table_id, uint8_t index,
                     std::vector<DsKeyRange> ranges, bool reverse = false,
                     std::vector<const DsExprProgram*> prefix = {});

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  uint32_t StateSize() const override { return sizeof(RangeState); }

 private:
  struct RangeState {
    ScanState scan;
    uint32_t current;  // the merged range being walked
    uint32_t count;    // merged ranges of this positioning
    // The row this cursor changed, which the walk must not meet again in the direction it
    // went on in: the table cursor forgets it after one step, and a seek into the next range
    // may come back to its new version.
    uint32_t skip_row;
    bool skip_forward;
  };
  // One side of a range as evaluated for a positioning; null for an open side.
  struct Span {
    const ValueRef* low;
    const ValueRef* high;
  };
  // A bound's value in the key column's type, and one in the bound's own type to convert back
  // into, which tells whether the key holds the value exactly.
  struct Key {
    std::unique_ptr<DataValue> value;
    std::unique_ptr<DataValue> back;
  };
  enum class Converted { kExact, kInexact, kFailed };

  RangeState& Ranges(DsRun& run) const { return StateIn<RangeState>(run); }
  Key MakeKey(const DsExprProgram* bound, size_t column) const;
  // Evaluates the prefix values into their key columns; false when no row can qualify.
  bool EvaluatePrefix(DsRun& run);
  Converted Convert(const DsSlot& bound, Key& key) const;
  // Evaluates, sorts and merges the ranges; false when no row can qualify.
  bool Evaluate(DsRun& run);
  void SeekRange(RangeState& r, CursorDirection d);
  // Where the current row's key lies against a range: -1 below, 0 inside, 1 above.
  int Place(const Span& range) const;

  std::vector<DsKeyRange> ranges_;
  bool reverse_;
  std::vector<const DsExprProgram*> prefix_;
  std::vector<Key> prefix_keys_;
  std::vector<size_t> prefix_columns_;
  std::vector<bool> prefix_descending_;
  std::vector<Key> low_keys_;
  std::vector<Key> high_keys_;
  size_t column_;
  // Per positioning: the evaluated ranges (reserved at prepare), then the merged ones.
  std::vector<Span> evaluated_;
  std::vector<Span> merged_;
};

}  // namespace zm
