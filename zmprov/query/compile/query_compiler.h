#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/query/bind/bind_context.h"
#include "zmprov/query/compile/query_compile.h"
#include "zmprov/query/eval/expr_compiler.h"
#include "zmprov/query/operators/resolve_column.h"

namespace zm {

class DatabaseObject;
class TableDefinition;

// What compilation records about one query block beside the parser's record.
struct DsBlockInfo {
  DsDfo* enclosing = nullptr;      // the block whose names this one also sees
  std::vector<DsDfo*> from_items;  // table scans, dummy scans and derived tables, in FROM order
  bool compiled = false;
  bool has_aggregate = false;
  bool distinct_aggregate = false;
  // The argument of the block's DISTINCT aggregates: every one of them must take it.
  DsExpr* distinct_argument = nullptr;
  bool select_bound = false;
  // A block over a union: its result columns, typed to the common types of the branches.
  std::vector<DsExpr*> union_columns;
};

// The work area of one statement's compilation and planning. Lives on the stack of
// DsCompileStatementText; everything it builds is owned by the compiled statement.
class DsCompiler final : public DsBindHooks, public DsEvalSources, public DsTableColumns {
 public:
  DsCompiler(DsCompiledStatement& out, const DsCompileOptions& options, DatabaseObject& db);

  // Name resolution and aggregate bookkeeping for the binder.
  DsExpr* ResolveName(DsBindContext& context, DsExpr* name) override;
  DsDfo* BlockOfColumn(const DsExpr* column_ref) override;
  bool BlockHasAggregate(DsDfo* block) override;
  void MarkBlockAggregate(DsDfo* block) override;
  bool NoteDistinctAggregate(DsDfo* block, DsExpr* argument) override;

  // Where expressions read their leaves at run time.
  DsSlot* ColumnSlot(DsExpr* node) override;
  DsSubquery* Subquery(DsExpr* node) override;

  bool FindColumn(const DsDfo* scan, std::string_view name, uint16_t& column, SqlType& type,
                  uint16_t& width) override;

  [[noreturn]] void Raise(SqlCode code, uint32_t position, const char* param1 = nullptr,
                          const char* param2 = nullptr);

  // Compilation (query_compile.cpp).
  void CompileBlock(DsDfo* block, DsDfo* enclosing);
  void CompileStatement();
  void BindIn(DsDfo* block, DsExpr** slot, bool aggregates_allowed);
  DsBlockInfo& Info(DsDfo* block) { return blocks_[block]; }
  TableDefinition& TableOf(const DsDfo* scan);
  uint16_t TableIdOf(const DsDfo* scan) const;
  // The expressions of a block's select list, in order (for a union block its result columns).
  std::vector<DsExpr*> SelectItems(DsDfo* block);

  // Planning (planner folder).
  DsRootOp* PlanBlock(DsDfo* block, bool sub_query);
  void PlanStatement();
  // Whether every column the block's select list reads comes from a system table (at least one).
  bool ReadsOnlySystemTables(DsDfo* block);
  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    return out.plan_.Make<T>(std::forward<Args>(args)...);
  }
  void RegisterScan(const DsDfo* item, DsTableScanBase* scan) { scans_[item] = scan; }

  DsCompiledStatement& out;
  const DsCompileOptions& options;
  DatabaseObject& db;
  SqlStatement& statement;
  DsArena& arena;
  DsBindContext bind;
  DsExprCompiler expr;

 private:
  friend class DsBlockPlanner;
  friend class DsPlannerCostModel;
  DsExpr* ResolveAlias(DsExpr* name);
  DsExpr* ResolveColumn(std::string_view qualifier, std::string_view name, uint32_t position,
                        uint32_t end);
  void CompileFrom(DsDfo* block, DsDfo* op, std::vector<DsDfo*>& predicates);
  void ResolveTable(DsDfo* scan);
  void CompileUnion(DsDfo* block);
  void CollectBranches(DsDfo* op, std::vector<DsDfo*>& out);
  void ExpandStar(DsDfo* block);
  void BindSelectList(DsDfo* block);
  void BindOrderBy(DsDfo* block);
  void CompileSubqueriesIn(DsExpr* root);
  void CheckDerivedColumnNames(DsDfo* derived);
  void CompileDml();
  // The target columns of INSERT, UPDATE or DELETE in value order.
  std::vector<uint16_t> TargetColumns(DsDfo* target, const TableDefinition& table);
  void BindDmlValues(const TableDefinition& table, const std::vector<uint16_t>& columns);
  void CheckOmittedColumns(const TableDefinition& table, const std::vector<uint16_t>& columns);
  // The number of the target's column of that name (-143 when it has none).
  uint16_t NamedColumn(DsDfo* target, const DsExpr* name);
  void CompileLoad();
  DsExpr* TargetColumnRef(DsDfo* scan, uint16_t column, uint32_t position);

  std::unordered_map<const DsDfo*, DsBlockInfo> blocks_;
  std::unordered_map<const DsDfo*, uint16_t> table_ids_;
  std::unordered_map<const DsDfo*, DsDfo*> owner_of_item_;  // FROM item -> its block
  std::vector<const DsExpr*> binding_cells_;  // select cells being bound, innermost last
  std::vector<DsDfo*> block_stack_;

  // Planning state.
  std::unordered_map<const DsDfo*, DsTableScanBase*> scans_;
  std::unordered_map<const DsDfo*, DsRootOp*> roots_;
  std::unordered_map<const DsExpr*, DsSubquery*> subqueries_;
  std::vector<DsOperator*> chained_roots_;
  // A temporary table, grouping or union stands between the rows and the tables.
  bool materialized_ = false;
  // The query's result must be updatable (positioned changes through its cursor).
  bool updatable_ = false;
  std::unordered_set<const DsExpr*> bound_cells_;
};

// A column of a table as an expression node reads it: type code and width.
void DsColumnTypeOf(const TableDefinition& table, uint16_t column, uint8_t& type, uint16_t& width);

}  // namespace zm
