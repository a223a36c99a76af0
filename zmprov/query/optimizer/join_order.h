#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zmprov/query/expr/ds_arena.h"
#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm {

// Estimates of how selective the best access to a table is, given the tables placed before
// it; lower is better.
inline constexpr uint32_t kJoinDummyScan = 1;
inline constexpr uint32_t kJoinEqualityOnFirstKey = 40;
inline constexpr uint32_t kJoinBoundedBothSides = 45;
inline constexpr uint32_t kJoinBoundedOneSide = 67;
inline constexpr uint32_t kJoinChosenByLookAhead = 70;
inline constexpr uint32_t kJoinNoFirstKeyPredicate = 80;
inline constexpr uint32_t kJoinNoPredicate = 100;
inline constexpr uint32_t kJoinNoIndex = 0xFFFFFFFF;

inline constexpr size_t kMaxJoinRegions = 32;
inline constexpr size_t kMaxJoinTables = 32;
inline constexpr size_t kMaxJoinPredicates = 32;
inline constexpr uint8_t kJoinNotPlaced = 255;

// One row source of a region: a scan, or a block or temporary table that joins as a whole.
struct DsJoinTable {
  DsDfo* scan;
  uint8_t outer_join_level;
  uint32_t estimate;
  uint8_t position;
};

// A predicate of a region (of a filter, an inner join or a left join) and its outer-join level.
struct DsJoinPredicate {
  DsExpr* predicate;
  uint8_t outer_join_level;
};

// What the planner knows of indexes and predicates: the estimate of placing a table next,
// given the scans placed so far (in order) and the region's predicates.
class DsJoinCostModel {
 public:
  virtual ~DsJoinCostModel() = default;
  virtual uint32_t Estimate(const DsJoinTable& table, std::span<DsDfo* const> placed,
                            std::span<const DsJoinPredicate> predicates) = 0;
};

// The greedy order with a look-ahead of one table: fills each table's position and estimate.
// It asks the model at most n^3 times for n tables; it never tries every order.
void DsChooseJoinOrder(std::vector<DsJoinTable>& tables,
                       std::span<const DsJoinPredicate> predicates, DsJoinCostModel& model);

// Reorders the inner joins of every region of a query's operator tree: each inner-join subtree
// becomes a left-deep chain of joins in the chosen order with its predicates lifted into
// filters above it (predicate placement pushes them down again). Left joins, unions, grouping,
// temporary tables and sub-query blocks keep their places. More than 32 regions raise -685
// ("optimization stack"); a region of more than 32 tables or predicates keeps its written order.
void DsOptimizeJoinOrder(DsArena& arena, DsDfo** root, DsJoinCostModel& model);

}  // namespace zm
