#include <memory>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/query/compile/query_compiler.h"
#include "zmprov/query/expr/expr_walker.h"
#include "zmprov/query/operators/dfo_operator.h"
#include "zmprov/query/operators/row_operators.h"
#include "zmprov/query/scan/table_scans.h"

namespace zm {

DsSlot* DsCompiler::ColumnSlot(DsExpr* node) {
  if (node->kind == DsExprKind::kColumnRef) {
    const auto it = scans_.find(node->row_source);
    if (it == scans_.end()) Raise(SqlCode::kInternalError, node->position);
    return it->second->Column(node->column);
  }
  if (node->kind == DsExprKind::kSubQueryRef && node->block != nullptr) {
    DsRootOp* root = PlanBlock(node->block, true);
    const DsExprListProgram* list = root->SelectList();
    if (list == nullptr || node->column >= list->count) {
      Raise(SqlCode::kInternalError, node->position);
    }
    return list->items[node->column]->result;
  }
  Raise(SqlCode::kInternalError, node->position);
}

DsSubquery* DsCompiler::Subquery(DsExpr* node) {
  const auto it = subqueries_.find(node);
  if (it != subqueries_.end()) return it->second;
  const bool planned = roots_.count(node->block) != 0;
  // A sub-query of an expression is a value of the current row: what it materializes does
  // not stand between the query's rows and its tables.
  const bool materialized = materialized_;
  DsRootOp* root = PlanBlock(node->block, true);
  materialized_ = materialized;
  if (!planned) chained_roots_.push_back(root);
  auto sub = std::make_unique<DsOperatorSubquery>(root, &out.run_);
  DsSubquery* raw = sub.get();
  out.subqueries_.push_back(std::move(sub));
  subqueries_[node] = raw;
  return raw;
}

bool DsCompiler::ReadsOnlySystemTables(DsDfo* block) {
  bool system = false;
  for (DsExpr* item : SelectItems(block)) {
    DsExprWalker walk;
    walk.StartPreOrder(&item);
    for (DsExpr* node = walk.Next(); node != nullptr; node = walk.Next()) {
      if (node->kind != DsExprKind::kColumnRef) continue;
      const DsDfo* source = node->row_source;
      if (source == nullptr || source->kind != DsDfoKind::kTableScan ||
          !TableOf(source).IsSystem()) {
        walk.Finish();
        return false;
      }
      system = true;
    }
  }
  return system;
}

void DsCompiler::PlanStatement() {
  DsDfo* root = statement.plan_root;
  const SqlStatementKind kind = statement.kind;
  std::vector<DsOperator*> extra;
  switch (kind) {
    case SqlStatementKind::kQuery: {
      // A query is read-only unless its result must be, or is wanted, updatable; then nothing
      // may stand between its rows and its tables. A wanted one that materializes its rows
      // after all is read-only: its plan delivers the same rows either way.
      const bool required = options.mode == DsPrepareMode::kUpdatable || statement.for_update;
      const bool wanted = options.mode == DsPrepareMode::kUpdatableWhenPossible;
      // The rows of system tables are made from the catalog: they cannot be changed.
      const bool updatable =
          !statement.for_read_only && (required || wanted) && !ReadsOnlySystemTables(root);
      out.read_only_ = !updatable;
      updatable_ = updatable;
      out.root_ = PlanBlock(root, false);
      out.result_items_ = SelectItems(root);
      if (out.columns_.ColumnCount() == 0) {
        out.columns_.SetColumnCount(static_cast<uint16_t>(out.result_items_.size()));
      }
      if (updatable && materialized_) {
        if (required) Raise(SqlCode::kQueryNotUpdatable, statement.for_position);
        out.read_only_ = true;
      }
      break;
    }
    case SqlStatementKind::kUpdate:
    case SqlStatementKind::kDelete: {
      if (kind == SqlStatementKind::kUpdate) root->select_list = root->value_list;
      out.root_ = PlanBlock(root, false);
      DsDmlStatement& dml = *out.dml_;
      dml.query = out.root_;
      dml.values = out.root_->SelectList();
      const auto it = scans_.find(statement.scan);
      if (it == scans_.end()) Raise(SqlCode::kInternalError, 0);
      dml.target = it->second;
      break;
    }
    case SqlStatementKind::kInsertSelect:
    case SqlStatementKind::kInsertValues: {
      DsDmlStatement& dml = *out.dml_;
      if (kind == SqlStatementKind::kInsertSelect) {
        out.root_ = PlanBlock(root, false);
        dml.query = out.root_;
        dml.values = out.root_->SelectList();
      } else {
        dml.values = expr.CompileList(root->value_list);
      }
      auto* target = out.plan_.Make<DsTableScanOp>(arena, TableIdOf(statement.scan), 0);
      dml.target = target;
      extra.push_back(target);
      break;
    }
    default:
      return;
  }
  if (out.dml_) out.dml_->run = &out.run_;
  for (DsOperator* sub : chained_roots_) out.plan_roots_.push_back(sub);
  std::vector<DsOperator*> chained = chained_roots_;
  chained.insert(chained.end(), extra.begin(), extra.end());
  if (kind == SqlStatementKind::kQuery) {
    // Only a statement that changes nothing may walk row directories where no order is kept;
    // changes through a query's cursor are positioned on the row it delivered.
    DsAllowUnorderedWalks(out.root_, out.read_only_);
    for (DsOperator* sub : chained_roots_) DsAllowUnorderedWalks(sub, out.read_only_);
    DsReadReferencedColumnsOnly(out.root_);
    for (DsOperator* sub : chained_roots_) DsReadReferencedColumnsOnly(sub);
  }
  const uint32_t size = DsAssignRunState(out.root_, chained);
  out.state_.assign(size, 0);
  out.ResetRun();
  out.query_cursor_.root = out.root_;
  out.query_cursor_.run = &out.run_;
  out.query_cursor_.is_query = kind == SqlStatementKind::kQuery;
  out.query_cursor_.read_only = out.read_only_;
}

}  // namespace zm
