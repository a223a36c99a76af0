#include "zmprov/query/planner/access_path.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/compile/query_compiler.h"
#include "zmprov/query/planner/node_visit.h"
#include "zmprov/query/scan/multi_range_scan.h"
#include "zmprov/query/scan/table_scans.h"

namespace zm {
namespace {

// A bound that stands for no conjunct of its own: the range around the ranges of an OR.
constexpr size_t kNoConjunct = std::numeric_limits<size_t>::max();

// One comparison of a column of the scan with a value that does not read the scan.
struct ColumnBound {
  uint16_t column;
  DsOp op;  // as if the column stood on the left
  DsExpr* value;
  size_t conjunct;         // kNoConjunct for the range of an OR
  DsExpr* test = nullptr;  // that range's comparison, tested on each row of the scan
};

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
bool AsColumnBound(DsExpr* e, const DsDfo* scan, ColumnBound& out, bool widened = false) {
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

// An OR whose branches each bound one column of the scan by integer constants gives the range
// that holds them all: the smallest lower and the largest upper bound, a side kept only when
// every branch bounds it. The OR itself stays a filter: the range only narrows the walk.
void SummarizeOr(DsCompiler& c, const DsDfo* scan, DsExpr* e, std::vector<ColumnBound>& out) {
  std::vector<DsExpr*> branches;
  std::vector<DsExpr*> stack{e};
  while (!stack.empty()) {
    DsExpr* n = stack.back();
    stack.pop_back();
    if (n->kind == DsExprKind::kBinary && n->code == DsOp::kOr) {
      stack.push_back(n->right);
      stack.push_back(n->left);
    } else {
      branches.push_back(n);
    }
  }
  const DsExpr* column = nullptr;
  RangeEnd low;
  RangeEnd high;
  bool first = true;
  for (DsExpr* branch : branches) {
    // A branch is one comparison or an AND of comparisons, all over the same column.
    std::vector<DsExpr*> parts;
    std::vector<DsExpr*> walk{branch};
    while (!walk.empty()) {
      DsExpr* n = walk.back();
      walk.pop_back();
      if (n->kind == DsExprKind::kBinary && n->code == DsOp::kAnd) {
        walk.push_back(n->right);
        walk.push_back(n->left);
      } else {
        parts.push_back(n);
      }
    }
    RangeEnd branch_low;
    RangeEnd branch_high;
    for (DsExpr* part : parts) {
      ColumnBound b{};
      int64_t v = 0;
      if (!AsColumnBound(part, scan, b) || !IntegerConstant(b.value, v)) return;
      const DsExpr* col =
          part->left->kind == DsExprKind::kColumnRef && part->left->row_source == scan
              ? part->left
              : part->right;
      if (column == nullptr) column = col;
      if (col->column != column->column) return;
      const RangeEnd end{true, v, b.value, b.op != DsOp::kGreater && b.op != DsOp::kLess};
      // Within a branch the narrower bound holds.
      if (IsLower(b.op) || b.op == DsOp::kEqual) {
        if (!branch_low.present || v > branch_low.value) branch_low = end;
      }
      if (IsUpper(b.op) || b.op == DsOp::kEqual) {
        if (!branch_high.present || v < branch_high.value) branch_high = end;
      }
    }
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

// An OR whose every branch bounds one column of the scan: one range per branch, walked as their
// union. A branch's other parts only narrow it further and are left to the OR, which stays a
// filter.
struct OrRanges {
  uint16_t column = 0;
  std::vector<std::pair<DsExpr*, DsExpr*>> branches;  // low and high value; both for =
};

std::vector<DsExpr*> Split(DsExpr* e, DsOp op) {
  std::vector<DsExpr*> parts;
  std::vector<DsExpr*> stack{e};
  while (!stack.empty()) {
    DsExpr* n = stack.back();
    stack.pop_back();
    // An IN list inside an OR is the OR of its equalities.
    if (op == DsOp::kOr && n->kind == DsExprKind::kBinary && n->code == DsOp::kPassThrough &&
        n->left == nullptr && n->right != nullptr) {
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

// With `column`, only ranges over that column.
bool RangesOfOr(const DsDfo* scan, DsExpr* e, OrRanges& out,
                std::optional<uint16_t> column = std::nullopt) {
  bool have_column = column.has_value();
  if (have_column) out.column = *column;
  for (DsExpr* branch : Split(e, DsOp::kOr)) {
    DsExpr* low = nullptr;
    DsExpr* high = nullptr;
    for (DsExpr* part : Split(branch, DsOp::kAnd)) {
      ColumnBound b{};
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

DsExpr* OrOf(DsExpr* e) {
  if (e->kind == DsExprKind::kBinary && e->code == DsOp::kPassThrough && e->left == nullptr &&
      e->right != nullptr) {
    e = e->right;
  }
  return e->kind == DsExprKind::kBinary && e->code == DsOp::kOr ? e : nullptr;
}

std::vector<ColumnBound> Summarize(DsCompiler& c, const DsDfo* scan,
                                   const std::vector<DsExpr*>& conjuncts) {
  std::vector<ColumnBound> bounds;
  for (size_t i = 0; i < conjuncts.size(); ++i) {
    ColumnBound b{};
    if (AsColumnBound(conjuncts[i], scan, b)) {
      b.conjunct = i;
      bounds.push_back(b);
    }
  }
  // The ranges of ORs come after the conjuncts' own bounds, which are narrower. An IN list is
  // the OR of its equalities.
  for (DsExpr* e : conjuncts) {
    if (DsExpr* o = OrOf(e)) SummarizeOr(c, scan, o, bounds);
  }
  return bounds;
}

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

const ColumnBound* Find(const std::vector<ColumnBound>& bounds, uint16_t column,
                        bool (*matches)(DsOp)) {
  for (const ColumnBound& b : bounds) {
    if (b.column == column && matches(b.op)) return &b;
  }
  return nullptr;
}

bool IsEquality(DsOp op) { return op == DsOp::kEqual; }

// The bound of the column on one side that narrows the walk most: of two integer constants the
// larger lower (the smaller upper) bound, exclusive at an equal value; otherwise the first.
const ColumnBound* Tightest(const std::vector<ColumnBound>& bounds, uint16_t column, bool lower) {
  const ColumnBound* best = nullptr;
  int64_t best_value = 0;
  bool best_constant = false;
  for (const ColumnBound& b : bounds) {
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

// How one index would use the bounds: the equality prefix and a range on the next key column.
struct IndexUse {
  size_t equalities = 0;
  std::vector<const ColumnBound*> equal;
  const ColumnBound* lower = nullptr;
  const ColumnBound* upper = nullptr;
  size_t Score() const { return equalities * 2 + (lower != nullptr || upper != nullptr ? 1 : 0); }
};

IndexUse Use(const IndexDefinition& index, const std::vector<ColumnBound>& bounds) {
  IndexUse use;
  const std::vector<uint16_t>& keys = index.key_columns;
  while (use.equalities < keys.size()) {
    const auto column = static_cast<uint16_t>(keys[use.equalities] & kKeyColumnMask);
    const ColumnBound* b = Find(bounds, column, IsEquality);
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

DsPredicateProgram* PredicateOf(DsCompiler& c, const std::vector<DsExpr*>& parts) {
  if (parts.empty()) return nullptr;
  auto* p = c.arena.New<DsPredicateProgram>();
  p->count = static_cast<uint32_t>(parts.size());
  p->conjuncts = c.arena.NewArray<DsExprProgram*>(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) p->conjuncts[i] = c.expr.Compile(parts[i]);
  return p;
}

// A LIKE whose pattern may have a literal prefix: the column of the scan (varchar), the
// pattern's expression. A constant pattern that starts with a wildcard has no prefix.
struct LikeUse {
  uint16_t column = 0;
  DsExpr* pattern = nullptr;
};

LikeUse FindLike(const DsDfo* scan, const std::vector<DsExpr*>& conjuncts) {
  for (DsExpr* e : conjuncts) {
    if (e->kind != DsExprKind::kBinary || e->code != DsOp::kLike) continue;
    DsExpr* column = e->left;
    DsExpr* pattern = e->right;
    if (column == nullptr || pattern == nullptr || !IsColumnOf(column, scan)) continue;
    if (static_cast<SqlType>(column->type) != SqlType::kVarchar) continue;
    if (ReadsScan(pattern, scan)) continue;
    if (pattern->kind == DsExprKind::kConstant) {
      if ((pattern->flags & kExprNull) != 0 || pattern->text == nullptr || pattern->length == 0) {
        continue;
      }
      const char first = pattern->text[0];
      if (first == '%' || first == '_' || first == '[') continue;
    }
    return {column->column, pattern};
  }
  return {};
}

bool OrBoundsOnly(const IndexUse& use) {
  const auto from_or = [](const ColumnBound* b) {
    return b == nullptr || b->conjunct == kNoConjunct;
  };
  return use.equalities == 0 && from_or(use.lower) && from_or(use.upper);
}

// A scan over the merged ranges of the first OR among the conjuncts that an index can walk:
// `preferred` when it can, another only unless `only_preferred`. Null when there is none.
DsTableScanBase* MultiRange(DsCompiler& c, DsDfo* scan, const std::vector<DsExpr*>& conjuncts,
                            size_t preferred, bool only_preferred, bool reverse = false) {
  const TableDefinition& table = c.TableOf(scan);
  for (DsExpr* e : conjuncts) {
    DsExpr* o = OrOf(e);
    OrRanges ranges;
    if (o == nullptr || !RangesOfOr(scan, o, ranges)) continue;
    const size_t index = RangeIndex(table, ranges.column, preferred);
    if (index >= table.indexes.size() || (only_preferred && index != preferred)) continue;
    std::vector<DsKeyRange> keys;
    for (const auto& [low, high] : ranges.branches) {
      const DsExprProgram* l = low == nullptr ? nullptr : c.expr.Compile(low);
      const DsExprProgram* h = high == low ? l : high == nullptr ? nullptr : c.expr.Compile(high);
      keys.push_back({l, h});
    }
    auto* multi = c.Make<DsMultiRangeScanOp>(c.arena, c.TableIdOf(scan),
                                             static_cast<uint8_t>(index), std::move(keys), reverse);
    c.RegisterScan(scan, multi);
    if (scan->alias != nullptr) {
      multi->SetCorrelationName(std::string(scan->alias->text, scan->alias->length));
    }
    return multi;
  }
  return nullptr;
}

// A scan whose index's leading key columns are bound by the use's equalities and whose next
// key column by the ranges of an OR; null when no OR bounds that column.
DsTableScanBase* MultiRangeAfterPrefix(DsCompiler& c, DsDfo* scan,
                                       const std::vector<DsExpr*>& conjuncts, size_t index,
                                       const IndexUse& use) {
  const TableDefinition& table = c.TableOf(scan);
  const std::vector<uint16_t>& keys = table.indexes[index].key_columns;
  const size_t p = use.equalities;
  if (p == 0 || p >= keys.size() || (keys[p] & kKeyDescendingBit) != 0) return nullptr;
  const auto from_or = [](const ColumnBound* b) {
    return b == nullptr || b->conjunct == kNoConjunct;
  };
  if (!from_or(use.lower) || !from_or(use.upper)) return nullptr;
  const auto column = static_cast<uint16_t>(keys[p] & kKeyColumnMask);
  for (DsExpr* e : conjuncts) {
    DsExpr* o = OrOf(e);
    OrRanges ranges;
    if (o == nullptr || !RangesOfOr(scan, o, ranges, column)) continue;
    std::vector<DsKeyRange> bounds;
    for (const auto& [low, high] : ranges.branches) {
      const DsExprProgram* l = low == nullptr ? nullptr : c.expr.Compile(low);
      const DsExprProgram* h = high == low ? l : high == nullptr ? nullptr : c.expr.Compile(high);
      bounds.push_back({l, h});
    }
    std::vector<const DsExprProgram*> prefix;
    for (const ColumnBound* b : use.equal) prefix.push_back(c.expr.Compile(b->value));
    auto* multi =
        c.Make<DsMultiRangeScanOp>(c.arena, c.TableIdOf(scan), static_cast<uint8_t>(index),
                                   std::move(bounds), false, std::move(prefix));
    c.RegisterScan(scan, multi);
    if (scan->alias != nullptr) {
      multi->SetCorrelationName(std::string(scan->alias->text, scan->alias->length));
    }
    return multi;
  }
  return nullptr;
}

}  // namespace

DsOperator* DsBuildAccessPath(DsCompiler& c, DsDfo* scan, const std::vector<DsExpr*>& conjuncts,
                              std::vector<bool>& used, const DsOrderWish* wish, bool* order_kept) {
  if (order_kept != nullptr) *order_kept = false;
  const uint16_t id = c.TableIdOf(scan);
  const TableDefinition& table = c.TableOf(scan);
  const std::vector<ColumnBound> bounds = Summarize(c, scan, conjuncts);
  size_t best = 0;
  IndexUse best_use;
  if (!c.options.plain_scans && !table.IsSystem() && !bounds.empty()) {
    for (size_t i = 0; i < table.indexes.size(); ++i) {
      if (table.indexes[i].key_columns.empty()) continue;
      IndexUse use = Use(table.indexes[i], bounds);
      if (use.Score() > best_use.Score()) {
        best = i;
        best_use = std::move(use);
      }
    }
  }
  DsTableScanBase* op = nullptr;
  if (wish != nullptr && wish->index < table.indexes.size()) {
    const IndexUse wished = Use(table.indexes[wish->index], bounds);
    // The wished index serves when it binds as well as the best one, without a range when
    // walked backward.
    const bool serves =
        wished.Score() == best_use.Score() && (!wish->reverse || (wished.Score() == 0));
    if (serves) {
      if (order_kept != nullptr) *order_kept = true;
      // The merged ranges of an OR are walked in index order, either way.
      if (OrBoundsOnly(wished) && !c.options.plain_scans && !table.IsSystem()) {
        if (DsTableScanBase* multi =
                MultiRange(c, scan, conjuncts, wish->index, true, wish->reverse)) {
          multi->SetScanFlags(static_cast<uint8_t>(multi->ScanFlags() | kScanOrderRequired));
          return multi;
        }
      }
      if (wished.Score() == 0) {
        const auto number = static_cast<uint8_t>(wish->index);
        if (wish->reverse) {
          op = c.Make<DsIndexScanOp>(c.arena, id, number, DsScanBound{}, DsScanBound{}, uint16_t{0},
                                     true);
        } else {
          op = c.Make<DsTableScanOp>(c.arena, id, number);
        }
        op->SetScanFlags(static_cast<uint8_t>(op->ScanFlags() | kScanOrderRequired));
        c.RegisterScan(scan, op);
        if (scan->alias != nullptr) {
          op->SetCorrelationName(std::string(scan->alias->text, scan->alias->length));
        }
        return op;
      }
      best = wish->index;
      best_use = wished;
    }
  }
  // Bounds that come from ORs alone leave the walk to the union of the ORs' ranges.
  if (op == nullptr && !c.options.plain_scans && !table.IsSystem() && OrBoundsOnly(best_use) &&
      (order_kept == nullptr || !*order_kept)) {
    const size_t preferred = best_use.Score() > 0 ? best : table.indexes.size();
    if (DsTableScanBase* multi = MultiRange(c, scan, conjuncts, preferred, false)) return multi;
  }
  if (op == nullptr && !c.options.plain_scans && !table.IsSystem() && best_use.equalities > 0 &&
      (order_kept == nullptr || !*order_kept)) {
    // Of the indexes that bind as many leading columns as the best one, the first (the best
    // one first) whose next key column an OR bounds.
    for (size_t n = 0; n <= table.indexes.size(); ++n) {
      const size_t i = n == 0 ? best : n - 1;
      if (n > 0 && i == best) continue;
      const IndexUse use = Use(table.indexes[i], bounds);
      if (use.equalities != best_use.equalities || use.Score() != best_use.Score()) continue;
      if (DsTableScanBase* multi = MultiRangeAfterPrefix(c, scan, conjuncts, i, use)) {
        return multi;
      }
    }
  }
  const LikeUse like = best_use.Score() == 0 && !c.options.plain_scans && !table.IsSystem()
                           ? FindLike(scan, conjuncts)
                           : LikeUse{};
  size_t like_index = table.indexes.size();
  for (size_t i = 0; like.pattern != nullptr && i < table.indexes.size(); ++i) {
    const std::vector<uint16_t>& keys = table.indexes[i].key_columns;
    if (!keys.empty() && (keys[0] & kKeyColumnMask) == like.column) {
      like_index = i;
      break;
    }
  }
  if (like_index < table.indexes.size()) {
    // The LIKE itself stays as a filter: the range only positions the scan.
    auto* like_scan = c.Make<DsLikeScanOp>(c.arena, id, static_cast<uint8_t>(like_index),
                                           c.expr.Compile(like.pattern), false);
    c.RegisterScan(scan, like_scan);
    op = like_scan;
  } else if (best_use.Score() == 0) {
    op = c.Make<DsTableScanOp>(c.arena, id, uint8_t{0});
    c.RegisterScan(scan, op);
  } else {
    const IndexDefinition& index = table.indexes[best];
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
    c.RegisterScan(scan, index_scan);
    DsScanBound low;
    DsScanBound high;
    std::vector<DsExpr*> low_parts;
    std::vector<DsExpr*> high_parts;
    // A conjunct that a bound expresses whole is tested by the scan and leaves the filter.
    auto take = [&](const ColumnBound* b) {
      if (b->conjunct == kNoConjunct) return b->test;
      used[b->conjunct] = true;
      return conjuncts[b->conjunct];
    };
    for (const ColumnBound* b : best_use.equal) {
      const DsExprProgram* value = c.expr.Compile(b->value);
      low.key_values.push_back(value);
      high.key_values.push_back(value);
      DsExpr* test = take(b);
      low_parts.push_back(test);
      high_parts.push_back(test);
    }
    uint8_t flags = 0;
    if (const ColumnBound* b = best_use.lower) {
      low.key_values.push_back(c.expr.Compile(b->value));
      low_parts.push_back(take(b));
      if (b->op == DsOp::kGreater) flags |= kScanForwardExclusive;
    }
    if (const ColumnBound* b = best_use.upper) {
      high.key_values.push_back(c.expr.Compile(b->value));
      high_parts.push_back(take(b));
      if (b->op == DsOp::kLess) flags |= kScanBackwardExclusive;
    }
    low.predicate = PredicateOf(c, low_parts);
    high.predicate = PredicateOf(c, high_parts);
    index_scan->SetBounds(low, high);
    if (order_kept != nullptr && *order_kept) flags |= kScanOrderRequired;
    index_scan->SetScanFlags(static_cast<uint8_t>(index_scan->ScanFlags() | flags));
    op = index_scan;
  }
  if (scan->alias != nullptr)
    op->SetCorrelationName(std::string(scan->alias->text, scan->alias->length));
  return op;
}

}  // namespace zm
