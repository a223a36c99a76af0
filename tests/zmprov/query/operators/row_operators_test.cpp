/*
 * Row operators are built by hand over in-memory scans, run through a root operator and compared
 * as lists of row texts. The expression helpers make column references that share the scans'
 * slots, so fetching a row is enough to change what a compiled predicate or select list sees. Root
 * lays out the run state and must come before a read. ExpectScrollable is the common check: it
 * reads a plan forward, backward and with a turn after each possible row but the last, opening it
 * anew for each pass.
 */
#include "zmprov/query/operators/row_operators.h"

#include <gtest/gtest.h>

#include "tests/zmprov/query/eval/engine_session.h"

#include <functional>
#include <string>
#include <vector>

#include "tests/zmprov/query/operators/vector_scan.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/query/bind/bind_expr.h"

namespace zm_test {
namespace {

using namespace zm;

constexpr CursorDirection kFwd = CursorDirection::kForward;
constexpr CursorDirection kBwd = CursorDirection::kBackward;

// Builds small plans over vector scans and reads them as lists of row texts.
class RowOperators : public ::testing::Test {
 protected:
  VectorScan* Scan(const std::string& name, size_t columns, std::vector<Row> rows) {
    return plan_.Make<VectorScan>(arena_, name, columns, std::move(rows));
  }
  // The reference points straight at the scan's slot for column i, so it shows whatever row the
  // scan delivered last.
  DsExpr* Col(VectorScan* scan, size_t i) {
    DsExpr* ref = DsMakeNode(arena_, DsExprKind::kColumnRef, 0);
    ref->type = TypeCode(SqlType::kInteger);
    ref->width = 4;
    ref->slot = scan->Column(i);
    return ref;
  }
  // Binding takes the address of the pointer, so callers must go on with the returned expression
  // and not with the one they passed in.
  DsExpr* Bound(DsExpr* e) {
    DsBindContext c(arena_);
    DsBindExpr(c, &e);
    return e;
  }
  const DsPredicateProgram* Equal(DsExpr* a, DsExpr* b) {
    DsExprCompiler compiler(arena_, eval_, nullptr);
    return compiler.CompilePredicate(Bound(DsMakeBinary(arena_, DsOp::kEqual, a, b, 0)));
  }
  // A select list of the given expressions.
  const DsExprListProgram* List(const std::vector<DsExpr*>& items) {
    DsExpr* head = nullptr;
    for (DsExpr* item : items) {
      head = DsAppendList(head, DsMakeList(arena_, Bound(item), DsOp::kItemList, 0));
    }
    DsExprCompiler compiler(arena_, eval_, nullptr);
    return compiler.CompileList(head);
  }
  // A null argument builds the star form, as in count(*): there is no argument list and the call
  // is flagged with kExprStar.
  DsExpr* Call(const char* name, DsExpr* arg) {
    DsExpr* args = arg != nullptr ? DsMakeList(arena_, arg, DsOp::kValueList, 0) : nullptr;
    DsExpr* call = DsMakeBinary(
        arena_, DsOp::kCall, DsMakeName(arena_, name, static_cast<uint32_t>(std::strlen(name)), 0),
        args, 0);
    if (arg == nullptr) call->flags |= kExprStar;
    return call;
  }
  // Assigns the operators their places in the run state and points run_ at a zeroed buffer of the
  // size needed, plus 64 spare bytes. The buffer is replaced on each call, so read a root before
  // building the next one; the tests below keep to that order.
  DsRootOp* Root(DsOperator* input, const std::vector<DsExpr*>& items) {
    DsRootOp* root = plan_.Make<DsRootOp>(input, List(items), false);
    state_.assign(DsAssignRunState(root) + 64, 0);
    run_.eval = &eval_;
    run_.state = state_.data();
    return root;
  }

