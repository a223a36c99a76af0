#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/compile/query_compiler.h"
#include "zmprov/query/planner/access_path.h"
#include "zmprov/query/planner/join_cost.h"
#include "zmprov/query/planner/node_visit.h"
#include "zmprov/query/scan/keyset_cursor.h"
#include "zmprov/query/temp/temp_table.h"

namespace zm {
namespace {

constexpr uint8_t kCountAggregate = 0;
// An aggregate argument that is not stored in the collect table but read as it stands.
constexpr size_t kNoArgumentColumn = std::numeric_limits<size_t>::max();

// COUNT(*) of a table without reading its rows into the plan: a walk of its primary index.
class IndexRowCounter final : public DsTableRowCounter {
 public:
  bool CountRows(uint16_t table, uint32_t& count) override {
    DatabaseObject* db = engine_context.database;
    TableDefinition* t = db != nullptr ? db->Table(table) : nullptr;
    if (t == nullptr) return false;
    RowBuffer row(t->layout);
    TableCursor cursor;
    count = 0;
    if (!cursor.Open(nullptr, table, 0, CursorDirection::kForward, &row)) return false;
    constexpr size_t kKeyOnly = 1;
    while (cursor.Step(CursorDirection::kForward, kKeyOnly)) ++count;
    cursor.Close();
    return !ErrorPending();
  }
};

bool IsAggregateCall(const DsExpr* node) {
  return node->kind == DsExprKind::kBinary &&
         (node->code == DsOp::kCall || node->code == DsOp::kCallDistinct) &&
         node->left != nullptr && node->left->kind == DsExprKind::kFuncAgg;
}

bool IsSubqueryNode(const DsExpr* node) {
  return node->kind == DsExprKind::kSubQ ||
         (node->kind == DsExprKind::kSubQueryRef && node->atomic);
}

}  // namespace

// Plans one query block into its operators.
class DsBlockPlanner {
 public:
  DsBlockPlanner(DsCompiler& c, DsDfo* block) : c_(c), block_(block), arena_(c.arena) {}

  DsRootOp* Plan(bool sub_query) {
    DsOperator* stream = nullptr;
    if (block_->query_expression) {
      std::vector<DsSlot*> columns;
      stream = PlanUnion(block_->input, columns);
      const std::vector<DsExpr*>& items = c_.Info(block_).union_columns;
      for (size_t i = 0; i < items.size(); ++i) items[i]->slot = columns[i];
    } else {
      if (c_.options.optimize_join_order && !c_.statement.force_order) {
        DsPlannerCostModel model(c_);
        DsOptimizeJoinOrder(arena_, &block_->input, model);
      }
      WishIndexOrder();
      WishGroupOrder();
      WishDistinctOrder();
      stream = PlanFrom();
      order_kept_ = !wishes_.empty() && wishes_kept_ == wishes_.size();
      if (order_kept_ && !group_wish_ && !distinct_wish_) block_->order_by = nullptr;
      if (Grouped()) stream = PlanGrouping(stream);
      if (block_->distinct) stream = PlanDistinct(stream);
    }
    if (block_->order_by != nullptr) stream = PlanOrder(stream);
    if (block_->has_row_limit) {
      const uint32_t first = block_->first_row == 0 ? 1 : block_->first_row;
      stream = Make<DsRowLimitOp>(stream, first, block_->row_count);
    }
    DsExprListProgram* select = c_.expr.CompileList(block_->select_list);
    return Make<DsRootOp>(stream, select, sub_query);
  }

 private:
  struct Conjunct {
    DsExpr* expr;
    std::vector<const DsDfo*> sources;
    bool anywhere_only;  // holds a sub-query: evaluated above the whole FROM tree
    bool placed;
  };

  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    return c_.out.plan_.Make<T>(std::forward<Args>(args)...);
  }

  bool Grouped() const {
    return block_->group_by != nullptr || block_->having != nullptr ||
           c_.Info(block_).has_aggregate;
  }

  bool OwnItem(const DsDfo* item) const {
    const auto it = c_.owner_of_item_.find(item);
    return it != c_.owner_of_item_.end() && it->second == block_;
  }

  // ------------------------------------------------------------------------------------------
  // FROM and WHERE.

  void AddConjuncts(DsExpr* predicate) {
    std::vector<DsExpr*> stack{predicate};
    while (!stack.empty()) {
      DsExpr* e = stack.back();
      stack.pop_back();
      if (e == nullptr) continue;
      if (e->kind == DsExprKind::kBinary && e->code == DsOp::kAnd) {
        stack.push_back(e->right);
        stack.push_back(e->left);
        continue;
      }
      Conjunct k{e, {}, false, false};
      DsVisitNodes(e, [&](const DsExpr* n) {
        if (IsSubqueryNode(n)) {
          k.anywhere_only = true;
          return DsVisit::kSkip;
        }
        const DsDfo* source = nullptr;
        if (n->kind == DsExprKind::kColumnRef) source = n->row_source;
        if (n->kind == DsExprKind::kSubQueryRef) source = n->block;
        if (source != nullptr && OwnItem(source) &&
            std::find(k.sources.begin(), k.sources.end(), source) == k.sources.end()) {
          k.sources.push_back(source);
        }
        return DsVisit::kEnter;
      });
      // A conjunct of constants and outer references alone is tested once above everything.
      if (k.sources.empty()) k.anywhere_only = true;
      conjuncts_.push_back(std::move(k));
    }
  }

  // The unplaced conjuncts that read only the given row sources.
  std::vector<Conjunct*> Evaluable(const std::vector<const DsDfo*>& sources) {
    std::vector<Conjunct*> found;
    for (Conjunct& k : conjuncts_) {
      if (k.placed || k.anywhere_only) continue;
      const bool inside = std::all_of(k.sources.begin(), k.sources.end(), [&](const DsDfo* s) {
        return std::find(sources.begin(), sources.end(), s) != sources.end();
      });
      if (inside) found.push_back(&k);
    }
    return found;
  }

  DsPredicateProgram* Predicate(const std::vector<DsExpr*>& parts) {
    auto* p = arena_.New<DsPredicateProgram>();
    p->count = static_cast<uint32_t>(parts.size());
    p->conjuncts = arena_.NewArray<DsExprProgram*>(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) p->conjuncts[i] = c_.expr.Compile(parts[i]);
    return p;
  }

  DsOperator* FilterOver(DsOperator* input, const std::vector<Conjunct*>& parts) {
    if (parts.empty()) return input;
    std::vector<DsExpr*> exprs;
    for (Conjunct* k : parts) {
      k->placed = true;
      exprs.push_back(k->expr);
    }
    return Make<DsFilterOp>(Predicate(exprs), input);
  }

  DsOperator* PlanFrom() {
    DsDfo* input = block_->input;
    DsOperator* stream = Build(input, false, sources_);
    std::vector<Conjunct*> rest;
    for (Conjunct& k : conjuncts_) {
      if (!k.placed) rest.push_back(&k);
    }
    return FilterOver(stream, rest);
  }

