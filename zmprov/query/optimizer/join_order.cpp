/*
 * Chooses the order in which the tables of a query are joined and rewires the operator tree to
 * match. The tree is first marked for what may be reordered, then cut into regions, and each
 * region is handled alone: its tables and predicates are collected, the cost model is asked for a
 * greedy order, and the inner joins are rebuilt in that order. The walks use explicit stacks
 * instead of recursion. Marking and cutting finish before the first rebuild, since they rely on
 * the tree as written; later steps change it in place through pointers to the parents' child
 * fields.
 */
#include "zmprov/query/optimizer/join_order.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/value/sql_type.h"

namespace zm {
namespace {

bool IsTableLike(const DsDfo* op) {
  switch (op->kind) {
    case DsDfoKind::kTableScan:
    case DsDfoKind::kDummyScan:
    case DsDfoKind::kIndexScan:
    case DsDfoKind::kLikeScan:
      return true;
    default:
      return false;
  }
}

// Operators that end a region's walk: their insides are planned on their own.
bool IsBarrier(const DsDfo* op) {
  switch (op->kind) {
    case DsDfoKind::kTempTable:
    case DsDfoKind::kUnionAll:
    case DsDfoKind::kGroupSingle:
    case DsDfoKind::kGroupBy:
    case DsDfoKind::kDistinct:
    case DsDfoKind::kRoot:
    case DsDfoKind::kSubQueryRoot:
    case DsDfoKind::kKeysetCursor:
      return true;
    default:
      return false;
  }
}

bool IsInnerJoinPart(const DsDfo* op) {
  return op->kind == DsDfoKind::kJoin || op->kind == DsDfoKind::kFilter;
}

// The inputs the optimizer walks through.
int Inputs(DsDfo* op, DsDfo** out[2]) {
  // Gives the addresses of the child fields, not the children, so that a caller can hang another
  // operator there. Union branches are not reported; walks that need them visit them separately.
  int n = 0;
  switch (op->kind) {
    case DsDfoKind::kJoin:
    case DsDfoKind::kLeftJoin:
      out[n++] = &op->input;
      out[n++] = &op->inner;
      break;
    case DsDfoKind::kFilter:
    case DsDfoKind::kRowLimit:
    case DsDfoKind::kRoot:
    case DsDfoKind::kSubQueryRoot:
    case DsDfoKind::kTempTable:
    case DsDfoKind::kGroupSingle:
    case DsDfoKind::kGroupBy:
    case DsDfoKind::kDistinct:
    case DsDfoKind::kKeysetCursor:
      out[n++] = &op->input;
      break;
    default:
      break;
  }
  return n;
}

// Whether an operator may be reordered: not a union, not over a grouping operator, a
// temporary table or a sub-query block that is not a derived table, and not over an input
// that may not be.
class ReorderFlags {
 public:
  explicit ReorderFlags(DsDfo* root) {
    struct Item {
      DsDfo* op;
      bool expanded;
    };
    std::vector<Item> stack{{root, false}};
    while (!stack.empty()) {
      Item& item = stack.back();
      DsDfo* op = item.op;
      if (op == nullptr) {
        stack.pop_back();
        continue;
      }
      DsDfo** inputs[2];
      const int n = Inputs(op, inputs);
      if (!item.expanded) {
        // The flag is set before the pushes because they may reallocate the stack and leave the
        // reference dangling. On its second visit the operator is judged after its inputs, whose
        // verdicts are then known.
        item.expanded = true;
        for (int i = 0; i < n; ++i) stack.push_back({*inputs[i], false});
        for (DsDfo** b = op->branches; op->kind == DsDfoKind::kUnionAll && b != nullptr &&
                                       b < op->branches + op->branch_count;
             ++b) {
          stack.push_back({*b, false});
        }
        continue;
      }
      stack.pop_back();
      bool may = op->kind != DsDfoKind::kUnionAll;
      for (int i = 0; i < n && may; ++i) {
        const DsDfo* in = *inputs[i];
        if (in == nullptr) continue;
        const bool blocking = in->kind == DsDfoKind::kGroupBy ||
                              in->kind == DsDfoKind::kGroupSingle ||
                              in->kind == DsDfoKind::kTempTable ||
                              (in->kind == DsDfoKind::kSubQueryRoot && !in->derived_table);
        // A fixed input fixes its parent, and so on up to the top. In a filter over a join over a
        // GROUP BY, the join is fixed by the grouping and the filter by the join, while the
        // grouping operator itself may still head a region.
        may = !blocking && fixed_.count(in) == 0;
      }
      if (!may) fixed_.insert(op);
    }
  }
  bool May(const DsDfo* op) const { return fixed_.count(op) == 0; }

