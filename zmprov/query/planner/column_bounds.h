#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "zmprov/query/expr/ds_expr.h"
#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm {

class DsCompiler;
struct IndexDefinition;

// What the conjuncts that can be tested on a scan's rows say of its columns, and how one index
// would use it: the planner's view of a scan before it chooses the scan's access path.

// A bound that stands for no conjunct of its own: the range around the ranges of an OR.
inline constexpr size_t kNoConjunct = std::numeric_limits<size_t>::max();

// One comparison of a column of the scan with a value that does not read the scan.
struct DsColumnBound {
  uint16_t column;
  DsOp op;  // as if the column stood on the left
  DsExpr* value;
  size_t conjunct;         // kNoConjunct for the range of an OR
  DsExpr* test = nullptr;  // that range's comparison, tested on each row of the scan
};

// The bounds of the conjuncts (each conjunct's number kept), then the range around each OR of
// them that bounds one column by integer constants in every branch: an IN list is the OR of its
// equalities. The ranges come after the conjuncts' own bounds, which are narrower.
std::vector<DsColumnBound> DsSummarizeBounds(DsCompiler& c, const DsDfo* scan,
                                             const std::vector<DsExpr*>& conjuncts);

// An OR whose every branch bounds one column of the scan: one range per branch, walked as their
// union. A branch's other parts only narrow it further and are left to the OR, which stays a
// filter.
struct DsOrRanges {
  uint16_t column = 0;
  std::vector<std::pair<DsExpr*, DsExpr*>> branches;  // low and high value; both for =
};

// The OR under a conjunct (an IN list is one), or null.
DsExpr* DsOrOf(DsExpr* e);
// The ranges of the OR's branches; with `column`, only ranges over that column. False unless
// every branch bounds the column and there are two branches at least.
bool DsRangesOfOr(const DsDfo* scan, DsExpr* e, DsOrRanges& out,
                  std::optional<uint16_t> column = std::nullopt);

// How one index would use the bounds: the equality prefix and a range on the next key column.
struct DsIndexUse {
  size_t equalities = 0;
  std::vector<const DsColumnBound*> equal;
  const DsColumnBound* lower = nullptr;
  const DsColumnBound* upper = nullptr;
  // An equality counts twice a range: it narrows more and lets the next key column bind.
  size_t Score() const { return equalities * 2 + (lower != nullptr || upper != nullptr ? 1 : 0); }
};

DsIndexUse DsIndexUseOf(const IndexDefinition& index, const std::vector<DsColumnBound>& bounds);

// A LIKE whose pattern may have a literal prefix: the column of the scan (varchar), the
// pattern's expression.
struct DsLikeUse {
  uint16_t column = 0;
  DsExpr* pattern = nullptr;
};

// Whether the node is a LIKE of a varchar column of the scan whose pattern may have a literal
// prefix: a constant pattern that starts with a wildcard has none. The caller judges whether the
// pattern can be evaluated before the scan.
bool DsLikeWithPrefix(const DsExpr* e, const DsDfo* scan);
// The first such LIKE among the conjuncts whose pattern does not read the scan.
DsLikeUse DsFindLike(const DsDfo* scan, const std::vector<DsExpr*>& conjuncts);

}  // namespace zm