  // The slots hold just the current row, so its text has to be taken before the next fetch. NULL
  // is written as a dash.
  std::string RowText(DsRootOp* root) {
    std::string text;
    const DsExprListProgram* list = root->SelectList();
    for (uint32_t i = 0; i < list->count; ++i) {
      const DsSlot& s = *list->items[i]->result;
      if (i > 0) text += ",";
      text += s.null ? "-" : std::to_string(s.value.Load<int32_t>());
    }
    return text;
  }
  // Fetches until the first non-row; each step's direction from `steps` (the last repeats).
  std::vector<std::string> Read(DsRootOp* root, CursorDirection start,
                                std::vector<CursorDirection> steps, size_t limit = 100) {
    std::vector<std::string> rows;
    // Opening only takes up a position before the first row in the reading direction; the first
    // Fetch delivers that row.
    EXPECT_EQ(root->Open(run_, start), StartState(start));
    // The limit ends the loop for a plan that keeps delivering rows, so such a fault shows up as a
    // wrong list and not as a hang.
    for (size_t i = 0; i < limit; ++i) {
      // With steps {forward, forward, backward}, fetches 0 and 1 go forward, and fetch 2 and those
      // after it go backward.
      const CursorDirection d = steps[std::min(i, steps.size() - 1)];
      const DsDfoState s = root->Fetch(run_, d);
      if (s != DsDfoState::kOnRow) {
        EXPECT_EQ(s, EndState(d));
        break;
      }
      rows.push_back(RowText(root));
    }
    root->Close(run_);
    return rows;
  }
  std::vector<std::string> Forward(DsRootOp* root) { return Read(root, kFwd, {kFwd}); }
  std::vector<std::string> Backward(DsRootOp* root) { return Read(root, kBwd, {kBwd}); }

  // Reading backward gives the forward rows reversed, and turning after k rows walks back
  // over the rows already seen.
  void ExpectScrollable(DsRootOp* root, const std::vector<std::string>& expected) {
    const std::vector<std::string> forward = Forward(root);
    EXPECT_EQ(forward, expected);
    std::vector<std::string> reversed(forward.rbegin(), forward.rend());
    EXPECT_EQ(Backward(root), reversed);
    for (size_t k = 1; k < forward.size(); ++k) {
      std::vector<CursorDirection> steps(k, kFwd);
      steps.push_back(kBwd);
      const std::vector<std::string> turned = Read(root, kFwd, steps);
      std::vector<std::string> want(forward.begin(), forward.begin() + static_cast<long>(k));
      // The row the turn happens on is not repeated. For rows 1, 2, 3 and k = 2 the fetches give
      // 1, 2 and then 1 again, so want is {1, 2, 1}.
      for (size_t j = k - 1; j-- > 0;) want.push_back(forward[j]);
      EXPECT_EQ(turned, want) << "turning after " << k;
    }
  }