 private:
  std::unordered_set<const DsDfo*> fixed_;
};

struct Region {
  DsDfo** slot;  // where the region's root hangs
};

// Regions: operators that may be reordered under a parent that may not (or at the top).
std::vector<Region> CollectRegions(DsDfo** root, const ReorderFlags& flags) {
  std::vector<Region> regions;
  struct Item {
    DsDfo** slot;
    bool parent_may;
  };
  std::vector<Item> stack{{root, false}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    DsDfo* op = *item.slot;
    if (op == nullptr) continue;
    const bool may = flags.May(op);
    const bool starts = may && !item.parent_may;
    if (starts) {
      // Checked before the push, so 32 regions fit and the 33rd raises the error.
      if (regions.size() == kMaxJoinRegions) {
        RaiseAtStatement(static_cast<int32_t>(SqlCode::kResourceLimit), 0, "optimization stack");
      }
      regions.push_back({item.slot});
    }
    // A block, grouping or temporary table below a region is planned as a region of its own.
    const bool inside_barrier = IsBarrier(op) && !starts;
    DsDfo** inputs[2];
    const int n = Inputs(op, inputs);
    // Children of a barrier that did not start a region see a parent that may not be reordered,
    // and so can start their own. For a block over a join with a derived table, the outer region
    // takes the derived table as one table and a second region begins below it. Inputs are pushed
    // in reverse so that the outer one is visited first.
    for (int i = n - 1; i >= 0; --i) stack.push_back({inputs[i], may && !inside_barrier});
    if (op->kind == DsDfoKind::kUnionAll && op->branches != nullptr) {
      for (uint16_t b = 0; b < op->branch_count; ++b) stack.push_back({&op->branches[b], false});
    }
  }
  return regions;
}

// The tables and predicates of one region, in walk order.
struct RegionContents {
  std::vector<DsJoinTable> tables;
  std::vector<DsJoinPredicate> predicates;
  bool overflow = false;
  bool inner_join_seen = false;
};

RegionContents Collect(DsDfo* region_root) {
  RegionContents r;
  struct Item {
    DsDfo* op;
    uint8_t level;
  };
  std::vector<Item> stack{{region_root, 0}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    DsDfo* op = item.op;
    if (op == nullptr) continue;
    // A barrier counts as one table, except at the region's root, where the walk has to go through
    // it to find any tables.
    const bool table = IsTableLike(op) || (op != region_root && IsBarrier(op));
    if (table) {
      // The walk goes on after an overflow, but the caller then leaves the whole region as
      // written.
      if (r.tables.size() == kMaxJoinTables) {
        r.overflow = true;
      } else {
        r.tables.push_back({op, item.level, kJoinNoIndex, kJoinNotPlaced});
      }
      continue;
    }
    if (op->predicate != nullptr &&
        (op->kind == DsDfoKind::kFilter || op->kind == DsDfoKind::kJoin ||
         op->kind == DsDfoKind::kLeftJoin)) {
      if (r.predicates.size() == kMaxJoinPredicates) {
        r.overflow = true;
      } else {
        r.predicates.push_back({op->predicate, item.level});
      }
    }
    if (op->kind == DsDfoKind::kJoin) r.inner_join_seen = true;
    // Both inputs of a left join are one level deeper than the join, while its own predicate keeps
    // the join's level: in A left join B at the top, the ON condition has level 0 and both tables
    // have level 1.
    const uint8_t level =
        static_cast<uint8_t>(item.level + (op->kind == DsDfoKind::kLeftJoin ? 1 : 0));
    DsDfo** inputs[2];
    const int n = Inputs(op, inputs);
    for (int i = n - 1; i >= 0; --i) stack.push_back({*inputs[i], level});
  }
  return r;
}

// The smallest chosen position among the tables under an operator.
uint32_t LeafPosition(DsDfo* leaf, const std::unordered_map<const DsDfo*, uint8_t>& positions) {
  // A leaf can hold several tables, for example a left join over positions 1 and 3. It then sorts
  // as 1, before a scan at position 2. A leaf without a known table keeps 255 and goes last.
  uint32_t best = kJoinNotPlaced;
  std::vector<DsDfo*> stack{leaf};
  while (!stack.empty()) {
    DsDfo* op = stack.back();
    stack.pop_back();
    if (op == nullptr) continue;
    auto it = positions.find(op);
    if (it != positions.end()) {
      best = std::min<uint32_t>(best, it->second);
      continue;
    }
    DsDfo** inputs[2];
    const int n = Inputs(op, inputs);
    for (int i = 0; i < n; ++i) stack.push_back(*inputs[i]);
  }
  return best;
}

DsDfo* MakeFilter(DsArena& arena, DsExpr* predicate, DsDfo* input) {
  DsDfo* filter = arena.New<DsDfo>();
  filter->kind = DsDfoKind::kFilter;
  filter->predicate = predicate;
  filter->input = input;
  return filter;
}

// Rebuilds the inner-join subtree hanging at `slot` as a left-deep chain in position order.
void Flatten(DsArena& arena, DsDfo** slot,
             const std::unordered_map<const DsDfo*, uint8_t>& positions,
             std::vector<DsDfo**>& later) {
  std::vector<DsDfo*> joins;
  std::vector<DsDfo*> filters;  // in collection order; the last ends up lowest
  std::vector<DsDfo*> leaves;
  std::vector<DsDfo*> stack{*slot};
  while (!stack.empty()) {
    DsDfo* op = stack.back();
    stack.pop_back();
    if (op->kind == DsDfoKind::kJoin) {
      joins.push_back(op);
      // The join node is used again with other inputs, where its predicate could refer to a table
      // that is not joined yet. Moving the predicate to a filter above the whole chain keeps all
      // its tables in reach.
      if (op->predicate != nullptr) filters.push_back(MakeFilter(arena, op->predicate, nullptr));
      op->predicate = nullptr;
      // The inner side is pushed first so that leaves are collected from left to right, the
      // written order that the stable sort keeps for equal positions.
      stack.push_back(op->inner);
      stack.push_back(op->input);
    } else if (op->kind == DsDfoKind::kFilter) {
      filters.push_back(op);
      stack.push_back(op->input);
    } else {
      leaves.push_back(op);
    }
  }
  if (joins.empty()) return;
  std::vector<std::pair<uint32_t, DsDfo*>> keyed;
  keyed.reserve(leaves.size());
  for (DsDfo* leaf : leaves) keyed.push_back({LeafPosition(leaf, positions), leaf});
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  DsDfo* top = keyed[0].second;
  // A tree of two-input joins has one leaf more than it has joins, so the existing nodes are just
  // enough. Leaves A, B, C at positions 2, 0, 1 become B join C, and that result joined with A.
  for (size_t i = 1; i < keyed.size(); ++i) {
    DsDfo* join = joins[i - 1];
    join->input = top;
    join->inner = keyed[i].second;
    top = join;
  }
  for (size_t i = filters.size(); i-- > 0;) {
    filters[i]->input = top;
    top = filters[i];
  }
  *slot = top;
  // Left joins among the leaves may hold inner joins of their own.
  for (auto& [position, leaf] : keyed) {
    (void)position;
    if (leaf->kind == DsDfoKind::kLeftJoin) {
      // The left join moved as a whole, so its two sides are handed back to the caller's work list
      // to be flattened separately.
      later.push_back(&leaf->input);
      later.push_back(&leaf->inner);
    }
  }
}

void Rebuild(DsArena& arena, DsDfo** region_slot,
             const std::unordered_map<const DsDfo*, uint8_t>& positions) {
  std::vector<DsDfo**> work{region_slot};
  while (!work.empty()) {
    DsDfo** slot = work.back();
    work.pop_back();
    DsDfo* op = *slot;
    if (op == nullptr || IsTableLike(op)) continue;
    if (IsInnerJoinPart(op)) {
      // Find the top of the inner-join part: the filters above a join belong to it.
      bool has_join = false;
      // The search starts at the topmost filter so that the whole run of filters is flattened
      // together with the join below it. Filters over something else, such as a left join, stay
      // where they are and the walk goes on beneath them.
      for (DsDfo* p = op; p != nullptr && IsInnerJoinPart(p); p = p->input) {
        if (p->kind == DsDfoKind::kJoin) {
          has_join = true;
          break;
        }
      }
      if (has_join) {
        Flatten(arena, slot, positions, work);
        continue;
      }
    }
    // A barrier below the region's root was placed as one table; what lies under it is left to its
    // own region.
    if (op != *region_slot && IsBarrier(op)) continue;
    DsDfo** inputs[2];
    const int n = Inputs(op, inputs);
    for (int i = 0; i < n; ++i) work.push_back(inputs[i]);
  }
}

}  // namespace

void DsChooseJoinOrder(std::vector<DsJoinTable>& tables,
                       std::span<const DsJoinPredicate> predicates, DsJoinCostModel& model) {
  std::vector<DsDfo*> placed;
  const size_t n = tables.size();
  for (DsJoinTable& t : tables) t.position = kJoinNotPlaced;
  std::vector<uint32_t> estimate(n, kJoinNoIndex);
  for (size_t step = 0; step < n; ++step) {
    size_t best = n;
    for (size_t j = 0; j < n; ++j) {
      if (tables[j].position != kJoinNotPlaced) continue;
      estimate[j] = model.Estimate(tables[j], placed, predicates);
      // On equal estimates the table written first wins. The test for n makes sure that one is
      // picked even if all estimates are kJoinNoIndex.
      if (best == n || estimate[j] < estimate[best]) best = j;
    }
    uint32_t chosen_estimate = estimate[best];
    // With no useful first-key predicate for any table, each candidate is tried in this place to
    // see how well the best remaining table could follow. If A and B both rate 80, but B drops to
    // 40 once A is placed, A is taken now and recorded with 70.
    if (chosen_estimate >= kJoinNoFirstKeyPredicate && n - step > 1) {
      uint32_t best_follow = kJoinNoIndex;
      size_t follow_choice = n;
      for (size_t j = 0; j < n; ++j) {
        if (tables[j].position != kJoinNotPlaced) continue;
        placed.push_back(tables[j].scan);
        // Marked as placed only for the trial, so that the inner loop skips it; position and
        // placed list are both restored before the next candidate.
        tables[j].position = static_cast<uint8_t>(step);
        uint32_t smallest = kJoinNoIndex;
        for (size_t k = 0; k < n; ++k) {
          if (tables[k].position != kJoinNotPlaced) continue;
          smallest = std::min(smallest, model.Estimate(tables[k], placed, predicates));
        }
        tables[j].position = kJoinNotPlaced;
        placed.pop_back();
        if (follow_choice == n || smallest < best_follow) {
          best_follow = smallest;
          follow_choice = j;
        }
      }
      if (best_follow < kJoinNoFirstKeyPredicate) {
        best = follow_choice;
        chosen_estimate = kJoinChosenByLookAhead;
      }
    }
    tables[best].estimate = chosen_estimate;
    // The step fits a byte and cannot be mistaken for the marker 255, as a region brings at most
    // 32 tables.
    tables[best].position = static_cast<uint8_t>(step);
    placed.push_back(tables[best].scan);
  }
}

void DsOptimizeJoinOrder(DsArena& arena, DsDfo** root, DsJoinCostModel& model) {
  if (root == nullptr || *root == nullptr) return;
  const ReorderFlags flags(*root);
  const std::vector<Region> regions = CollectRegions(root, flags);
  // The slots stay valid while other regions are rebuilt: they lie in barriers, which move only as
  // a whole, or in operators that may not be reordered.
  for (const Region& region : regions) {
    RegionContents contents = Collect(*region.slot);
    // Without a predicate there is nothing to prefer one order by, and without an inner join
    // nothing that could be moved.
    if (contents.predicates.empty() || !contents.inner_join_seen || contents.overflow) continue;
    DsChooseJoinOrder(contents.tables, contents.predicates, model);
    std::unordered_map<const DsDfo*, uint8_t> positions;
    for (const DsJoinTable& t : contents.tables) positions[t.scan] = t.position;
    Rebuild(arena, region.slot, positions);
  }
}

}  // namespace zm
