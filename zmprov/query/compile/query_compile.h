#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/query/cursor/query_cursor.h"
#include "zmprov/query/dml/dml_exec.h"
#include "zmprov/query/eval/expr_compiler.h"
#include "zmprov/query/operators/dfo_operator.h"
#include "zmprov/query/operators/result_columns.h"
#include "zmprov/query/operators/row_operators.h"
#include "zmprov/query/statement_tree/sql_statement.h"

namespace zm {

// How a statement is prepared.
enum class DsPrepareMode : uint8_t {
  kOrdinary = 0,
  kRowFilter = 1,  // a publication's row condition: the statement is kind 16
  kUpdatable = 2,  // the result must be updatable (-813 otherwise)
  // Updatable when the query can be updated, read-only otherwise; FOR UPDATE still requires it.
  kUpdatableWhenPossible = 3,
};

struct DsCompileOptions {
  DsPrepareMode mode = DsPrepareMode::kOrdinary;
  // Reorders inner joins by the cost model; FORCE ORDER in the statement turns it off.
  bool optimize_join_order = true;
  // Builds the plain plan: table scans and temporary tables only, no index access paths and no
  // index order. The rows are the same; tests use it as the oracle for index plans.
  bool plain_scans = false;
};

// A query or data-changing statement compiled into its plan. Owns the parsed statement (the
// arena holds every node), the operators and the per-execution state; one execution runs at a
// time. Built by DsCompileStatementText; the statement layer opens cursors over `Root()` in
// `Run()` or hands `Dml()` / `Load()` to their executors.
class DsCompiledStatement {
 public:
  DsCompiledStatement();
  ~DsCompiledStatement();
  DsCompiledStatement(const DsCompiledStatement&) = delete;
  DsCompiledStatement& operator=(const DsCompiledStatement&) = delete;

  SqlStatement& Statement() { return *statement_; }
  SqlStatementKind Kind() const { return statement_->kind; }
  bool IsQuery() const { return statement_->kind == SqlStatementKind::kQuery; }

  // The query's plan: the top block's root operator; its select list gives the result row.
  // For DML the root of the query that delivers the rows.
  DsRootOp* Root() const { return root_; }
  const DsExprListProgram* SelectList() const { return root_ ? root_->SelectList() : nullptr; }
  uint16_t ResultColumnCount() const { return columns_.ColumnCount(); }
  // The select item expressions in order (types and widths of the result columns).
  const std::vector<DsExpr*>& ResultItems() const { return result_items_; }
  DsResultColumns& ResultColumns() { return columns_; }

  // Host-variable inputs in order of appearance. The statement layer stores each parameter's
  // value into the input's slot (`InputSlot`, typed as the input node says) before executing.
  size_t InputCount() const { return inputs_.size(); }
  DsExpr* Input(size_t i) const { return inputs_[i]; }
  DsSlot* InputSlot(size_t i) const;

  // The run every execution uses; its state area is sized for the plan.
  DsRun& Run() { return run_; }
  DsEvalContext& Eval() { return eval_; }
  // Clears the state area before an execution (operators start closed).
  void ResetRun();

  // Kinds 1-4: the row loop's statement; kind 35: the load.
  DsDmlStatement* Dml() { return dml_.get(); }
  DsLoadStatement* Load() { return load_.get(); }

  // The result may not be changed through a cursor.
  bool ReadOnly() const { return read_only_; }
  // The open query as positioned changes see it.
  DsQueryCursor& QueryCursor() { return query_cursor_; }

  // The plan text (one line per root).
  std::string PlanText() const;

 private:
  friend class DsCompiler;
  friend class DsBlockPlanner;
  friend bool DsCompileStatementText(std::string_view, DsCompiledStatement&,
                                     const DsCompileOptions&);
  friend bool DsCompileParsedStatement(DsCompiledStatement&, const DsCompileOptions&);

  std::unique_ptr<SqlStatement> statement_;
  DsEvalContext eval_;
  DsPlan plan_;
  DsRun run_;
  std::vector<uint8_t> state_;
  DsRootOp* root_ = nullptr;
  std::vector<const DsOperator*> plan_roots_;  // sub-query plans, after the main one
  DsResultColumns columns_;
  std::vector<DsExpr*> result_items_;
  std::vector<DsExpr*> inputs_;
  std::unique_ptr<DsDmlStatement> dml_;
  std::unique_ptr<DsLoadStatement> load_;
  std::vector<std::unique_ptr<DsSubquery>> subqueries_;
  std::unique_ptr<DsTableRowCounter> counter_;
  DsQueryCursor query_cursor_;
  bool read_only_ = true;
};

// Parses the text and compiles it: a query (kind 0), INSERT, UPDATE, DELETE (kinds 1-4) or LOAD
// TABLE (kind 35); in row-filter mode the row condition's query compiles as a query. Runs on the
// current connection inside the engine lock. False with the SQLCODE, its parameters and the
// error position recorded in the current SQLCA (and in the statement).
bool DsCompileStatementText(std::string_view text, DsCompiledStatement& out,
                            const DsCompileOptions& options = {});

// Compiles the statement parsed into `out.Statement()` already (DsParseStatement), as above.
bool DsCompileParsedStatement(DsCompiledStatement& out, const DsCompileOptions& options = {});

// The kinds this compiler handles (the schema statements go elsewhere).
bool DsIsQueryOrDmlKind(SqlStatementKind kind);

}  // namespace zm