  DsOperator* Build(DsDfo* op, bool inner_of_left, std::vector<const DsDfo*>& sources) {
    switch (op->kind) {
      case DsDfoKind::kDummyScan:
        sources.push_back(op);
        built_.push_back(op);
        return Make<DsDummyScanOp>();
      case DsDfoKind::kTableScan: {
        sources.push_back(op);
        // Conjuncts over this table and those read before it: an inner table of a nested
        // loop seeks with the outer row's values.
        std::vector<const DsDfo*> visible = built_;
        visible.push_back(op);
        built_.push_back(op);
        std::vector<Conjunct*> mine;
        if (!inner_of_left) mine = Evaluable(visible);
        std::vector<DsExpr*> exprs;
        exprs.reserve(mine.size());
        for (Conjunct* k : mine) exprs.push_back(k->expr);
        std::vector<bool> used(exprs.size(), false);
        const auto wish = wishes_.find(op);
        const bool wished = wish != wishes_.end();
        bool kept = false;
        DsOperator* scan = DsBuildAccessPath(c_, op, exprs, used, wished ? &wish->second : nullptr,
                                             wished ? &kept : nullptr);
        if (wished && kept) ++wishes_kept_;
        std::vector<Conjunct*> residual;
        for (size_t i = 0; i < mine.size(); ++i) {
          if (used[i]) {
            mine[i]->placed = true;
          } else {
            residual.push_back(mine[i]);
          }
        }
        return FilterOver(scan, residual);
      }
      case DsDfoKind::kFilter: {
        AddConjuncts(op->predicate);
        return Build(op->input, inner_of_left, sources);
      }
      case DsDfoKind::kJoin: {
        AddConjuncts(op->predicate);
        std::vector<const DsDfo*> mine;
        DsOperator* outer = Build(op->input, inner_of_left, mine);
        DsOperator* inner = Build(op->inner, inner_of_left, mine);
        sources.insert(sources.end(), mine.begin(), mine.end());
        std::vector<Conjunct*> here;
        if (!inner_of_left) here = Evaluable(mine);
        std::vector<DsExpr*> exprs;
        for (Conjunct* k : here) {
          k->placed = true;
          exprs.push_back(k->expr);
        }
        return Make<DsJoinOp>(outer, inner, exprs.empty() ? nullptr : Predicate(exprs));
      }
      case DsDfoKind::kLeftJoin: {
        std::vector<const DsDfo*> mine;
        DsOperator* outer = Build(op->input, inner_of_left, mine);
        // The ON conjuncts alone may sink into the inner input; those of WHERE stay above.
        std::vector<Conjunct> where = std::move(conjuncts_);
        conjuncts_.clear();
        AddConjuncts(op->predicate);
        DsOperator* inner = Build(op->inner, inner_of_left, mine);
        std::vector<DsExpr*> rest;
        for (Conjunct& k : conjuncts_) {
          if (!k.placed) rest.push_back(k.expr);
        }
        conjuncts_ = std::move(where);
        sources.insert(sources.end(), mine.begin(), mine.end());
        return Make<DsLeftJoinOp>(outer, inner, rest.empty() ? nullptr : Predicate(rest));
      }
      case DsDfoKind::kSubQueryRoot:
      case DsDfoKind::kRoot: {
        sources.push_back(op);
        built_.push_back(op);
        DsRootOp* root = c_.PlanBlock(op, true);
        std::vector<Conjunct*> mine;
        if (!inner_of_left) mine = Evaluable({op});
        return FilterOver(root, mine);
      }
      default:
        c_.Raise(SqlCode::kInternalError, 0);
    }
  }

  // ORDER BY over the columns of the block's first table alone may come from one of its
  // indexes: the nested loops of the joins keep the first table's order. The key columns from
  // the start must be the ORDER BY columns in order, all in their own direction or all against it.
  DsDfo* FirstTable() const {
    DsDfo* first = block_->input;
    while (first != nullptr &&
           (first->kind == DsDfoKind::kFilter || first->kind == DsDfoKind::kJoin ||
            first->kind == DsDfoKind::kLeftJoin)) {
      first = first->input;
    }
    if (first == nullptr || first->kind != DsDfoKind::kTableScan) return nullptr;
    if (c_.TableOf(first).IsSystem()) return nullptr;
    return first;
  }

  // The block's scans in the order the nested loops read them (outer first), when its FROM
  // tree holds only table scans, inner joins and filters; empty otherwise.
  std::vector<DsDfo*> InnerJoinScans() const {
    std::vector<DsDfo*> scans;
    std::vector<DsDfo*> stack{block_->input};
    while (!stack.empty()) {
      DsDfo* op = stack.back();
      stack.pop_back();
      if (op == nullptr) return {};
      switch (op->kind) {
        case DsDfoKind::kTableScan:
          if (c_.TableOf(op).IsSystem()) return {};
          scans.push_back(op);
          break;
        case DsDfoKind::kFilter:
          stack.push_back(op->input);
          break;
        case DsDfoKind::kJoin:
          stack.push_back(op->inner);
          stack.push_back(op->input);
          break;
        default:
          return {};
      }
    }
    return scans;
  }

  // Whether the columns hold a unique key of the table whose columns are all NOT NULL: then no
  // two rows agree on them.
  bool HoldUniqueKey(const DsDfo* scan, const std::vector<uint16_t>& columns) const {
    const TableDefinition& table = c_.TableOf(scan);
    for (size_t i = 0; i < table.indexes.size(); ++i) {
      const IndexDefinition& index = table.indexes[i];
      if ((i != 0 && !index.IsUnique()) || index.IsForeignKey() || index.key_columns.empty()) {
        continue;
      }
      const bool held =
          std::all_of(index.key_columns.begin(), index.key_columns.end(), [&](uint16_t key) {
            const auto column = static_cast<uint16_t>(key & kKeyColumnMask);
            return std::find(columns.begin(), columns.end(), column) != columns.end() &&
                   column < table.columns.size() && !table.columns[column].Nullable();
          });
      if (held) return true;
    }
    return false;
  }

  // The first index of the scan's table whose leading key columns are exactly `columns`, in any
  // order, followed by `next` when given; the table's index count when there is none.
  size_t IndexStartingWith(const DsDfo* scan, const std::vector<uint16_t>& columns,
                           std::optional<uint16_t> next = std::nullopt) const {
    const TableDefinition& table = c_.TableOf(scan);
    const size_t length = columns.size() + (next.has_value() ? 1 : 0);
    for (size_t i = 0; i < table.indexes.size(); ++i) {
      const std::vector<uint16_t>& keys = table.indexes[i].key_columns;
      if (keys.size() < length) continue;
      bool fits = true;
      for (size_t k = 0; k < columns.size() && fits; ++k) {
        const auto column = static_cast<uint16_t>(keys[k] & kKeyColumnMask);
        fits = std::find(columns.begin(), columns.end(), column) != columns.end();
      }
      if (fits && next.has_value()) fits = (keys[columns.size()] & kKeyColumnMask) == *next;
      if (fits) return i;
    }
    return table.indexes.size();
  }

