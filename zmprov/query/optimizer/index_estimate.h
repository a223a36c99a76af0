#pragma once

#include <cstdint>
#include <span>

#include "zmprov/query/expr/ds_expr.h"

namespace zm {

// What the predicates placed so far say of one column of a table: a LIKE prefix, and the
// expressions bounding it from below and above (either may be absent).
struct DsColumnBounds {
  uint16_t column;
  bool like;
  DsExpr* lower;
  DsExpr* upper;
};

inline constexpr int32_t kIndexWithoutKeys = -1;

// The join-order estimate of a table from the predicate summary and the first key column of
// each of its indexes (kIndexWithoutKeys for an index without key columns): the best index
// decides; a table without indexes gives kJoinNoIndex.
uint32_t DsIndexEstimate(std::span<const DsColumnBounds> summary,
                         std::span<const int32_t> first_key_columns);

}  // namespace zm
