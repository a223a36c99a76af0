#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zmprov/query/compile/query_compiler.h"
#include "zmprov/query/planner/access_path.h"
#include "zmprov/query/planner/node_visit.h"
#include "zmprov/query/scan/keyset_cursor.h"
#include "zmprov/query/temp/temp_table.h"

namespace zm {

// Plans one query block into its operators, once, for DsCompiler::PlanBlock: the FROM tree with
// each conjunct at the lowest operator that can test it, then grouping, DISTINCT, ORDER BY and
// the row limit, each by index order where the scans can keep one and through a temporary table
// otherwise. Sub-query blocks are planned through the compiler, each by a planner of its own.
// The operators live in the compiled statement; the planner only lives for the call.
class DsBlockPlanner {
 public:
  DsBlockPlanner(DsCompiler& c, DsDfo* block) : c_(c), block_(block), arena_(c.arena) {}

  DsRootOp* Plan(bool sub_query);

 private:
  // A conjunct of WHERE, of a join or of a left join's ON, and the block's row sources it reads.
  struct Conjunct {
    DsExpr* expr;
    std::vector<const DsDfo*> sources;
    bool anywhere_only;  // holds a sub-query: evaluated above the whole FROM tree
    bool placed;
  };
  // An ORDER BY item that an index may deliver: a column of a scan and its direction.
  struct OrderItem {
    const DsDfo* scan;
    uint16_t column;
    bool descending;
  };
  // A reference put in place of a group key or an aggregate, and the key's (aggregate's) number.
  struct Ref {
    DsExpr* node;
    size_t index;
  };
  // What the sort of a keyset keeps of one base table besides its key, so that its row need not
  // be read again while the table is unchanged: the id of the row, and the value of each column
  // the select list reads (the value's place in the sort's values).
  struct KeysetKept {
    bool used = false;
    std::vector<std::pair<uint16_t, size_t>> columns;
    size_t row_id_column = 0;
  };

  static bool IsAggregateCall(const DsExpr* node);
  static bool IsSubqueryNode(const DsExpr* node);

  // Shared by the steps below (block_planner.cpp).
  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    return c_.out.plan_.Make<T>(std::forward<Args>(args)...);
  }
  bool Grouped() const;
  bool OwnItem(const DsDfo* item) const;
  DsExpr* NewRef(const DsExpr* like);
  DsExprListProgram* ListOf(const std::vector<DsExpr*>& items);
  DsPredicateProgram* Predicate(const std::vector<DsExpr*>& parts);
  DsTempTableOp* TempTable(DsOperator* input, const std::vector<DsExpr*>& values,
                           const std::vector<DsTempKey>& keys, bool unique, DsMaterialize routine);
  void ReadFrom(DsExpr* list, DsTempTableOp* temp, size_t first);

  // The FROM tree and the placing of conjuncts (predicate_placement.cpp).
  void AddConjuncts(DsExpr* predicate);
  std::vector<Conjunct*> Evaluable(const std::vector<const DsDfo*>& sources);
  DsOperator* FilterOver(DsOperator* input, const std::vector<Conjunct*>& parts);
  DsOperator* PlanFrom();
  // Builds the operators of a FROM item, adding the row sources it reads to `sources`.
  DsOperator* Build(DsDfo* op, std::vector<const DsDfo*>& sources);
  DsOperator* BuildScan(DsDfo* op);
  DsOperator* BuildJoin(DsDfo* op, std::vector<const DsDfo*>& sources);
  DsOperator* BuildLeftJoin(DsDfo* op, std::vector<const DsDfo*>& sources);

  // The index orders that spare grouping, DISTINCT or a sort (index_order.cpp).
  DsDfo* FirstTable() const;
  std::vector<DsDfo*> InnerJoinScans() const;
  bool HoldUniqueKey(const DsDfo* scan, const std::vector<uint16_t>& columns) const;
  size_t IndexStartingWith(const DsDfo* scan, const std::vector<uint16_t>& columns,
                           std::optional<uint16_t> next = std::nullopt) const;
  bool WishKeyOrder(const std::vector<const DsExpr*>& keys);
  void WishGroupOrder();
  void WishDistinctOrder();
  bool RowsAlreadyDistinct(const std::vector<const DsExpr*>& keys) const;
  size_t IndexInOrder(const DsDfo* scan, std::span<const OrderItem> items, bool fixed,
                      bool& backward) const;
  void WishIndexOrder();

  // Group keys and aggregates read from the grouping operator (grouping_rewrite.cpp).
  void RewriteGrouped(DsExpr** root);
  void RewriteGroupedSubquery(DsExpr* node);
  bool ReadsBlock(DsDfo* tree);

  // Grouping and aggregates (grouping_plan.cpp).
  bool CountStarShortcut() const;
  DsOperator* PlanGrouping(DsOperator* stream);
  DsOperator* PlanGroupTable(DsOperator* stream);
  std::vector<DsTempKey> GroupOrderKeys() const;
  DsExpr* DistinctArgument(bool& only_distinct) const;
  DsOperator* PlanDistinctAggregate(DsOperator* stream);

  // DISTINCT (distinct_plan.cpp).
  bool KeyedBySelectList(const DsExpr* item);
  DsOperator* PlanDistinct(DsOperator* stream);
  bool GroupKeysSelected() const;
  DsOperator* SortDistinct(DsOperator* stream);
  DsOperator* StreamDistinct(DsOperator* stream);

  // ORDER BY: a sort, or a keyset for a result that stays updatable (order_plan.cpp).
  DsOperator* PlanOrder(DsOperator* stream);
  bool KeysetWanted() const;
  DsVisit KeysetReadsSelected(const DsExpr* n) const;
  DsVisit KeysetReads(const DsExpr* n) const;
  void RedirectToKeyset(DsExpr* root,
                        const std::unordered_map<const DsDfo*, DsTableScanBase*>& reread);
  std::vector<KeysetKept> KeepKeysetRows(const std::vector<DsDfo*>& tables,
                                         std::vector<DsExpr*>& values);
  DsKeysetTable KeysetEntry(DsTempTableOp* temp, DsDfo* item, size_t first_key,
                            const KeysetKept& kept);
  DsOperator* PlanKeysetOrder(DsOperator* stream);

  // UNION (union_plan.cpp).
  DsOperator* PlanUnion(DsDfo* op, std::vector<DsSlot*>& columns);
  DsExprListProgram* UnionBranchValues(const std::vector<DsSlot*>& sources,
                                       const std::vector<const DsExpr*>& source_types);

  DsCompiler& c_;
  DsDfo* block_;
  DsArena& arena_;
  std::vector<Conjunct> conjuncts_;
  std::vector<const DsDfo*> built_;  // row sources built so far, in tree order
  // The index order each scan is wished to keep, and how many kept it.
  std::map<const DsDfo*, DsOrderWish> wishes_;
  size_t wishes_kept_ = 0;
  bool order_kept_ = false;     // every wished scan kept its order
  bool group_wish_ = false;     // the wished order serves GROUP BY
  bool distinct_wish_ = false;  // the wished order serves DISTINCT
  bool distinct_done_ = false;  // the rows are distinct as they are read
  std::vector<DsExpr*> keys_;
  std::vector<DsExpr*> aggregates_;
  std::vector<Ref> key_refs_;
  std::vector<Ref> aggregate_refs_;
};

}  // namespace zm