  // Rows equal on the key columns arrive together when the scans, in nested-loop order, each
  // walk an index that starts with their share of the columns, and every scan before the last
  // one with a share holds a NOT NULL unique key in its share (so that its rows never repeat a
  // share). A share that lies on the block's first table alone may sit over any FROM tree.
  // Records the wishes and answers whether they were found.
  bool WishKeyOrder(const std::vector<const DsExpr*>& keys) {
    constexpr size_t kMaxStreamedKeys = 10;
    std::vector<std::pair<const DsDfo*, uint16_t>> remaining;
    for (const DsExpr* e : keys) {
      if (e->kind != DsExprKind::kColumnRef || e->row_source == nullptr) return false;
      const auto type = static_cast<SqlType>(e->type);
      if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) return false;
      const std::pair<const DsDfo*, uint16_t> key{e->row_source, e->column};
      if (std::find(remaining.begin(), remaining.end(), key) == remaining.end()) {
        remaining.push_back(key);
      }
    }
    if (remaining.empty() || remaining.size() > kMaxStreamedKeys) return false;
    DsDfo* first = FirstTable();
    if (first == nullptr) return false;
    const bool first_only = std::all_of(remaining.begin(), remaining.end(),
                                        [&](const auto& k) { return k.first == first; });
    const std::vector<DsDfo*> scans = first_only ? std::vector<DsDfo*>{first} : InnerJoinScans();
    std::vector<std::pair<const DsDfo*, DsOrderWish>> wishes;
    for (const DsDfo* scan : scans) {
      if (remaining.empty()) break;
      std::vector<uint16_t> share;
      for (auto it = remaining.begin(); it != remaining.end();) {
        if (it->first == scan) {
          share.push_back(it->second);
          it = remaining.erase(it);
        } else {
          ++it;
        }
      }
      if (share.empty()) return false;
      const size_t index = IndexStartingWith(scan, share);
      if (index >= c_.TableOf(scan).indexes.size()) return false;
      if (!remaining.empty() && !HoldUniqueKey(scan, share)) return false;
      wishes.push_back({scan, {index, false}});
    }
    if (!remaining.empty()) return false;
    for (const auto& [scan, wish] : wishes) wishes_[scan] = wish;
    return true;
  }

  // GROUP BY streams when its keys arrive together (WishKeyOrder). The argument of the block's
  // DISTINCT aggregates counts as one key more: on the first table, an index that starts with
  // the group columns and goes on with the argument's column brings each group's equal
  // arguments together too, so that the aggregates pass over repeats without a collect table.
  void WishGroupOrder() {
    if (c_.options.plain_scans || block_->group_by == nullptr) return;
    std::vector<const DsExpr*> keys;
    for (DsExpr* cell = block_->group_by; cell != nullptr; cell = cell->right) {
      keys.push_back(cell->left);
    }
    if (!c_.Info(block_).distinct_aggregate) {
      group_wish_ = WishKeyOrder(keys);
      return;
    }
    DsExpr* noted = c_.Info(block_).distinct_argument;
    const DsExpr* argument = noted != nullptr ? DsThroughExactConversions(noted) : nullptr;
    DsDfo* first = FirstTable();
    if (argument == nullptr || first == nullptr || argument->kind != DsExprKind::kColumnRef ||
        argument->row_source != first) {
      return;
    }
    std::vector<uint16_t> columns;
    for (const DsExpr* e : keys) {
      if (e->kind != DsExprKind::kColumnRef || e->row_source != first) return;
      if (std::find(columns.begin(), columns.end(), e->column) == columns.end()) {
        columns.push_back(e->column);
      }
    }
    const bool among = std::find(columns.begin(), columns.end(), argument->column) != columns.end();
    const size_t index = among ? IndexStartingWith(first, columns)
                               : IndexStartingWith(first, columns, argument->column);
    if (index >= c_.TableOf(first).indexes.size()) return;
    wishes_[first] = {index, false};
    group_wish_ = true;
  }

  // DISTINCT over columns of the block's tables: rows that are already distinct need no work
  // (each table's selected columns hold a NOT NULL unique key), and otherwise the rows arrive
  // with equal ones together (WishKeyOrder), so that each run of them streams out as one row.
  // Every ORDER BY item must then be a select item, as other values would be read from a row
  // past the run.
  void WishDistinctOrder() {
    if (c_.options.plain_scans || !block_->distinct || Grouped()) return;
    std::vector<const DsExpr*> keys;
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      keys.push_back(cell->left);
    }
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      bool listed = false;
      for (DsExpr* item = block_->select_list; item != nullptr && !listed; item = item->right) {
        listed = DsExprEqual(cell->left, item->left);
      }
      if (!listed) return;
    }
    if (RowsAlreadyDistinct(keys)) {
      distinct_done_ = true;
      return;
    }
    distinct_wish_ = WishKeyOrder(keys);
  }

  bool RowsAlreadyDistinct(const std::vector<const DsExpr*>& keys) const {
    const std::vector<DsDfo*> scans = InnerJoinScans();
    if (scans.empty() || scans.size() != c_.Info(block_).from_items.size()) return false;
    for (const DsDfo* scan : scans) {
      std::vector<uint16_t> columns;
      for (const DsExpr* e : keys) {
        if (e->kind != DsExprKind::kColumnRef) return false;
        const auto type = static_cast<SqlType>(e->type);
        if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) return false;
        if (e->row_source == scan) columns.push_back(e->column);
      }
      if (!HoldUniqueKey(scan, columns)) return false;
    }
    return true;
  }

  // An ORDER BY item that an index may deliver: a column of a scan and its direction.
  struct OrderItem {
    const DsDfo* scan;
    uint16_t column;
    bool descending;
  };

  // The first index of the scan's table whose leading key columns are the items' columns in
  // order, each in its own direction (forward) or each against it (backward); the table's index
  // count when there is none. `backward` is kept when `fixed`, else set.
  size_t IndexInOrder(const DsDfo* scan, std::span<const OrderItem> items, bool fixed,
                      bool& backward) const {
    const TableDefinition& table = c_.TableOf(scan);
    for (size_t i = 0; i < table.indexes.size(); ++i) {
      const std::vector<uint16_t>& keys = table.indexes[i].key_columns;
      if (keys.size() < items.size()) continue;
      bool along = true;
      bool against = true;
      for (size_t k = 0; k < items.size(); ++k) {
        const bool key_descending = (keys[k] & kKeyDescendingBit) != 0;
        if ((keys[k] & kKeyColumnMask) != items[k].column) {
          along = against = false;
          break;
        }
        if (key_descending == items[k].descending) {
          against = false;
        } else {
          along = false;
        }
      }
      if (fixed ? (backward ? against : along) : (along || against)) {
        if (!fixed) backward = !along;
        return i;
      }
    }
    return table.indexes.size();
  }

  // ORDER BY from indexes: over the first table's columns alone, whatever the FROM tree; over the
  // columns of several tables joined by inner joins, when the items run through the scans in
  // nested-loop order, each scan's run is the start of one of its indexes (all walked the same
  // way), and each scan's run before the last holds a NOT NULL unique key, so that its rows never
  // tie and the later scans order the rows of each.
  void WishIndexOrder() {
    if (c_.options.plain_scans || Grouped() || block_->distinct || block_->order_by == nullptr) {
      return;
    }
    DsDfo* first = FirstTable();
    if (first == nullptr) return;
    std::vector<OrderItem> items;
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      const DsExpr* e = cell->left;
      if (e->kind != DsExprKind::kColumnRef || e->row_source == nullptr) return;
      items.push_back({e->row_source, e->column, (cell->flags & kExprAscending) == 0});
    }
    const bool first_only = std::all_of(items.begin(), items.end(),
                                        [&](const OrderItem& i) { return i.scan == first; });
    const std::vector<DsDfo*> scans = first_only ? std::vector<DsDfo*>{first} : InnerJoinScans();
    std::vector<std::pair<const DsDfo*, DsOrderWish>> wishes;
    bool backward = false;
    size_t at = 0;
    for (const DsDfo* scan : scans) {
      if (at == items.size()) break;
      size_t end = at;
      while (end < items.size() && items[end].scan == scan) ++end;
      if (end == at) return;
      const std::span<const OrderItem> run(items.data() + at, end - at);
      const size_t index = IndexInOrder(scan, run, !wishes.empty(), backward);
      if (index >= c_.TableOf(scan).indexes.size()) return;
      if (end < items.size()) {
        std::vector<uint16_t> columns;
        for (const OrderItem& i : run) columns.push_back(i.column);
        if (!HoldUniqueKey(scan, columns)) return;
      }
      wishes.push_back({scan, {index, backward}});
      at = end;
    }
    if (at < items.size()) return;
    for (const auto& [scan, wish] : wishes) wishes_[scan] = wish;
  }

  // ------------------------------------------------------------------------------------------
  // Grouping.

  struct Ref {
    DsExpr* node;
    size_t index;
  };

  DsExpr* NewRef(const DsExpr* like) {
    DsExpr* ref = DsMakeNode(arena_, DsExprKind::kRsValue, like->position);
    ref->type = like->type;
    ref->width = like->width;
    return ref;
  }

  // Replaces, in the tree at `root`, every part equal to a group key by a reference to the key
  // and every aggregate of this block by a reference to its entry; a column of the block left
  // outside both is not grouped (-149).
  void RewriteGrouped(DsExpr** root) {
    std::vector<DsExpr**> stack{root};
    while (!stack.empty()) {
      DsExpr** slot = stack.back();
      stack.pop_back();
      DsExpr* node = *slot;
      if (node == nullptr) continue;
      bool replaced = false;
      for (size_t i = 0; i < keys_.size(); ++i) {
        if (DsExprEqual(node, keys_[i])) {
          *slot = NewRef(node);
          key_refs_.push_back({*slot, i});
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
      if (IsAggregateCall(node) && node->left->block == block_) {
        size_t j = 0;
        while (j < aggregates_.size() && !DsExprEqual(aggregates_[j], node)) ++j;
        if (j == aggregates_.size()) aggregates_.push_back(node);
        *slot = NewRef(node);
        aggregate_refs_.push_back({*slot, j});
        continue;
      }
      if (IsSubqueryNode(node)) {
        if (ReadsBlock(node->block)) RewriteGroupedSubquery(node);
        continue;
      }
      if ((node->kind == DsExprKind::kColumnRef && OwnItem(node->row_source)) ||
          (node->kind == DsExprKind::kSubQueryRef && OwnItem(node->block))) {
        c_.Raise(SqlCode::kColumnNotGrouped, node->position);
      }
      DsExpr** children[4];
      const int n = DsExprChildSlots(node, children);
      for (int k = n; k-- > 0;) stack.push_back(children[k]);
    }
  }

  // A sub-query that reads the grouped block sees the group: within its expressions, parts
  // equal to a group key read the key and the block's aggregates read their results. A column
  // of the block left over is not grouped (-149), as it would be read where the last input row
  // left the block's tables. A sub-query already planned for ungrouped rows keeps that plan.
  void RewriteGroupedSubquery(DsExpr* node) {
    if (c_.roots_.count(node->block) != 0) c_.Raise(SqlCode::kColumnNotGrouped, node->position);
    std::vector<DsDfo*> ops{node->block};
    while (!ops.empty()) {
      DsDfo* op = ops.back();
      ops.pop_back();
      if (op == nullptr) continue;
      for (DsExpr** slot : {&op->predicate, &op->select_list, &op->group_by, &op->having,
                            &op->order_by, &op->value_list}) {
        RewriteGrouped(slot);
      }
      ops.push_back(op->input);
      ops.push_back(op->inner);
      for (uint16_t i = 0; op->kind == DsDfoKind::kUnionAll && i < op->branch_count; ++i) {
        ops.push_back(op->branches[i]);
      }
    }
    if (ReadsBlock(node->block)) c_.Raise(SqlCode::kColumnNotGrouped, node->position);
  }

  // Whether any expression of the operator tree (sub-queries inside it included) reads a row
  // source of this block.
  bool ReadsBlock(DsDfo* tree) {
    std::vector<DsDfo*> ops{tree};
    std::vector<DsExpr*> exprs;
    while (!ops.empty()) {
      DsDfo* op = ops.back();
      ops.pop_back();
      if (op == nullptr) continue;
      for (DsExpr* e : {op->predicate, op->select_list, op->group_by, op->having, op->order_by,
                        op->value_list}) {
        exprs.push_back(e);
      }
      ops.push_back(op->input);
      ops.push_back(op->inner);
      for (uint16_t i = 0; op->kind == DsDfoKind::kUnionAll && i < op->branch_count; ++i) {
        ops.push_back(op->branches[i]);
      }
      while (!exprs.empty()) {
        DsExpr* n = exprs.back();
        exprs.pop_back();
        if (n == nullptr) continue;
        if (n->kind == DsExprKind::kColumnRef && OwnItem(n->row_source)) return true;
        // A column of one of the block's derived tables.
        if (n->kind == DsExprKind::kSubQueryRef && OwnItem(n->block)) return true;
        if ((n->kind == DsExprKind::kSubQ || n->kind == DsExprKind::kSubQueryRef) &&
            n->block != nullptr && !OwnItem(n->block)) {
          ops.push_back(n->block);
        }
        exprs.push_back(n->left);
        exprs.push_back(n->right);
        exprs.push_back(n->then_expr);
        exprs.push_back(n->else_expr);
      }
    }
    return false;
  }

  DsExprListProgram* ListOf(const std::vector<DsExpr*>& items) {
    auto* list = arena_.New<DsExprListProgram>();
    list->count = static_cast<uint32_t>(items.size());
    list->items = arena_.NewArray<DsExprProgram*>(items.size());
    for (size_t i = 0; i < items.size(); ++i) list->items[i] = c_.expr.Compile(items[i]);
    return list;
  }

  DsTempTableOp* TempTable(DsOperator* input, const std::vector<DsExpr*>& values,
                           const std::vector<DsTempKey>& keys, bool unique, DsMaterialize routine) {
    std::vector<DsTempColumn> columns;
    for (const DsExpr* v : values) {
      DsTempColumn col;
      col.type = static_cast<SqlType>(v->type);
      col.width = v->width;
      columns.push_back(col);
    }
    const uint16_t id = DsCreateTempTable(c_.db, columns, keys, unique);
    if (id == kNoTableId) c_.Raise(static_cast<SqlCode>(PendingErrorCode()), 0);
    c_.materialized_ = true;
    return Make<DsTempTableOp>(arena_, id, routine, input, ListOf(values));
  }

  bool CountStarShortcut() const {
    if (c_.statement.kind != SqlStatementKind::kQuery) return false;
    if (block_->group_by != nullptr || block_->having != nullptr) return false;
    if (aggregates_.size() != 1 || DsListLength(block_->select_list) != 1) return false;
    const DsExpr* agg = aggregates_[0];
    if (agg->left->aggregate_kind != kCountAggregate || agg->code != DsOp::kCall) return false;
    if ((agg->flags & kExprStar) == 0 && agg->right != nullptr) return false;
    if (block_->select_list->left->kind != DsExprKind::kRsValue) return false;
    const DsDfo* input = block_->input;
    if (input == nullptr || input->kind != DsDfoKind::kTableScan) return false;
    return !c_.TableOf(input).IsSystem();
  }

  DsOperator* PlanGrouping(DsOperator* stream) {
    for (DsExpr* cell = block_->group_by; cell != nullptr; cell = cell->right) {
      keys_.push_back(cell->left);
    }
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      RewriteGrouped(&cell->left);
    }
    RewriteGrouped(&block_->having);
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      RewriteGrouped(&cell->left);
    }
    const bool streams = !keys_.empty() && group_wish_ && order_kept_;
    if (c_.Info(block_).distinct_aggregate && !streams) {
      stream = PlanDistinctAggregate(stream);
    } else if (streams) {
      // The input arrives in group order: one pass, no table.
      DsExprListProgram* list = ListOf(aggregates_);
      auto* group = Make<DsGroupByOp>(arena_, stream, list, ListOf(keys_), nullptr);
      for (const Ref& r : key_refs_) r.node->slot = group->SavedKey(r.index);
      for (const Ref& r : aggregate_refs_) r.node->slot = list->items[r.index]->result;
      stream = group;
      c_.materialized_ = true;
    } else if (!keys_.empty()) {
      std::vector<DsExpr*> values = keys_;
      std::vector<DsTempKey> temp_keys = GroupOrderKeys();
      if (!temp_keys.empty()) {
        // The groups come out in ORDER BY order: no sort after them.
        block_->order_by = nullptr;
      }
      for (size_t i = 0; i < keys_.size(); ++i) {
        const bool keyed = std::any_of(temp_keys.begin(), temp_keys.end(),
                                       [&](const DsTempKey& k) { return k.column == i; });
        if (!keyed) temp_keys.push_back({static_cast<uint16_t>(i), false});
      }
      values.insert(values.end(), aggregates_.begin(), aggregates_.end());
      DsTempTableOp* temp = TempTable(stream, values, temp_keys, true, DsMaterialize::kGroupUpdate);
      for (const Ref& r : key_refs_) r.node->slot = temp->Column(r.index);
      for (const Ref& r : aggregate_refs_) r.node->slot = temp->Column(keys_.size() + r.index);
      stream = temp;
    } else if (CountStarShortcut()) {
      DsSlot* count = DsNewSlot(arena_, SqlType::kInteger, DefaultTypeWidth(SqlType::kInteger));
      for (const Ref& r : aggregate_refs_) r.node->slot = count;
      if (!c_.out.counter_) c_.out.counter_ = std::make_unique<IndexRowCounter>();
      stream = Make<DsCountStarOp>(c_.TableIdOf(block_->input), count, c_.out.counter_.get());
      c_.materialized_ = true;
    } else {
      DsExprListProgram* list = ListOf(aggregates_);
      for (const Ref& r : aggregate_refs_) r.node->slot = list->items[r.index]->result;
      stream = Make<DsGroupSingleOp>(stream, list, nullptr);
      c_.materialized_ = true;
    }
    if (block_->having != nullptr) {
      stream = Make<DsFilterOp>(c_.expr.CompilePredicate(block_->having), stream);
    }
    return stream;
  }

  // When every ORDER BY item is a group key (and no DISTINCT reorders the groups), the group
  // table keyed by those items first, in their directions, delivers the groups sorted. Empty
  // when that does not apply.
  std::vector<DsTempKey> GroupOrderKeys() const {
    std::vector<DsTempKey> keys;
    if (block_->order_by == nullptr || block_->distinct) return keys;
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      const auto ref = std::find_if(key_refs_.begin(), key_refs_.end(),
                                    [&](const Ref& r) { return r.node == cell->left; });
      if (ref == key_refs_.end()) return {};
      const auto column = static_cast<uint16_t>(ref->index);
      const bool descending = (cell->flags & kExprAscending) == 0;
      const auto same = std::find_if(keys.begin(), keys.end(),
                                     [&](const DsTempKey& k) { return k.column == column; });
      if (same == keys.end()) {
        keys.push_back({column, descending});
      } else if (same->descending != descending) {
        return {};
      }
    }
    return keys;
  }

  // A block whose aggregates take DISTINCT: the rows are collected first, in (group keys,
  // argument) order, and the aggregates run over them as a stream. All DISTINCT aggregates of
  // the block must be over one argument. When they are the only aggregates, each distinct pair is
  // kept once; otherwise every row is kept, with the other aggregates' arguments beside it, and a
  // DISTINCT aggregate passes over a value equal to the one before it in its group.
  DsOperator* PlanDistinctAggregate(DsOperator* stream) {
    DsExpr* argument = nullptr;
    bool only_distinct = true;
    for (DsExpr* agg : aggregates_) {
      if (agg->code != DsOp::kCallDistinct) {
        only_distinct = false;
        continue;
      }
      // The rows are made distinct by the value below the conversions that keep values apart;
      // each aggregate converts it as it must.
      DsExpr* first = agg->right != nullptr ? DsThroughExactConversions(agg->right->left) : nullptr;
      if (first == nullptr) c_.Raise(SqlCode::kSecondDistinctAggregate, agg->position);
      if (argument == nullptr) {
        argument = first;
      } else if (!DsExprEqual(argument, first)) {
        c_.Raise(SqlCode::kSecondDistinctAggregate, agg->position);
      }
    }
    std::vector<DsExpr*> values = keys_;
    values.push_back(argument);
    std::vector<DsTempKey> sort_keys;
    for (size_t i = 0; i < values.size(); ++i) {
      sort_keys.push_back({static_cast<uint16_t>(i), false});
    }
    // Where each aggregate's arguments are stored: the DISTINCT argument in its key column, any
    // other argument in a column of its own.
    std::vector<std::vector<size_t>> argument_columns(aggregates_.size());
    for (size_t a = 0; a < aggregates_.size(); ++a) {
      DsExpr* agg = aggregates_[a];
      bool first = true;
      for (DsExpr* cell = agg->right; cell != nullptr; cell = cell->right, first = false) {
        if (agg->code == DsOp::kCallDistinct && first) {
          argument_columns[a].push_back(keys_.size());
          continue;
        }
        if (only_distinct) {
          argument_columns[a].push_back(kNoArgumentColumn);
          continue;
        }
        argument_columns[a].push_back(values.size());
        values.push_back(cell->left);
      }
    }
    DsTempTableOp* collect =
        TempTable(stream, values, sort_keys, only_distinct,
                  only_distinct ? DsMaterialize::kInsertDistinct : DsMaterialize::kInsertAll);
    std::vector<DsExpr*> aggregates;
    for (size_t a = 0; a < aggregates_.size(); ++a) {
      DsExpr* copy = DsCopyExpr(arena_, aggregates_[a]);
      size_t n = 0;
      for (DsExpr* cell = copy->right; cell != nullptr; cell = cell->right, ++n) {
        const size_t column = argument_columns[a][n];
        if (column == kNoArgumentColumn) continue;
        DsExpr* read = NewRef(values[column]);
        read->slot = collect->Column(column);
        DsExpr** at = &cell->left;
        if (copy->code == DsOp::kCallDistinct && n == 0) {
          while (*at != DsThroughExactConversions(*at)) at = &(*at)->left;
        }
        *at = read;
      }
      aggregates.push_back(copy);
    }
    DsExprListProgram* list = ListOf(aggregates);
    if (keys_.empty()) {
      for (const Ref& r : aggregate_refs_) r.node->slot = list->items[r.index]->result;
      return Make<DsGroupSingleOp>(collect, list, nullptr);
    }
    std::vector<DsExpr*> key_reads;
    for (size_t i = 0; i < keys_.size(); ++i) {
      DsExpr* k = NewRef(keys_[i]);
      k->slot = collect->Column(i);
      key_reads.push_back(k);
    }
    auto* group = Make<DsGroupByOp>(arena_, collect, list, ListOf(key_reads), nullptr);
    for (const Ref& r : key_refs_) r.node->slot = group->SavedKey(r.index);
    for (const Ref& r : aggregate_refs_) r.node->slot = list->items[r.index]->result;
    return group;
  }

  // ------------------------------------------------------------------------------------------
  // DISTINCT, ORDER BY, UNION.

  // Puts references to the temporary table's columns (from `first` on) in place of the list's
  // expressions.
  void ReadFrom(DsExpr* list, DsTempTableOp* temp, size_t first) {
    size_t i = first;
    for (DsExpr* cell = list; cell != nullptr; cell = cell->right, ++i) {
      DsExpr* ref = NewRef(cell->left);
      ref->slot = temp->Column(i);
      cell->left = ref;
    }
  }

  bool KeyedBySelectList(const DsExpr* item) {
    if (item->kind != DsExprKind::kColumnRef || item->row_source == nullptr) return false;
    const DsDfo* scan = item->row_source;
    if (scan->kind != DsDfoKind::kTableScan) return false;
    const TableDefinition& table = c_.TableOf(scan);
    if (table.indexes.empty() || table.indexes[0].key_columns.empty()) return false;
    for (const uint16_t key : table.indexes[0].key_columns) {
      const auto column = static_cast<uint16_t>(key & kKeyColumnMask);
      bool listed = false;
      for (DsExpr* cell = block_->select_list; cell != nullptr && !listed; cell = cell->right) {
        const DsExpr* e = cell->left;
        listed = e->kind == DsExprKind::kColumnRef && e->row_source == scan && e->column == column;
      }
      if (!listed) return false;
    }
    return true;
  }

  DsOperator* PlanDistinct(DsOperator* stream) {
    if (distinct_done_) {
      // Nothing stands between the rows and the table, but the result is still no table's rows
      // one for one in the eyes of a positioned change.
      c_.materialized_ = true;
      return stream;
    }
    if (distinct_wish_ && order_kept_) return StreamDistinct(stream);
    if (Grouped() && GroupKeysSelected()) return stream;
    if (DsOperator* sorted = SortDistinct(stream)) return sorted;
    std::vector<DsExpr*> values;
    std::vector<DsTempKey> keys;
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      const auto type = static_cast<SqlType>(cell->left->type);
      // Long values never compare: such an item is allowed only beside its table's whole
      // primary key, which keeps apart the rows it could merge, and is left out of the key.
      if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) {
        if (!KeyedBySelectList(cell->left)) {
          c_.Raise(SqlCode::kLongTypeNotAllowed, cell->left->position);
        }
      } else {
        keys.push_back({static_cast<uint16_t>(values.size()), false});
      }
      values.push_back(cell->left);
    }
    const size_t select_count = values.size();
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      values.push_back(cell->left);
    }
    DsTempTableOp* temp = TempTable(stream, values, keys, true, DsMaterialize::kInsertDistinct);
    ReadFrom(block_->select_list, temp, 0);
    ReadFrom(block_->order_by, temp, select_count);
    return temp;
  }

  // Groups whose every key is a select item are distinct rows already (so is the one row of
  // aggregates without GROUP BY).
  bool GroupKeysSelected() const {
    for (size_t i = 0; i < keys_.size(); ++i) {
      bool selected = false;
      for (const Ref& r : key_refs_) {
        if (r.index != i) continue;
        for (DsExpr* cell = block_->select_list; cell != nullptr && !selected; cell = cell->right) {
          selected = cell->left == r.node;
        }
      }
      if (!selected) return false;
    }
    return true;
  }

  // DISTINCT ordered by select items only: one sort table keyed by the ORDER BY items and then
  // every select item keeps one row of each kind, in order. Null when that does not apply.
  DsOperator* SortDistinct(DsOperator* stream) {
    if (block_->order_by == nullptr) return nullptr;
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      const auto type = static_cast<SqlType>(cell->left->type);
      if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) return nullptr;
    }
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      bool listed = false;
      for (DsExpr* item = block_->select_list; item != nullptr && !listed; item = item->right) {
        listed = DsExprEqual(cell->left, item->left);
      }
      if (!listed) return nullptr;
    }
    std::vector<DsExpr*> values;
    std::vector<DsTempKey> keys;
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      keys.push_back({static_cast<uint16_t>(values.size()), (cell->flags & kExprAscending) == 0});
      values.push_back(cell->left);
    }
    const size_t order_count = values.size();
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      keys.push_back({static_cast<uint16_t>(values.size()), false});
      values.push_back(cell->left);
    }
    DsTempTableOp* temp = TempTable(stream, values, keys, true, DsMaterialize::kInsertDistinct);
    ReadFrom(block_->select_list, temp, order_count);
    block_->order_by = nullptr;
    return temp;
  }

  // The input arrives in the order of an index that starts with the select columns: a group
  // of the select items without aggregates delivers each run of equal rows once.
  DsOperator* StreamDistinct(DsOperator* stream) {
    std::vector<DsExpr*> keys;
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      keys.push_back(cell->left);
    }
    auto* group = Make<DsGroupByOp>(arena_, stream, ListOf({}), ListOf(keys), nullptr);
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      size_t j = 0;
      while (j < keys.size() && !DsExprEqual(cell->left, keys[j])) ++j;
      if (j == keys.size()) c_.Raise(SqlCode::kInternalError, cell->left->position);
      DsExpr* ref = NewRef(cell->left);
      ref->slot = group->SavedKey(j);
      cell->left = ref;
    }
    size_t i = 0;
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right, ++i) {
      DsExpr* ref = NewRef(cell->left);
      ref->slot = group->SavedKey(i);
      cell->left = ref;
    }
    c_.materialized_ = true;
    return group;
  }

  // Whether a keyset can read a node of the select list again (KeysetReads). A sub-query there
  // reads the rows the keyset reads again, unless another clause already planned it over the
  // rows as they were read first: only its operand is the block's.
  DsVisit KeysetReadsSelected(const DsExpr* n) const {
    if (IsSubqueryNode(n) && n->block != nullptr && c_.roots_.count(n->block) == 0) {
      const bool operand =
          DsVisitNodes(n->left, [this](const DsExpr* m) { return KeysetReadsSelected(m); });
      return operand ? DsVisit::kSkip : DsVisit::kStop;
    }
    return KeysetReads(n);
  }

  // Whether a keyset can read the node again from the block's own tables.
  DsVisit KeysetReads(const DsExpr* n) const {
    if (n->kind == DsExprKind::kSubQ || n->kind == DsExprKind::kSubQueryRef ||
        n->kind == DsExprKind::kTempRef || n->kind == DsExprKind::kRsValue) {
      return DsVisit::kStop;
    }
    if (n->kind == DsExprKind::kColumnRef && !OwnItem(n->row_source)) return DsVisit::kStop;
    return DsVisit::kEnter;
  }

  // A result that must stay updatable through a sort: the sort keeps only the ORDER BY values
  // and each table's primary key, and a keyset cursor reads the tables' rows again by those
  // keys, so the select list (and positioned changes) work on the current rows.
  bool KeysetWanted() const {
    if (!c_.updatable_ || !block_->top_block || block_->query_expression) return false;
    for (const DsDfo* item : c_.Info(block_).from_items) {
      if (item->kind != DsDfoKind::kTableScan) return false;
      if (c_.TableOf(item).indexes.empty()) return false;
    }
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      const bool reread =
          DsVisitNodes(cell->left, [this](const DsExpr* n) { return KeysetReadsSelected(n); });
      if (!reread) return false;
    }
    // The sort's own values are read before the keyset: they must not share a sub-query.
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      const bool plain = DsVisitNodes(cell->left, [](const DsExpr* n) {
        const bool sub = n->kind == DsExprKind::kSubQ || n->kind == DsExprKind::kSubQueryRef;
        return sub ? DsVisit::kStop : DsVisit::kEnter;
      });
      if (!plain) return false;
    }
    return !c_.Info(block_).from_items.empty();
  }

  // Calls visit for each column reference of the tree's expressions, sub-queries inside included.
  template <typename Visit>
  void ForEachColumnRef(DsExpr* root, Visit visit) {
    std::vector<DsExpr*> walk{root};
    std::vector<DsDfo*> ops;
    while (!walk.empty() || !ops.empty()) {
      if (walk.empty()) {
        DsDfo* op = ops.back();
        ops.pop_back();
        if (op == nullptr) continue;
        for (DsExpr* e : {op->predicate, op->select_list, op->group_by, op->having, op->order_by,
                          op->value_list}) {
          walk.push_back(e);
        }
        ops.push_back(op->input);
        ops.push_back(op->inner);
        for (uint16_t i = 0; op->kind == DsDfoKind::kUnionAll && i < op->branch_count; ++i) {
          ops.push_back(op->branches[i]);
        }
        continue;
      }
      DsExpr* n = walk.back();
      walk.pop_back();
      if (n == nullptr) continue;
      if (n->kind == DsExprKind::kColumnRef) {
        visit(n);
        continue;
      }
      if (IsSubqueryNode(n) && n->block != nullptr) ops.push_back(n->block);
      walk.push_back(n->left);
      walk.push_back(n->right);
      walk.push_back(n->then_expr);
      walk.push_back(n->else_expr);
    }
  }

  // Points the column references of the tree's expressions (sub-queries inside included) that
  // read a replaced row source at the keyset's scan of that table.
  void RedirectToKeyset(DsExpr* root,
                        const std::unordered_map<const DsDfo*, DsTableScanBase*>& reread) {
    ForEachColumnRef(root, [&reread](DsExpr* n) {
      const auto it = reread.find(n->row_source);
      if (it != reread.end()) n->slot = it->second->Column(n->column);
    });
  }

  // What the sort of a keyset keeps of one base table besides its key, so that its row need not
  // be read again while the table is unchanged: the id of the row, and the value of each column
  // the select list reads (the value's place in the sort's values).
  struct KeysetKept {
    bool used = false;
    std::vector<std::pair<uint16_t, size_t>> columns;
    size_t row_id_column = 0;
  };

  // Chooses what the sort keeps of each base table and adds the values it needs.
  std::vector<KeysetKept> KeepKeysetRows(const std::vector<DsDfo*>& tables,
                                         std::vector<DsExpr*>& values) {
    std::vector<KeysetKept> kept(tables.size());
    std::unordered_map<const DsDfo*, size_t> place;
    for (size_t i = 0; i < tables.size(); ++i) place[tables[i]] = i;
    std::vector<std::vector<uint16_t>> read(tables.size());
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      ForEachColumnRef(cell->left, [&](DsExpr* n) {
        const auto it = place.find(n->row_source);
        if (it == place.end()) return;
        std::vector<uint16_t>& columns = read[it->second];
        if (std::find(columns.begin(), columns.end(), n->column) == columns.end()) {
          columns.push_back(n->column);
        }
      });
    }
    for (size_t i = 0; i < tables.size(); ++i) {
      const TableDefinition& table = c_.TableOf(tables[i]);
      // Long values stay in their rows; a system table's rows are made when read.
      if (!IsUserTableId(c_.TableIdOf(tables[i])) || table.layout.HasLongColumns()) continue;
      if (c_.scans_.count(tables[i]) == 0) continue;
      // A keyset scan re-reads the columns it was not given before an update, which takes
      // a table of more than one column.
      if (table.columns.size() == 1) read[i] = {0};
      kept[i].used = true;
      for (const uint16_t column : read[i]) {
        uint8_t type = 0;
        uint16_t width = 0;
        DsColumnTypeOf(table, column, type, width);
        const auto same = std::find_if(values.begin(), values.end(), [&](const DsExpr* v) {
          return v->kind == DsExprKind::kColumnRef && v->row_source == tables[i] &&
                 v->column == column && v->type == type && v->width == width;
        });
        size_t at = static_cast<size_t>(same - values.begin());
        if (same == values.end()) {
          DsExpr* ref = DsMakeNode(arena_, DsExprKind::kColumnRef, 0);
          ref->row_source = tables[i];
          ref->column = column;
          ref->type = type;
          ref->width = width;
          at = values.size();
          values.push_back(ref);
        }
        kept[i].columns.emplace_back(column, at);
      }
    }
    size_t next = values.size();
    for (KeysetKept& k : kept) {
      if (k.used) k.row_id_column = next++;
    }
    return kept;
  }

  DsOperator* PlanKeysetOrder(DsOperator* stream) {
    std::vector<DsExpr*> values;
    std::vector<DsTempKey> keys;
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      keys.push_back({static_cast<uint16_t>(values.size()), (cell->flags & kExprAscending) == 0});
      values.push_back(cell->left);
    }
    const std::vector<DsDfo*>& tables = c_.Info(block_).from_items;
    std::vector<size_t> first_key;
    for (DsDfo* t : tables) {
      first_key.push_back(values.size());
      const TableDefinition& table = c_.TableOf(t);
      for (const uint16_t key : table.indexes[0].key_columns) {
        DsExpr* ref = DsMakeNode(arena_, DsExprKind::kColumnRef, 0);
        ref->row_source = t;
        ref->column = static_cast<uint16_t>(key & kKeyColumnMask);
        DsColumnTypeOf(table, ref->column, ref->type, ref->width);
        values.push_back(ref);
      }
    }
    const size_t plain_values = values.size();
    std::vector<KeysetKept> kept = KeepKeysetRows(tables, values);
    auto columns_of = [&values, &kept] {
      std::vector<DsTempColumn> columns;
      columns.reserve(values.size() + kept.size());
      for (const DsExpr* v : values) columns.push_back({static_cast<SqlType>(v->type), v->width});
      for (const KeysetKept& k : kept) {
        if (k.used) columns.push_back({SqlType::kUnsignedInt, sizeof(uint32_t)});
      }
      return columns;
    };
    uint16_t id = DsCreateTempTable(c_.db, columns_of(), keys, false);
    // What the sort keeps must not make its rows too large where the keys alone fit.
    if (id == kNoTableId && values.size() + kept.size() > plain_values &&
        PendingErrorCode() == SqlCode::kRowTooLarge) {
      DiscardPendingError();
      values.resize(plain_values);
      kept.assign(tables.size(), KeysetKept{});
      id = DsCreateTempTable(c_.db, columns_of(), keys, false);
    }
    if (id == kNoTableId) c_.Raise(static_cast<SqlCode>(PendingErrorCode()), 0);
    auto* temp = Make<DsTempTableOp>(arena_, id, DsMaterialize::kInsertAll, stream, ListOf(values));
    std::vector<DsKeysetTable> keyset;
    std::unordered_map<const DsDfo*, DsTableScanBase*> reread;
    for (size_t i = 0; i < tables.size(); ++i) {
      const TableDefinition& table = c_.TableOf(tables[i]);
      auto* scan = Make<DsTableScanOp>(arena_, c_.TableIdOf(tables[i]), uint8_t{0});
      scan->SetScanFlags(static_cast<uint8_t>(scan->ScanFlags() | kScanOrderRequired));
      if (tables[i]->alias != nullptr) {
        scan->SetCorrelationName(std::string(tables[i]->alias->text, tables[i]->alias->length));
      }
      DsKeysetTable entry;
      entry.scan = scan;
      for (size_t k = 0; k < table.indexes[0].key_columns.size(); ++k) {
        entry.key.push_back(temp->Column(first_key[i] + k));
      }
      if (kept[i].used) {
        const auto row_id = static_cast<uint16_t>(kept[i].row_id_column);
        temp->KeepRowId(row_id, c_.scans_.at(tables[i]));
        entry.row_id = temp->Column(row_id);
        for (const auto& [column, at] : kept[i].columns) {
          entry.kept.push_back({column, temp->Column(at)});
        }
        // Rows given by their kept columns are read in full before an update.
        scan->SetColumnsToRead(1);
      }
      keyset.push_back(std::move(entry));
      reread[tables[i]] = scan;
    }
    // The select list reads the rows the keyset reads again.
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      RedirectToKeyset(cell->left, reread);
    }
    return Make<DsKeysetCursorOp>(temp, std::move(keyset));
  }

  DsOperator* PlanOrder(DsOperator* stream) {
    if (KeysetWanted()) return PlanKeysetOrder(stream);
    std::vector<DsExpr*> values;
    std::vector<DsTempKey> keys;
    for (DsExpr* cell = block_->order_by; cell != nullptr; cell = cell->right) {
      const bool descending = (cell->flags & kExprAscending) == 0;
      keys.push_back({static_cast<uint16_t>(values.size()), descending});
      values.push_back(cell->left);
    }
    const size_t key_count = values.size();
    for (DsExpr* cell = block_->select_list; cell != nullptr; cell = cell->right) {
      values.push_back(cell->left);
    }
    DsTempTableOp* temp = TempTable(stream, values, keys, false, DsMaterialize::kInsertAll);
    ReadFrom(block_->select_list, temp, key_count);
    return temp;
  }

  DsOperator* PlanUnion(DsDfo* op, std::vector<DsSlot*>& columns) {
    const std::vector<DsExpr*>& types = c_.Info(block_).union_columns;
    std::vector<DsOperator*> branches;
    std::vector<const DsExprListProgram*> values;
    for (uint16_t b = 0; b < op->branch_count; ++b) {
      DsDfo* branch = op->branches[b];
      std::vector<DsSlot*> sources;
      std::vector<const DsExpr*> source_types;
      if (branch->kind == DsDfoKind::kUnionAll) {
        branches.push_back(PlanUnion(branch, sources));
        for (const DsExpr* t : types) source_types.push_back(t);
      } else {
        DsRootOp* root = c_.PlanBlock(branch, true);
        branches.push_back(root);
        for (uint32_t i = 0; i < root->SelectList()->count; ++i) {
          sources.push_back(root->SelectList()->items[i]->result);
          source_types.push_back(root->SelectList()->items[i]->root);
        }
      }
      std::vector<DsExpr*> converted;
      for (size_t i = 0; i < types.size(); ++i) {
        DsExpr* read = NewRef(source_types[i]);
        read->slot = sources[i];
        if (read->type != types[i]->type || read->width != types[i]->width) {
          DsExpr* cast =
              DsMakeCastNode(arena_, read, types[i]->type, types[i]->width, types[i]->position);
          DsBindExpr(c_.bind, &cast);
          read = cast;
        }
        converted.push_back(read);
      }
      values.push_back(ListOf(converted));
    }
    std::vector<DsSlot*> slots;
    slots.reserve(types.size());
    for (const DsExpr* t : types) {
      slots.push_back(DsNewSlot(arena_, static_cast<SqlType>(t->type), t->width));
    }
    c_.materialized_ = true;
    DsOperator* result = Make<DsUnionAllOp>(std::move(branches), std::move(values), slots);
    if (!op->union_distinct) {
      columns = slots;
      return result;
    }
    std::vector<DsExpr*> reads;
    std::vector<DsTempKey> keys;
    for (size_t i = 0; i < types.size(); ++i) {
      DsExpr* read = NewRef(types[i]);
      read->slot = slots[i];
      reads.push_back(read);
      keys.push_back({static_cast<uint16_t>(i), false});
    }
    DsTempTableOp* temp = TempTable(result, reads, keys, true, DsMaterialize::kInsertDistinct);
    columns.clear();
    for (size_t i = 0; i < types.size(); ++i) columns.push_back(temp->Column(i));
    return temp;
  }

  DsCompiler& c_;
  DsDfo* block_;
  DsArena& arena_;
  std::vector<Conjunct> conjuncts_;
  std::vector<const DsDfo*> sources_;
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

// ---------------------------------------------------------------------------------------------

DsRootOp* DsCompiler::PlanBlock(DsDfo* block, bool sub_query) {
  const auto it = roots_.find(block);
  if (it != roots_.end()) return it->second;
  DsBlockPlanner planner(*this, block);
  DsRootOp* root = planner.Plan(sub_query);
  roots_[block] = root;
  return root;
}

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
      const bool updatable = !statement.for_read_only && (required || wanted);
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
