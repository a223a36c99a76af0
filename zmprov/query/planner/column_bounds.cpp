#include "zmprov/query/planner/column_bounds.h"

#include <cstdint>
#include <string_view>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/compile/query_compiler.h"
#include "zmprov/query/planner/node_visit.h"

namespace zm {
namespace {

// A constant pattern that starts with one of these has no literal prefix.
constexpr std::string_view kLikeWildcards = "%_[";

bool IsComparison(DsOp op) { return op >= DsOp::kGreater && op <= DsOp::kEqual; }

bool IsLower(DsOp op) { return op == DsOp::kGreater || op == DsOp::kGreaterEqual; }
bool IsUpper(DsOp op) { return op == DsOp::kLess || op == DsOp::kLessEqual; }

// Whether the value depends on the scan's own row (or on a sub-query, which may).
bool ReadsScan(DsExpr* value, const DsDfo* scan) {
  return !DsVisitNodes(value, [&](const DsExpr* n) {
    const bool reads = n->kind == DsExprKind::kSubQ || n->kind == DsExprKind::kSubQueryRef ||
                       (n->kind == DsExprKind::kColumnRef && n->row_source == scan);
    return reads ? DsVisit::kStop : DsVisit::kEnter;
  });
}

bool IsColumnOf(const DsExpr* e, const DsDfo* scan) {
  if (e->kind != DsExprKind::kColumnRef || e->row_source != scan) return false;
  const auto type = static_cast<SqlType>(e->type);
  return type != SqlType::kLongVarchar && type != SqlType::kLongBinary;
}

// A comparison of a column of the scan with a value that does not read it, as if the column
// stood on the left. `widened` also takes a column under conversions that keep its values apart
// and in order (a wider number), for bounds that only position a walk.
bool AsColumnBound(DsExpr* e, const DsDfo* scan, DsColumnBound& out, bool widened = false) {
  if (e->kind != DsExprKind::kBinary || !IsComparison(e->code)) return false;
  if (e->left == nullptr || e->right == nullptr) return false;
  DsExpr* left = widened ? DsThroughExactConversions(e->left) : e->left;
  DsExpr* right = widened ? DsThroughExactConversions(e->right) : e->right;
  if (IsColumnOf(left, scan) && !ReadsScan(e->right, scan)) {
    out = {left->column, e->code, e->right, kNoConjunct};
    return true;
  }
  if (IsColumnOf(right, scan) && !ReadsScan(e->left, scan)) {
    out = {right->column, MirroredComparison(e->code), e->left, kNoConjunct};
    return true;
  }
  return false;
}

bool IntegerConstant(const DsExpr* e, int64_t& value) {
  // A host variable's value is a constant of one execution only.
  if (e->kind != DsExprKind::kConstant || (e->flags & (kExprNull | kExprFlag3)) != 0) return false;
  if (static_cast<SqlType>(e->type) == SqlType::kBigint) {
    value = e->int_value;
    return true;
  }
  return DsIntegerConstantValue(e, &value);
}

// One side of the range of an OR: the extreme value met so far and whether it is included.
struct RangeEnd {
  bool present = false;
  int64_t value = 0;
  DsExpr* node = nullptr;
  bool inclusive = false;
};

// Widens `end` by a bound of one branch of the OR: `lower` keeps the smaller value.
void Widen(RangeEnd& end, const RangeEnd& branch, bool lower) {
  if (!end.present || (lower ? branch.value < end.value : branch.value > end.value)) {
    end = branch;
  } else if (branch.value == end.value) {
    end.inclusive = end.inclusive || branch.inclusive;
  }
}

// The operands of a chain of `op` (AND or OR); with `in_lists`, an IN list inside an OR is the
// OR of its equalities.
std::vector<DsExpr*> Split(DsExpr* e, DsOp op, bool in_lists = true) {
  std::vector<DsExpr*> parts;
  std::vector<DsExpr*> stack{e};
  while (!stack.empty()) {
    DsExpr* n = stack.back();
    stack.pop_back();
    if (in_lists && op == DsOp::kOr && n->kind == DsExprKind::kBinary &&
        n->code == DsOp::kPassThrough && n->left == nullptr && n->right != nullptr) {
      stack.push_back(n->right);
      continue;
    }
    if (n->kind == DsExprKind::kBinary && n->code == op) {
      stack.push_back(n->right);
      stack.push_back(n->left);
    } else {
      parts.push_back(n);
    }
  }
  return parts;
}

// The range that one branch of an OR (a comparison or an AND of comparisons) gives the OR's
// column, the narrower bound of each side holding; false unless every part bounds that one
// column of the scan by an integer constant. `column` is the OR's column once known.
bool BranchRange(DsExpr* branch, const DsDfo* scan, const DsExpr*& column, RangeEnd& low,
                 RangeEnd& high) {
  for (DsExpr* part : Split(branch, DsOp::kAnd)) {
    DsColumnBound b{};
    int64_t v = 0;
    if (!AsColumnBound(part, scan, b) || !IntegerConstant(b.value, v)) return false;
    const DsExpr* col = part->left->kind == DsExprKind::kColumnRef && part->left->row_source == scan
                            ? part->left
                            : part->right;
    if (column == nullptr) column = col;
    if (col->column != column->column) return false;
    const RangeEnd end{true, v, b.value, b.op != DsOp::kGreater && b.op != DsOp::kLess};
    if (IsLower(b.op) || b.op == DsOp::kEqual) {
      if (!low.present || v > low.value) low = end;
    }
    if (IsUpper(b.op) || b.op == DsOp::kEqual) {
      if (!high.present || v < high.value) high = end;
    }
  }
  return true;
}

// An OR whose branches each bound one column of the scan by integer constants gives the range
// that holds them all: the smallest lower and the largest upper bound, a side kept only when
// every branch bounds it. The OR itself stays a filter: the range only narrows the walk.
void SummarizeOr(DsCompiler& c, const DsDfo* scan, DsExpr* e, std::vector<DsColumnBound>& out) {
  const DsExpr* column = nullptr;
  RangeEnd low;
  RangeEnd high;
  bool first = true;
  for (DsExpr* branch : Split(e, DsOp::kOr, false)) {
    RangeEnd branch_low;
    RangeEnd branch_high;
    if (!BranchRange(branch, scan, column, branch_low, branch_high)) return;
    if (first) {
      low = branch_low;
      high = branch_high;
      first = false;
      continue;
    }
    if (low.present) {
      if (branch_low.present) {
        Widen(low, branch_low, true);
      } else {
        low.present = false;
      }
    }
    if (high.present) {
      if (branch_high.present) {
        Widen(high, branch_high, false);
      } else {
        high.present = false;
      }
    }
  }
  if (column == nullptr) return;
  auto add = [&](const RangeEnd& end, DsOp op) {
    DsExpr* test = DsMakeBinary(c.arena, op, DsCopyExpr(c.arena, column),
                                DsCopyExpr(c.arena, end.node), e->position);
    DsBindBinaryOperator(c.bind, &test);
    out.push_back({column->column, op, end.node, kNoConjunct, test});
  };
  if (low.present) add(low, low.inclusive ? DsOp::kGreaterEqual : DsOp::kGreater);
  if (high.present) add(high, high.inclusive ? DsOp::kLessEqual : DsOp::kLess);
}

const DsColumnBound* Find(const std::vector<DsColumnBound>& bounds, uint16_t column,
                          bool (*matches)(DsOp)) {
  for (const DsColumnBound& b : bounds) {
    if (b.column == column && matches(b.op)) return &b;
  }
  return nullptr;
}

bool IsEquality(DsOp op) { return op == DsOp::kEqual; }

// The bound of the column on one side that narrows the walk most: of two integer constants the
// larger lower (the smaller upper) bound, exclusive at an equal value; otherwise the first.
const DsColumnBound* Tightest(const std::vector<DsColumnBound>& bounds, uint16_t column,
                              bool lower) {
  const DsColumnBound* best = nullptr;
  int64_t best_value = 0;
  bool best_constant = false;
  for (const DsColumnBound& b : bounds) {
    if (b.column != column || !(lower ? IsLower(b.op) : IsUpper(b.op))) continue;
    int64_t v = 0;
    const bool constant = IntegerConstant(b.value, v);
    if (best == nullptr) {
      best = &b;
      best_value = v;
      best_constant = constant;
      continue;
    }
    if (!constant || !best_constant) continue;
    const bool exclusive = b.op == DsOp::kGreater || b.op == DsOp::kLess;
    const bool narrower = lower ? v > best_value : v < best_value;
    if (narrower || (v == best_value && exclusive)) {
      best = &b;
      best_value = v;
    }
  }
  return best;
}

}  // namespace

bool DsRangesOfOr(const DsDfo* scan, DsExpr* e, DsOrRanges& out, std::optional<uint16_t> column) {
  bool have_column = column.has_value();
  if (have_column) out.column = *column;
  for (DsExpr* branch : Split(e, DsOp::kOr)) {
    DsExpr* low = nullptr;
    DsExpr* high = nullptr;
    for (DsExpr* part : Split(branch, DsOp::kAnd)) {
      DsColumnBound b{};
      if (!AsColumnBound(part, scan, b, true)) continue;
      if (!have_column) {
        out.column = b.column;
        have_column = true;
      }
      if (b.column != out.column) continue;
      if (b.op == DsOp::kEqual) {
        low = high = b.value;
        break;
      }
      if (IsLower(b.op) && low == nullptr) low = b.value;
      if (IsUpper(b.op) && high == nullptr) high = b.value;
    }
    if (low == nullptr && high == nullptr) return false;
    out.branches.push_back({low, high});
  }
  return out.branches.size() > 1;
}

DsExpr* DsOrOf(DsExpr* e) {
  if (e->kind == DsExprKind::kBinary && e->code == DsOp::kPassThrough && e->left == nullptr &&
      e->right != nullptr) {
    e = e->right;
  }
  return e->kind == DsExprKind::kBinary && e->code == DsOp::kOr ? e : nullptr;
}

std::vector<DsColumnBound> DsSummarizeBounds(DsCompiler& c, const DsDfo* scan,
                                             const std::vector<DsExpr*>& conjuncts) {
  std::vector<DsColumnBound> bounds;
  for (size_t i = 0; i < conjuncts.size(); ++i) {
    DsColumnBound b{};
    if (AsColumnBound(conjuncts[i], scan, b)) {
      b.conjunct = i;
      bounds.push_back(b);
    }
  }
  // The ranges of ORs come after the conjuncts' own bounds, which are narrower. An IN list is
  // the OR of its equalities.
  for (DsExpr* e : conjuncts) {
    if (DsExpr* o = DsOrOf(e)) SummarizeOr(c, scan, o, bounds);
  }
  return bounds;
}

DsIndexUse DsIndexUseOf(const IndexDefinition& index, const std::vector<DsColumnBound>& bounds) {
  DsIndexUse use;
  const std::vector<uint16_t>& keys = index.key_columns;
  while (use.equalities < keys.size()) {
    const auto column = static_cast<uint16_t>(keys[use.equalities] & kKeyColumnMask);
    const DsColumnBound* b = Find(bounds, column, IsEquality);
    if (b == nullptr) break;
    use.equal.push_back(b);
    ++use.equalities;
  }
  if (use.equalities < keys.size() && (keys[use.equalities] & kKeyDescendingBit) == 0) {
    const auto column = static_cast<uint16_t>(keys[use.equalities] & kKeyColumnMask);
    use.lower = Tightest(bounds, column, true);
    use.upper = Tightest(bounds, column, false);
  }
  return use;
}

bool DsLikeWithPrefix(const DsExpr* e, const DsDfo* scan) {
  if (e->kind != DsExprKind::kBinary || e->code != DsOp::kLike) return false;
  const DsExpr* column = e->left;
  const DsExpr* pattern = e->right;
  if (column == nullptr || pattern == nullptr || !IsColumnOf(column, scan)) return false;
  if (static_cast<SqlType>(column->type) != SqlType::kVarchar) return false;
  if (pattern->kind != DsExprKind::kConstant) return true;
  if ((pattern->flags & kExprNull) != 0 || pattern->text == nullptr || pattern->length == 0) {
    return false;
  }
  return std::string_view(kLikeWildcards).find(pattern->text[0]) == std::string_view::npos;
}

DsLikeUse DsFindLike(const DsDfo* scan, const std::vector<DsExpr*>& conjuncts) {
  for (DsExpr* e : conjuncts) {
    if (DsLikeWithPrefix(e, scan) && !ReadsScan(e->right, scan)) return {e->left->column, e->right};
  }
  return {};
}

}  // namespace zm
