/*
 * Plans a block's FROM tree into operators and tests the AND-conjuncts of its predicates low in
 * that tree, where the row sources they read are at hand. Build walks down, feeding conjuncts_
 * from filters and joins; scans and joins then take what Evaluable offers them. built_ grows in
 * planning order, so a later scan can use values of the earlier ones. The placed flag keeps a
 * conjunct from being handed out twice, and PlanFrom puts what is left in a filter on top.
 */
#include <algorithm>
#include <utility>

#include "zmprov/query/planner/block_planner.h"

namespace zm {

void DsBlockPlanner::AddConjuncts(DsExpr* predicate) {
  std::vector<DsExpr*> stack{predicate};
  while (!stack.empty()) {
    DsExpr* e = stack.back();
    stack.pop_back();
    if (e == nullptr) continue;
    if (e->kind == DsExprKind::kBinary && e->code == DsOp::kAnd) {
      // The right side is pushed first so that the left is popped first: (a AND b) AND c comes out
      // as a, b, c, in written order.
      stack.push_back(e->right);
      stack.push_back(e->left);
      continue;
    }
    Conjunct k{e, {}, false, false};
    DsVisitNodes(e, [&](const DsExpr* n) {
      if (IsSubqueryNode(n)) {
        k.anywhere_only = true;
        // Sources inside the sub-query are not collected. Evaluable passes over such a conjunct,
        // so it ends up in PlanFrom's top filter or, from an ON condition, in the left join's own
        // predicate.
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
std::vector<DsBlockPlanner::Conjunct*> DsBlockPlanner::Evaluable(
    const std::vector<const DsDfo*>& sources) {
  // The pointers lead into conjuncts_ itself and hold only until the next AddConjuncts, which may
  // reallocate the vector.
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

DsOperator* DsBlockPlanner::FilterOver(DsOperator* input, const std::vector<Conjunct*>& parts) {
  if (parts.empty()) return input;
  std::vector<DsExpr*> exprs;
  for (Conjunct* k : parts) {
    k->placed = true;
    exprs.push_back(k->expr);
  }
  return Make<DsFilterOp>(Predicate(exprs), input);
}

DsOperator* DsBlockPlanner::PlanFrom() {
  std::vector<const DsDfo*> sources;
  DsOperator* stream = Build(block_->input, sources);
  std::vector<Conjunct*> rest;
  // This sweep does not look at anywhere_only, so the conjuncts that Evaluable holds back are
  // tested here.
  for (Conjunct& k : conjuncts_) {
    if (!k.placed) rest.push_back(&k);
  }
  return FilterOver(stream, rest);
}

DsOperator* DsBlockPlanner::Build(DsDfo* op, std::vector<const DsDfo*>& sources) {
  switch (op->kind) {
    case DsDfoKind::kDummyScan:
      sources.push_back(op);
      built_.push_back(op);
      return Make<DsDummyScanOp>();
    case DsDfoKind::kTableScan:
      sources.push_back(op);
      return BuildScan(op);
    case DsDfoKind::kFilter:
      // A filter gets no operator of its own. Its conjuncts must be in the pool before the input
      // is built, or the scans below could not take them.
      AddConjuncts(op->predicate);
      return Build(op->input, sources);
    case DsDfoKind::kJoin:
      return BuildJoin(op, sources);
    case DsDfoKind::kLeftJoin:
      return BuildLeftJoin(op, sources);
    case DsDfoKind::kSubQueryRoot:
    case DsDfoKind::kRoot: {
      sources.push_back(op);
      built_.push_back(op);
      DsRootOp* root = c_.PlanBlock(op, true);
      // Only conjuncts that read this block alone are tested here; one that also reads another
      // source waits for a join or for PlanFrom.
      return FilterOver(root, Evaluable({op}));
    }
    default:
      c_.Raise(SqlCode::kInternalError, 0);
  }
}

// The scan takes the conjuncts over its table and those read before it: an inner table of a
// nested loop seeks with the outer row's values. What its access path does not test stays in a
// filter over it.
DsOperator* DsBlockPlanner::BuildScan(DsDfo* op) {
  std::vector<const DsDfo*> visible = built_;
  visible.push_back(op);
  built_.push_back(op);
  const std::vector<Conjunct*> mine = Evaluable(visible);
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

DsOperator* DsBlockPlanner::BuildJoin(DsDfo* op, std::vector<const DsDfo*>& sources) {
  AddConjuncts(op->predicate);
  std::vector<const DsDfo*> mine;
  DsOperator* outer = Build(op->input, mine);
  // The outer input is built first. For a JOIN b ON a.id = b.id, a's scan sees only a and must
  // leave the conjunct, while b's scan sees both and may seek with a.id.
  DsOperator* inner = Build(op->inner, mine);
  sources.insert(sources.end(), mine.begin(), mine.end());
  std::vector<DsExpr*> exprs;
  for (Conjunct* k : Evaluable(mine)) {
    k->placed = true;
    exprs.push_back(k->expr);
  }
  return Make<DsJoinOp>(outer, inner, Predicate(exprs));
}

// The ON conjuncts alone may sink into the inner input; those of WHERE stay above, as a row of
// NULLs stands for an outer row without a match.
DsOperator* DsBlockPlanner::BuildLeftJoin(DsDfo* op, std::vector<const DsDfo*>& sources) {
  std::vector<const DsDfo*> mine;
  DsOperator* outer = Build(op->input, mine);
  // The conjuncts gathered so far are set aside after the outer input had its chance at them. If
  // b.x = 1 from WHERE sank into b's scan, an outer row without such a b would come out with NULLs
  // instead of being dropped.
  std::vector<Conjunct> where = std::move(conjuncts_);
  conjuncts_.clear();
  AddConjuncts(op->predicate);
  DsOperator* inner = Build(op->inner, mine);
  std::vector<DsExpr*> rest;
  for (Conjunct& k : conjuncts_) {
    if (!k.placed) rest.push_back(k.expr);
  }
  // The ON conjuncts can go now: each is either placed in the inner input or listed in rest for
  // the join itself.
  conjuncts_ = std::move(where);
  sources.insert(sources.end(), mine.begin(), mine.end());
  return Make<DsLeftJoinOp>(outer, inner, Predicate(rest));
}

}  // namespace zm
