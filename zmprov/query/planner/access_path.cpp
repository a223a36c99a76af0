#include "zmprov/query/planner/access_path.h"

#include <cstdint>
#include <string>
#include <utility>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/query/compile/query_compiler.h"
#include "zmprov/query/planner/column_bounds.h"
#include "zmprov/query/planner/plan_programs.h"
#include "zmprov/query/scan/multi_range_scan.h"
#include "zmprov/query/scan/table_scans.h"

namespace zm {
namespace {

// The first index that an OR's ranges can be walked on: one whose first key column, ascending,
// is the OR's column; `preferred` first.
size_t RangeIndex(const TableDefinition& table, uint16_t column, size_t preferred) {
  auto fits = [&](size_t i) {
    const std::vector<uint16_t>& keys = table.indexes[i].key_columns;
    return !keys.empty() && (keys[0] & kKeyColumnMask) == column &&
           (keys[0] & kKeyDescendingBit) == 0;
  };
  if (preferred < table.indexes.size() && fits(preferred)) return preferred;
  for (size_t i = 0; i < table.indexes.size(); ++i) {
    if (fits(i)) return i;
  }
  return table.indexes.size();
}

// A bound that came from the range of an OR, or none.
bool FromOr(const DsColumnBound* b) { return b == nullptr || b->conjunct == kNoConjunct; }

bool OrBoundsOnly(const DsIndexUse& use) {
  return use.equalities == 0 && FromOr(use.lower) && FromOr(use.upper);
}

// Registers the scan for the column references of the block, under the item's correlation name.
void Register(DsCompiler& c, const DsDfo* item, DsTableScanBase* op) {
  c.RegisterScan(item, op);
  if (item->alias != nullptr) {
    op->SetCorrelationName(std::string(item->alias->text, item->alias->length));
  }
}

std::vector<DsKeyRange> CompileRanges(DsCompiler& c, const DsOrRanges& ranges) {
  std::vector<DsKeyRange> keys;
  for (const auto& [low, high] : ranges.branches) {
    const DsExprProgram* l = low == nullptr ? nullptr : c.expr.Compile(low);
    const DsExprProgram* h = high == low ? l : high == nullptr ? nullptr : c.expr.Compile(high);
    keys.push_back({l, h});
  }
  return keys;
}

// A scan over the merged ranges of the first OR among the conjuncts that an index can walk:
// `preferred` when it can, another only unless `only_preferred`. Null when there is none.
DsTableScanBase* MultiRange(DsCompiler& c, DsDfo* scan, const std::vector<DsExpr*>& conjuncts,
                            size_t preferred, bool only_preferred, bool reverse = false) {
  const TableDefinition& table = c.TableOf(scan);
  for (DsExpr* e : conjuncts) {
    DsExpr* o = DsOrOf(e);
    DsOrRanges ranges;
    if (o == nullptr || !DsRangesOfOr(scan, o, ranges)) continue;
    const size_t index = RangeIndex(table, ranges.column, preferred);
    if (index >= table.indexes.size() || (only_preferred && index != preferred)) continue;
    auto* multi = c.Make<DsMultiRangeScanOp>(
        c.arena, c.TableIdOf(scan), static_cast<uint8_t>(index), CompileRanges(c, ranges), reverse);
    Register(c, scan, multi);
    return multi;
  }
  return nullptr;
}

// A scan whose index's leading key columns are bound by the use's equalities and whose next
// key column by the ranges of an OR; null when no OR bounds that column.
DsTableScanBase* MultiRangeAfterPrefix(DsCompiler& c, DsDfo* scan,
                                       const std::vector<DsExpr*>& conjuncts, size_t index,
                                       const DsIndexUse& use) {
  const TableDefinition& table = c.TableOf(scan);
  const std::vector<uint16_t>& keys = table.indexes[index].key_columns;
  const size_t p = use.equalities;
  if (p == 0 || p >= keys.size() || (keys[p] & kKeyDescendingBit) != 0) return nullptr;
  if (!FromOr(use.lower) || !FromOr(use.upper)) return nullptr;
  const auto column = static_cast<uint16_t>(keys[p] & kKeyColumnMask);
  for (DsExpr* e : conjuncts) {
    DsExpr* o = DsOrOf(e);
    DsOrRanges ranges;
    if (o == nullptr || !DsRangesOfOr(scan, o, ranges, column)) continue;
    std::vector<const DsExprProgram*> prefix;
    for (const DsColumnBound* b : use.equal) prefix.push_back(c.expr.Compile(b->value));
    auto* multi =
        c.Make<DsMultiRangeScanOp>(c.arena, c.TableIdOf(scan), static_cast<uint8_t>(index),
                                   CompileRanges(c, ranges), false, std::move(prefix));
    Register(c, scan, multi);
    return multi;
  }
  return nullptr;
}

// Of the indexes that bind as many leading columns by equalities as the best one, the first
// (the best one first) whose next key column an OR bounds, walked over the OR's ranges.
DsTableScanBase* MultiRangeOfPrefixes(DsCompiler& c, DsDfo* scan,
                                      const std::vector<DsExpr*>& conjuncts,
                                      const std::vector<DsColumnBound>& bounds, size_t best,
                                      const DsIndexUse& best_use) {
  const TableDefinition& table = c.TableOf(scan);
  for (size_t n = 0; n <= table.indexes.size(); ++n) {
    const size_t i = n == 0 ? best : n - 1;
    if (n > 0 && i == best) continue;
    const DsIndexUse use = DsIndexUseOf(table.indexes[i], bounds);
    if (use.equalities != best_use.equalities || use.Score() != best_use.Score()) continue;
    if (DsTableScanBase* multi = MultiRangeAfterPrefix(c, scan, conjuncts, i, use)) return multi;
  }
  return nullptr;
}

// The first index that binds the most: the first with the highest score, none (a score of 0)
// when nothing binds a leading key column.
void ChooseIndex(const TableDefinition& table, const std::vector<DsColumnBound>& bounds,
                 size_t& best, DsIndexUse& best_use) {
  best = 0;
  best_use = DsIndexUse{};
  for (size_t i = 0; i < table.indexes.size(); ++i) {
    if (table.indexes[i].key_columns.empty()) continue;
    DsIndexUse use = DsIndexUseOf(table.indexes[i], bounds);
    if (use.Score() > best_use.Score()) {
      best = i;
      best_use = std::move(use);
    }
  }
}

// The scan of the wished index when it binds as well as the best one (without a range when
// walked backward), so that the rows arrive in its order; null when it serves only through its
// bounds, which then replace the best ones, or when it does not serve at all.
DsTableScanBase* WishedScan(DsCompiler& c, DsDfo* scan, const std::vector<DsExpr*>& conjuncts,
                            const std::vector<DsColumnBound>& bounds, const DsOrderWish& wish,
                            size_t& best, DsIndexUse& best_use, bool& order_kept) {
  const TableDefinition& table = c.TableOf(scan);
  if (wish.index >= table.indexes.size()) return nullptr;
  const DsIndexUse wished = DsIndexUseOf(table.indexes[wish.index], bounds);
  const bool serves =
      wished.Score() == best_use.Score() && (!wish.reverse || (wished.Score() == 0));
  if (!serves) return nullptr;
  order_kept = true;
  // The merged ranges of an OR are walked in index order, either way.
  if (OrBoundsOnly(wished) && !c.options.plain_scans && !table.IsSystem()) {
    if (DsTableScanBase* multi = MultiRange(c, scan, conjuncts, wish.index, true, wish.reverse)) {
      multi->SetScanFlags(static_cast<uint8_t>(multi->ScanFlags() | kScanOrderRequired));
      return multi;
    }
  }
  if (wished.Score() == 0) {
    const uint16_t id = c.TableIdOf(scan);
    const auto number = static_cast<uint8_t>(wish.index);
    DsTableScanBase* op = nullptr;
    if (wish.reverse) {
      op = c.Make<DsIndexScanOp>(c.arena, id, number, DsScanBound{}, DsScanBound{}, uint16_t{0},
                                 true);
    } else {
      op = c.Make<DsTableScanOp>(c.arena, id, number);
    }
    op->SetScanFlags(static_cast<uint8_t>(op->ScanFlags() | kScanOrderRequired));
    Register(c, scan, op);
    return op;
  }
  best = wish.index;
  best_use = wished;
  return nullptr;
}

// A LIKE scan over the first index that starts with the column of a LIKE with a prefix; null
// when there is none. The LIKE itself stays as a filter: the range only positions the scan.
DsTableScanBase* LikeScan(DsCompiler& c, DsDfo* scan, const std::vector<DsExpr*>& conjuncts) {
  const DsLikeUse like = DsFindLike(scan, conjuncts);
  if (like.pattern == nullptr) return nullptr;
  const TableDefinition& table = c.TableOf(scan);
  for (size_t i = 0; i < table.indexes.size(); ++i) {
    const std::vector<uint16_t>& keys = table.indexes[i].key_columns;
    if (keys.empty() || (keys[0] & kKeyColumnMask) != like.column) continue;
    auto* like_scan = c.Make<DsLikeScanOp>(c.arena, c.TableIdOf(scan), static_cast<uint8_t>(i),
                                           c.expr.Compile(like.pattern), false);
    Register(c, scan, like_scan);
    return like_scan;
  }
  return nullptr;
}

// The scan of the chosen index with the use's bounds: an equality scan when they bind every key
// column of a unique index. Sets `used` for each conjunct that a bound expresses whole.
DsTableScanBase* BoundedScan(DsCompiler& c, DsDfo* scan, const std::vector<DsExpr*>& conjuncts,
                             std::vector<bool>& used, size_t best, const DsIndexUse& best_use,
                             bool order_kept) {
  const uint16_t id = c.TableIdOf(scan);
  const IndexDefinition& index = c.TableOf(scan).indexes[best];
  const auto number = static_cast<uint8_t>(best);
  const bool whole_key = best_use.lower == nullptr && best_use.upper == nullptr &&
                         best_use.equalities == index.key_columns.size() && index.IsUnique();
  DsIndexScanOp* index_scan = nullptr;
  if (whole_key) {
    index_scan = c.Make<DsEquiScanOp>(c.arena, id, number, DsScanBound{});
  } else {
    index_scan = c.Make<DsIndexScanOp>(c.arena, id, number, DsScanBound{}, DsScanBound{},
                                       static_cast<uint16_t>(best_use.equalities), false);
  }
  // The bound predicates read the scan's own columns: it must be known first.
  Register(c, scan, index_scan);
  DsScanBound low;
  DsScanBound high;
  std::vector<DsExpr*> low_parts;
  std::vector<DsExpr*> high_parts;
  // A conjunct that a bound expresses whole is tested by the scan and leaves the filter.
  auto take = [&](const DsColumnBound* b) {
    if (b->conjunct == kNoConjunct) return b->test;
    used[b->conjunct] = true;
    return conjuncts[b->conjunct];
  };
  for (const DsColumnBound* b : best_use.equal) {
    const DsExprProgram* value = c.expr.Compile(b->value);
    low.key_values.push_back(value);
    high.key_values.push_back(value);
    DsExpr* test = take(b);
    low_parts.push_back(test);
    high_parts.push_back(test);
  }
  uint8_t flags = 0;
  if (const DsColumnBound* b = best_use.lower) {
    low.key_values.push_back(c.expr.Compile(b->value));
    low_parts.push_back(take(b));
    if (b->op == DsOp::kGreater) flags |= kScanForwardExclusive;
  }
  if (const DsColumnBound* b = best_use.upper) {
    high.key_values.push_back(c.expr.Compile(b->value));
    high_parts.push_back(take(b));
    if (b->op == DsOp::kLess) flags |= kScanBackwardExclusive;
  }
  low.predicate = DsPredicateOf(c, low_parts);
  // Equalities alone bound both sides alike: the scan then tests the row once.
  high.predicate = high_parts == low_parts ? low.predicate : DsPredicateOf(c, high_parts);
  index_scan->SetBounds(low, high);
  if (order_kept) flags |= kScanOrderRequired;
  index_scan->SetScanFlags(static_cast<uint8_t>(index_scan->ScanFlags() | flags));
  return index_scan;
}

}  // namespace

DsOperator* DsBuildAccessPath(DsCompiler& c, DsDfo* scan, const std::vector<DsExpr*>& conjuncts,
                              std::vector<bool>& used, const DsOrderWish* wish, bool* order_kept) {
  if (order_kept != nullptr) *order_kept = false;
  const TableDefinition& table = c.TableOf(scan);
  // A system table's rows are made as they are read: no index work there.
  const bool indexed = !c.options.plain_scans && !table.IsSystem();
  const std::vector<DsColumnBound> bounds = DsSummarizeBounds(c, scan, conjuncts);
  size_t best = 0;
  DsIndexUse best_use;
  if (indexed && !bounds.empty()) ChooseIndex(table, bounds, best, best_use);
  bool kept = false;
  if (wish != nullptr) {
    if (DsTableScanBase* op = WishedScan(c, scan, conjuncts, bounds, *wish, best, best_use, kept)) {
      if (order_kept != nullptr) *order_kept = true;
      return op;
    }
    if (order_kept != nullptr) *order_kept = kept;
  }
  if (indexed && !kept) {
    // Bounds that come from ORs alone leave the walk to the union of the ORs' ranges.
    if (OrBoundsOnly(best_use)) {
      const size_t preferred = best_use.Score() > 0 ? best : table.indexes.size();
      if (DsTableScanBase* multi = MultiRange(c, scan, conjuncts, preferred, false)) return multi;
    }
    if (best_use.equalities > 0) {
      if (DsTableScanBase* multi =
              MultiRangeOfPrefixes(c, scan, conjuncts, bounds, best, best_use)) {
        return multi;
      }
    }
  }
  if (indexed && best_use.Score() == 0) {
    if (DsTableScanBase* like = LikeScan(c, scan, conjuncts)) return like;
  }
  if (best_use.Score() == 0) {
    DsTableScanBase* op = c.Make<DsTableScanOp>(c.arena, c.TableIdOf(scan), uint8_t{0});
    Register(c, scan, op);
    return op;
  }
  return BoundedScan(c, scan, conjuncts, used, best, best_use, kept);
}

}  // namespace zm
