/*
 * Rates each index of a table by what the predicates say of its first key column and returns the
 * lowest, that is the best, rating.
 */
#include "zmprov/query/optimizer/index_estimate.h"

#include <algorithm>

#include "zmprov/query/optimizer/join_order.h"

namespace zm {
namespace {

uint32_t ScoreIndex(std::span<const DsColumnBounds> summary, int32_t first_key) {
  const uint32_t without = summary.empty() ? kJoinNoPredicate : kJoinNoFirstKeyPredicate;
  // Must come before the cast below, which would turn -1 into column 65535.
  if (first_key == kIndexWithoutKeys) return without;
  // The latest entry for the column counts.
  for (size_t i = summary.size(); i-- > 0;) {
    const DsColumnBounds& b = summary[i];
    if (b.column != static_cast<uint16_t>(first_key)) continue;
    // Bounds 5 and 5 rate 40 like an equality, 5 and 9 rate 45, a single bound 67. An entry with
    // neither LIKE nor bounds lets the search go on to earlier ones.
    if (b.like || (b.lower != nullptr && b.upper != nullptr &&
                   (b.lower == b.upper || DsExprEqual(b.lower, b.upper)))) {
      return kJoinEqualityOnFirstKey;
    }
    if (b.lower != nullptr && b.upper != nullptr) return kJoinBoundedBothSides;
    if (b.lower != nullptr || b.upper != nullptr) return kJoinBoundedOneSide;
  }
  return without;
}

}  // namespace

uint32_t DsIndexEstimate(std::span<const DsColumnBounds> summary,
                         std::span<const int32_t> first_key_columns) {
  uint32_t best = kJoinNoIndex;
  for (const int32_t first : first_key_columns) best = std::min(best, ScoreIndex(summary, first));
  return best;
}

}  // namespace zm