  EngineSession session_;
  DsArena arena_;
  DsEvalContext eval_;
  DsPlan plan_;
  DsRun run_;
  // Run state of the root built last; run_.state points into it, so resizing it elsewhere would
  // leave that pointer dangling.
  std::vector<uint8_t> state_;
};

std::vector<Row> Numbers(int n) {
  std::vector<Row> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({i});
  return rows;
}

TEST_F(RowOperators, RowLimitDeliversItsWindowBothWays) {
  struct Case {
    int rows;
    uint32_t first;
    uint32_t count;
    std::vector<std::string> want;
  };
  // The first row counts from 1: {5, 3, 2} passes over rows 1 and 2 and delivers 3 and 4. A window
  // that starts past the input, or has a count of 0, is empty.
  const std::vector<Case> cases = {
      {5, 3, 2, {"3", "4"}},
      {5, 1, 10, {"1", "2", "3", "4", "5"}},
      // The input ends before the window does: the last row still comes first backward.
      {3, 1, 10, {"1", "2", "3"}},
      {3, 2, 10, {"2", "3"}},
      {3, 4, 2, {}},
      {5, 1, 0, {}},
      {0, 1, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, first " + std::to_string(c.first) + ", count " +
                 std::to_string(c.count));
    VectorScan* t = Scan("t", 1, Numbers(c.rows));
    DsRootOp* root = Root(plan_.Make<DsRowLimitOp>(t, c.first, c.count), {Col(t, 0)});
    ExpectScrollable(root, c.want);
  }
}

TEST_F(RowOperators, JoinsReadBothWaysAndExtendMissingRowsWithNulls) {
  VectorScan* t = Scan("t", 1, {{1}, {2}, {3}});
  // Key 3 appears twice, so one outer row has to yield two joined rows and give them back in
  // reverse order when read backward.
  VectorScan* u = Scan("u", 2, {{1, 10}, {3, 30}, {3, 31}, {std::nullopt, 40}});
  DsRootOp* inner =
      Root(plan_.Make<DsJoinOp>(t, u, Equal(Col(t, 0), Col(u, 0))), {Col(t, 0), Col(u, 1)});
  // The NULL key never matches.
  ExpectScrollable(inner, {"1,10", "3,30", "3,31"});

  DsRootOp* left =
      Root(plan_.Make<DsLeftJoinOp>(t, u, Equal(Col(t, 0), Col(u, 0))), {Col(t, 0), Col(u, 1)});
  // Row 2 has no partner and appears once with u's columns NULL. The NULL key row of u is not
  // delivered, since only the outer side is preserved.
  ExpectScrollable(left, {"1,10", "2,-", "3,30", "3,31"});

  VectorScan* empty = Scan("e", 1, {});
  // A null predicate accepts every pair. With an empty inner side the left join still keeps the
  // three outer rows, while the plain join below delivers none.
  DsRootOp* none = Root(plan_.Make<DsLeftJoinOp>(t, empty, nullptr), {Col(t, 0), Col(empty, 0)});
  ExpectScrollable(none, {"1,-", "2,-", "3,-"});

  DsRootOp* cross = Root(plan_.Make<DsJoinOp>(t, empty, nullptr), {Col(t, 0)});
  ExpectScrollable(cross, {});
}

TEST_F(RowOperators, GroupByDeliversEachRunOfKeysBothWays) {
  VectorScan* t = Scan(
      "t", 2, {{1, 5}, {1, 6}, {2, 7}, {std::nullopt, 1}, {std::nullopt, 2}, {3, std::nullopt}});
  DsExpr* count = Bound(Call("count", nullptr));
  DsExpr* sum = Bound(Call("sum", Col(t, 1)));
  const DsExprListProgram* a = List({count, sum});
  const DsExprListProgram* keys = List({Col(t, 0)});
  auto* group = plan_.Make<DsGroupByOp>(arena_, t, a, keys, nullptr);
  DsExpr* key = Col(t, 0);
  // The output key reads the group's saved copy, not the scan's slot. The end of a run shows only
  // once a row with another key has been read, and by then the scan's slot holds that other key.
  key->slot = group->SavedKey(0);
  DsExpr* count_ref = DsMakeTempRef(arena_, count);
  DsExpr* sum_ref = DsMakeTempRef(arena_, sum);
  DsRootOp* root = Root(group, {key, count_ref, sum_ref});
  // Two NULL keys are one group; a sum over NULLs alone is NULL.
  ExpectScrollable(root, {"1,2,11", "2,1,7", "-,2,3", "3,1,-"});
}

TEST_F(RowOperators, AggregatesWithoutGroupingGiveOneRowEvenOverNothing) {
  VectorScan* empty = Scan("e", 1, {});
  DsExpr* count = Bound(Call("count", nullptr));
  DsExpr* max = Bound(Call("max", Col(empty, 0)));
  DsOperator* single = plan_.Make<DsGroupSingleOp>(empty, List({count, max}), nullptr);
  DsRootOp* root = Root(single, {DsMakeTempRef(arena_, count), DsMakeTempRef(arena_, max)});
  // Over no rows the count is 0, but max has no value to give and is NULL.
  ExpectScrollable(root, {"0,-"});

  VectorScan* t = Scan("t", 1, Numbers(4));
  DsExpr* sum = Bound(Call("sum", Col(t, 0)));
  DsRootOp* total =
      Root(plan_.Make<DsGroupSingleOp>(t, List({sum}), nullptr), {DsMakeTempRef(arena_, sum)});
  ExpectScrollable(total, {"10"});
}

TEST_F(RowOperators, DistinctAggregatesSkipRepeatedArguments) {
  // Rows arrive sorted on the argument, as the planner arranges for DISTINCT aggregates.
  VectorScan* t = Scan("t", 1, {{std::nullopt}, {std::nullopt}, {1}, {1}, {2}, {3}, {3}});
  DsExpr* count = Call("count", Col(t, 0));
  // The code is changed before Bound runs, so binding and compiling both see a DISTINCT call.
  count->code = DsOp::kCallDistinct;
  count = Bound(count);
  DsExpr* sum = Call("sum", Col(t, 0));
  sum->code = DsOp::kCallDistinct;
  sum = Bound(sum);
  DsOperator* single = plan_.Make<DsGroupSingleOp>(t, List({count, sum}), nullptr);
  // The distinct values are 1, 2 and 3, which gives a count of 3 and a sum of 6; the two NULLs add
  // to neither.
  ExpectScrollable(Root(single, {DsMakeTempRef(arena_, count), DsMakeTempRef(arena_, sum)}),
                   {"3,6"});
}

class FixedCounter : public DsTableRowCounter {
 public:
  bool CountRows(uint16_t table, uint32_t& count) override {
    count = table == 7 ? 42 : 0;
    ++calls;
    return true;
  }
  int calls = 0;
};

TEST_F(RowOperators, CountStarCountsOncePerOpen) {
  FixedCounter counter;
  // The operator stores its count in this slot and the select list reads the same slot through
  // value, so the two must stay the same object.
  DsSlot* out = DsNewSlot(arena_, SqlType::kInteger, 4);
  DsExpr* value = DsMakeNode(arena_, DsExprKind::kColumnRef, 0);
  value->type = TypeCode(SqlType::kInteger);
  value->width = 4;
  value->slot = out;
  DsRootOp* root = Root(plan_.Make<DsCountStarOp>(7, out, &counter), {value});
  ExpectScrollable(root, {"42"});
  // One expected row means two passes, forward and backward, with no turning pass. That makes two
  // rows delivered and two calls of the counter, one for each Open.
  EXPECT_EQ(DsDfoPlanString(root), "count:2(*)");
  EXPECT_EQ(counter.calls, 2);
}

TEST_F(RowOperators, UnionAllRunsItsBranchesInOrderBothWays) {
  // The empty branch stands first, so a forward read must step over it to reach row 1, and a
  // backward read must pass through it before it ends.
  VectorScan* empty = Scan("e", 1, {});
  VectorScan* t = Scan("t", 1, Numbers(2));
  VectorScan* u = Scan("u", 1, {{7}, {8}});
  std::vector<DsSlot*> columns{DsNewSlot(arena_, SqlType::kInteger, 4)};
  auto* un =
      plan_.Make<DsUnionAllOp>(std::vector<DsOperator*>{empty, t, u},
                               std::vector<const DsExprListProgram*>{
                                   List({Col(empty, 0)}), List({Col(t, 0)}), List({Col(u, 0)})},
                               columns);
  DsExpr* out = DsMakeNode(arena_, DsExprKind::kColumnRef, 0);
  out->type = TypeCode(SqlType::kInteger);
  out->width = 4;
  // The rows come from different scans, so the select list reads the union's own column slot and
  // not that of a branch.
  out->slot = un->Column(0);
  ExpectScrollable(Root(un, {out}), {"1", "2", "7", "8"});
}

TEST_F(RowOperators, FilterKeepsOnlyTrueRows) {
  VectorScan* t = Scan("t", 2, {{1, 1}, {2, 3}, {std::nullopt, 1}, {4, 4}});
  // NULL = 1 is unknown, not true, so the third row is dropped just like the unequal second one.
  ExpectScrollable(Root(plan_.Make<DsFilterOp>(Equal(Col(t, 0), Col(t, 1)), t), {Col(t, 0)}),
                   {"1", "4"});
}

TEST_F(RowOperators, PlanTextShowsTreeCountsAndChainedRoots) {
  // The result is the size needed with the terminator: 7 characters of <empty> plus 1. A null
  // buffer of length 0 only asks for that size.
  EXPECT_EQ(DsDfoPlanText(nullptr, {}, nullptr, 0), 8u);
  EXPECT_EQ(DsDfoPlanString(nullptr), "<empty>");

  VectorScan* t = Scan("t", 1, Numbers(12));
  VectorScan* u = Scan("u", 1, Numbers(2));
  DsRootOp* root =
      Root(plan_.Make<DsRowLimitOp>(plan_.Make<DsJoinOp>(t, u, nullptr), 1, 2), {Col(t, 0)});
  EXPECT_EQ(DsDfoPlanString(root), "rowlimit[join[scan(t),scan(u)]]");
  Forward(root);
  // Row counts appear once rows have been delivered. The limit stops after two joined rows, both
  // made from the first row of t, so that scan shows 1 although it has 12 rows.
  EXPECT_EQ(DsDfoPlanString(root), "rowlimit:2[join:2[scan:1(t),scan:2(u)]]");

  const std::string text = "rowlimit:2[join:2[scan:1(t),scan:2(u)]]";
  // The buffer is exactly as long as the text and prefilled with x, so a missing last character
  // would show. The returned size is one more than what fits.
  std::vector<char> exact(text.size(), 'x');
  EXPECT_EQ(DsDfoPlanText(root, {}, exact.data(), static_cast<uint32_t>(exact.size())),
            text.size() + 1);
  EXPECT_EQ(std::string(exact.begin(), exact.end()), text);  // no room for the terminator

  // This root is only printed, never opened, so it needs no select list or run state. It shares
  // the scan u, hence the count of 2 left from the read above.
  DsRootOp* sub = plan_.Make<DsRootOp>(u, nullptr, true);
  const DsOperator* chain[] = {sub};
  EXPECT_EQ(DsDfoPlanString(root, chain), text + "\n  sub-query[scan:2(u)]");
}

}  // namespace
}  // namespace zm_test
