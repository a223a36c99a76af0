#include "zmprov/query/planner/join_cost.h"

#include <algorithm>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/query/compile/query_compiler.h"
#include "zmprov/query/planner/node_visit.h"

namespace zm {
namespace {

bool IsComparison(DsOp op) { return op >= DsOp::kGreater && op <= DsOp::kEqual; }

// Whether every row source the value reads is among the placed ones (or outside the scan's
// block altogether), and it reads nothing of the scan itself.
bool Available(DsExpr* value, const DsDfo* scan, std::span<DsDfo* const> placed,
               const std::vector<const DsDfo*>& block_items) {
  return DsVisitNodes(value, [&](const DsExpr* n) {
    if (n->kind == DsExprKind::kSubQ || n->kind == DsExprKind::kSubQueryRef) return DsVisit::kStop;
    if (n->kind == DsExprKind::kColumnRef) {
      const DsDfo* source = n->row_source;
      if (source == scan) return DsVisit::kStop;
      const bool local =
          std::find(block_items.begin(), block_items.end(), source) != block_items.end();
      if (local && std::find(placed.begin(), placed.end(), source) == placed.end()) {
        return DsVisit::kStop;
      }
    }
    return DsVisit::kEnter;
  });
}

}  // namespace

uint32_t DsPlannerCostModel::Estimate(const DsJoinTable& table, std::span<DsDfo* const> placed,
                                      std::span<const DsJoinPredicate> predicates) {
  const DsDfo* scan = table.scan;
  if (scan->kind == DsDfoKind::kDummyScan) return kJoinDummyScan;
  if (scan->kind != DsDfoKind::kTableScan) return kJoinNoPredicate;
  std::vector<const DsDfo*> items;
  for (const auto& [item, owner] : c_.owner_of_item_) {
    if (owner == c_.owner_of_item_[scan]) items.push_back(item);
  }
  // The columns of the scan compared with available values, and how.
  struct Use {
    uint16_t column;
    bool equal;
    bool lower;
    bool upper;
  };
  std::vector<Use> uses;
  std::vector<DsExpr*> stack;
  for (const DsJoinPredicate& p : predicates) stack.push_back(p.predicate);
  while (!stack.empty()) {
    DsExpr* e = stack.back();
    stack.pop_back();
    if (e == nullptr || e->kind != DsExprKind::kBinary) continue;
    if (e->code == DsOp::kAnd) {
      stack.push_back(e->left);
      stack.push_back(e->right);
      continue;
    }
    if (!IsComparison(e->code) || e->left == nullptr || e->right == nullptr) continue;
    DsOp op = e->code;
    DsExpr* column = nullptr;
    DsExpr* value = nullptr;
    if (e->left->kind == DsExprKind::kColumnRef && e->left->row_source == scan) {
      column = e->left;
      value = e->right;
    } else if (e->right->kind == DsExprKind::kColumnRef && e->right->row_source == scan) {
      column = e->right;
      value = e->left;
      if (op == DsOp::kGreater || op == DsOp::kGreaterEqual) {
        op = DsOp::kLess;
      } else if (op == DsOp::kLess || op == DsOp::kLessEqual) {
        op = DsOp::kGreater;
      }
    }
    if (column == nullptr || !Available(value, scan, placed, items)) continue;
    const bool lower = op == DsOp::kGreater || op == DsOp::kGreaterEqual;
    const bool upper = op == DsOp::kLess || op == DsOp::kLessEqual;
    uses.push_back({column->column, op == DsOp::kEqual, lower, upper});
  }
  if (uses.empty()) return kJoinNoPredicate;
  const TableDefinition& t = c_.TableOf(scan);
  uint32_t best = kJoinNoFirstKeyPredicate;
  for (const IndexDefinition& index : t.indexes) {
    if (index.key_columns.empty()) continue;
    const auto first = static_cast<uint16_t>(index.key_columns[0] & kKeyColumnMask);
    bool equal = false;
    bool lower = false;
    bool upper = false;
    for (const Use& u : uses) {
      if (u.column != first) continue;
      equal = equal || u.equal;
      lower = lower || u.lower;
      upper = upper || u.upper;
    }
    if (equal) {
      best = std::min(best, kJoinEqualityOnFirstKey);
    } else if (lower && upper) {
      best = std::min(best, kJoinBoundedBothSides);
    } else if (lower || upper) {
      best = std::min(best, kJoinBoundedOneSide);
    }
  }
  return best;
}

}  // namespace zm
