#include "zmprov/query/planner/join_cost.h"

#include <algorithm>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/query/compile/query_compiler.h"
#include "zmprov/query/optimizer/index_estimate.h"
#include "zmprov/query/planner/column_bounds.h"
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

// The summary's entry for a column of the scan, made when there is none.
DsColumnBounds& EntryOf(std::vector<DsColumnBounds>& summary, uint16_t column) {
  for (DsColumnBounds& b : summary) {
    if (b.column == column) return b;
  }
  summary.push_back({column, false, nullptr, nullptr});
  return summary.back();
}

// Adds what one conjunct says of the scan's columns: an equality bounds its column on both
// sides by one value, which no later bound replaces.
void Summarize(DsExpr* e, const DsDfo* scan, std::span<DsDfo* const> placed,
               const std::vector<const DsDfo*>& items, std::vector<DsColumnBounds>& summary) {
  if (e->kind != DsExprKind::kBinary || e->left == nullptr || e->right == nullptr) return;
  if (e->code == DsOp::kLike) {
    if (DsLikeWithPrefix(e, scan) && Available(e->right, scan, placed, items)) {
      EntryOf(summary, e->left->column).like = true;
    }
    return;
  }
  if (!IsComparison(e->code)) return;
  DsOp op = e->code;
  DsExpr* column = nullptr;
  DsExpr* value = nullptr;
  if (e->left->kind == DsExprKind::kColumnRef && e->left->row_source == scan) {
    column = e->left;
    value = e->right;
  } else if (e->right->kind == DsExprKind::kColumnRef && e->right->row_source == scan) {
    column = e->right;
    value = e->left;
    op = MirroredComparison(op);
  }
  if (column == nullptr || !Available(value, scan, placed, items)) return;
  DsColumnBounds& entry = EntryOf(summary, column->column);
  const bool pinned = entry.lower != nullptr && entry.lower == entry.upper;
  if (op == DsOp::kEqual) {
    entry.lower = entry.upper = value;
  } else if (pinned) {
    return;
  } else if ((op == DsOp::kGreater || op == DsOp::kGreaterEqual) && entry.lower == nullptr) {
    entry.lower = value;
  } else if ((op == DsOp::kLess || op == DsOp::kLessEqual) && entry.upper == nullptr) {
    entry.upper = value;
  }
}

}  // namespace

uint32_t DsPlannerCostModel::Estimate(const DsJoinTable& table, std::span<DsDfo* const> placed,
                                      std::span<const DsJoinPredicate> predicates) {
  const DsDfo* scan = table.scan;
  if (scan->kind == DsDfoKind::kDummyScan) return kJoinDummyScan;
  // A block or temporary table joins as a whole and is judged as a table without predicates.
  if (scan->kind != DsDfoKind::kTableScan) return kJoinNoPredicate;
  // The FROM items of the scan's block: values from the others are known before the block runs.
  const auto block = c_.owner_of_item_.find(scan);
  std::vector<const DsDfo*> items;
  for (const auto& [item, owner] : c_.owner_of_item_) {
    if (block != c_.owner_of_item_.end() && owner == block->second) items.push_back(item);
  }
  // What the predicates of the table's outer-join level say of its columns.
  std::vector<DsColumnBounds> summary;
  std::vector<DsExpr*> stack;
  for (const DsJoinPredicate& p : predicates) {
    if (p.outer_join_level == table.outer_join_level) stack.push_back(p.predicate);
  }
  while (!stack.empty()) {
    DsExpr* e = stack.back();
    stack.pop_back();
    if (e == nullptr || e->kind != DsExprKind::kBinary) continue;
    if (e->code == DsOp::kAnd) {
      stack.push_back(e->right);
      stack.push_back(e->left);
      continue;
    }
    Summarize(e, scan, placed, items, summary);
  }
  std::vector<int32_t> first_keys;
  for (const IndexDefinition& index : c_.TableOf(scan).indexes) {
    first_keys.push_back(index.key_columns.empty() ? kIndexWithoutKeys
                                                   : (index.key_columns[0] & kKeyColumnMask));
  }
  return DsIndexEstimate(summary, first_keys);
}

}  // namespace zm
