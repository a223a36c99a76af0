#include <gtest/gtest.h>

#include <algorithm>

#include "tests/zmprov/query/planner/sql_fixture.h"

namespace zm {
namespace {

using RowList = std::vector<std::string>;

class SqlQueryTest : public SqlFixture {};

struct QueryCase {
  const char* sql;
  RowList want;
};

// Every query also runs with plain scans only: the index plans must give the same rows.
TEST_F(SqlQueryTest, QueriesGiveTheirRowsWithAndWithoutIndexes) {
  const QueryCase cases[] = {
      {"select a, b from p where a = 2", {"2,20"}},
      {"select a from p where b = 10 order by a desc", {"3", "1"}},
      {"select * from p where a > 3", {"4,-,-", "5,30,ca"}},
      {"select a from p where a >= 2 and a < 4", {"2", "3"}},
      {"select a from p where 3 > a", {"1", "2"}},
      {"select a from p where b > 10 and b <= 30 order by 1", {"2", "5"}},
      {"select a from p where c like 'ab%' order by a", {"1", "2"}},
      {"select 1 from dummy", {"1"}},
      {"select b from p order by b desc", {"30", "20", "10", "10", "-"}},
      {"select c from p where c > 'a' order by c", {"ab", "abc", "b", "ca"}},
      {"select p.a, q.k from p, q where p.a = q.a order by p.a desc, q.k desc",
       {"3,3", "1,2", "1,1"}},
      {"select * from dummy", {"0"}},
      {"select a + 1 as x from p where a < 3 order by x desc", {"3", "2"}},
      {"select a + 1 as x from p where x > 4", {"5", "6"}},
      // Joins and outer joins.
      {"select p.a, q.k from p, q where p.a = q.a order by 2", {"1,1", "1,2", "3,3"}},
      {"select p.a, q.k from p join q on p.a = q.a where q.v = 'z'", {"3,3"}},
      {"select p.a, q.k from p left outer join q on p.a = q.a order by 1, 2",
       {"1,1", "1,2", "2,-", "3,3", "4,-", "5,-"}},
      {"select p.a from p left outer join q on p.a = q.a where q.k is null order by 1",
       {"2", "4", "5"}},
      {"select x.a, y.a from p x, p y where x.a = y.b / 10 and x.a < 3 order by 1, 2",
       {"1,1", "1,3", "2,2"}},
      // Grouping.
      {"select b, count(*) from p group by b order by b", {"-,1", "10,2", "20,1", "30,1"}},
      {"select b, sum(a) from p group by b having sum(a) > 3 order by 1", {"-,4", "10,4", "30,5"}},
      {"select count(*) from p", {"5"}},
      {"select count(*) from p where b = 10", {"2"}},
      {"select count(b), max(c), min(a) from p", {"4,ca,1"}},
      {"select sum(a) from p where a > 100", {"-"}},
      {"select count(distinct b) from p", {"3"}},
      {"select a, count(distinct k) from q group by a order by 1", {"1,2", "3,1", "9,1"}},
      {"select b + 1, count(*) from p group by b + 1 order by 1", {"-,1", "11,2", "21,1", "31,1"}},
      {"select b, count(*), sum(q.k) from p, q where p.a = q.a group by b", {"10,3,6"}},
      {"select b, max(a) from p group by b having max(a) > 2 order by 2 desc",
       {"30,5", "-,4", "10,3"}},
      // DISTINCT, UNION, TOP.
      {"select distinct b from p order by b", {"-", "10", "20", "30"}},
      {"select distinct a from q order by a desc", {"9", "3", "1"}},
      // DISTINCT in the order of an index that starts with its columns.
      {"select distinct b from p", {"-", "10", "20", "30"}},
      {"select distinct c from p where c > 'a'", {"ab", "abc", "b", "ca"}},
      // An OR over one column: a range around its branches, the OR filtering inside it.
      {"select a from p where b = 10 or b = 30 order by a", {"1", "3", "5"}},
      {"select a from p where b in (30, 20) order by a", {"2", "5"}},
      // An OR or IN list over one indexed column walks the merged ranges of its branches:
      // repeated, overlapping and NULL branches, text, and values the column cannot hold.
      {"select a from p where c = 'b' or c = 'ab' or c = 'ab'", {"1", "3"}},
      {"select a from p where c in ('ca', 'zz', 'ab') order by a", {"1", "5"}},
      {"select a from p where c in ('abcdefghijklmnopqrstuvwxyz', 'abc') or c = 'b' order by a",
       {"2", "3"}},
      {"select a from p where c < 'abc' or c >= 'b'", {"1", "3", "5"}},
      {"select a from p where b between 10 and 20 or b between 15 and 30 order by a",
       {"1", "2", "3", "5"}},
      {"select a from p where b in (10, null, 1.5, 30) order by a", {"1", "3", "5"}},
      {"select a from p where a in (5, 1, 5, 3)", {"1", "3", "5"}},
      {"select a from p where a in (5, 1, 3) order by a desc", {"5", "3", "1"}},
      {"select a from p where b < 15 or b > 25 or b is null order by a", {"1", "3", "4", "5"}},
      {"select c from p where c in ('ca', 'b', 'ab') or c > 'c' order by c", {"ab", "b", "ca"}},
      {"select c from p where c in ('ca', 'b', 'ab') order by c desc", {"ca", "b", "ab"}},
      {"select b from p where b in (30, 10) or b < 0 order by b", {"10", "10", "30"}},
      {"select a from p where b = 1e1 or b = 30.0 order by a", {"1", "3", "5"}},
      {"select p.a, q.k from p, q where q.k = p.a and (p.b = 10 or p.b = 30) order by 1",
       {"1,1", "3,3"}},
      {"select p.a from p where exists (select 1 from q where q.a = p.a or q.a = p.a * 3)",
       {"1", "3"}},
      {"select p.a, (select count(*) from q where q.k in (p.a, p.a + 2, 9)) from p order by 1",
       {"1,2", "2,2", "3,1", "4,1", "5,0"}},
      // A sub-query of grouped rows reads the group's key.
      {"select b, (select count(*) from q where q.a = p.b / 10) from p group by b",
       {"-,0", "10,2", "20,0", "30,1"}},
      {"select a from p where a < 3 union select k from q order by 1", {"1", "2", "3", "4"}},
      {"select a from p where a < 3 union all select k from q where k < 3 order by 1",
       {"1", "1", "2", "2"}},
      {"select top 2 a from p order by a desc", {"5", "4"}},
      {"select top 2 start at 2 a from p order by a", {"2", "3"}},
      {"select top 0 a from p", {}},
      // A window that runs past the input's end: read backward it starts at the last row.
      {"select top 10 a from p order by a", {"1", "2", "3", "4", "5"}},
      {"select top 3 start at 4 a from p order by a", {"4", "5"}},
      {"select top 2 start at 9 a from p order by a", {}},
      // Sub-queries.
      {"select a from p where a in (select a from q) order by 1", {"1", "3"}},
      {"select a from p where a not in (select k from q where k > 1) order by 1", {"1", "5"}},
      {"select a from p where exists (select 1 from q where q.a = p.a) order by 1", {"1", "3"}},
      {"select a, (select max(k) from q where q.a = p.a) from p where a < 4 order by 1",
       {"1,2", "2,-", "3,3"}},
      {"select d.x from (select a + b from p where a < 3) as d (x) order by 1", {"11", "22"}},
      {"select v from q where k = (select max(a) from p where b = 10)", {"z"}},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(Rows(c.sql), c.want) << c.sql << "\n" << last_plan_;
    DsCompileOptions plain;
    plain.plain_scans = true;
    EXPECT_EQ(Rows(c.sql, plain), c.want) << c.sql << " (plain)\n" << last_plan_;
  }
}

TEST_F(SqlQueryTest, PlanTextShowsTheChosenAccess) {
  const std::pair<const char*, const char*> cases[] = {
      {"select b from p where a = 5", "index-scan(p,primary)"},
      {"select count(*) from p", "count(*)"},
      {"select top 2 b from p order by b, a", "rowlimit[temp[scan(p)]]"},
      {"select top 2 b from p order by b", "rowlimit[scan(p,ib)]"},
      {"select a from p where b > 10", "index-scan(p,ib)"},
      {"select a from p where a + 0 = 5", "filter[scan(p)]"},
      {"select a from p where c like 'ab%'", "filter[like-scan(p,ic)]"},
      // ORDER BY from an index, forward or backward; a mixed direction sorts.
      {"select a from p order by a", "scan(p,primary)"},
      {"select a from p order by a desc", "index-scan(p,primary)"},
      {"select a from p where b = 10 order by b", "index-scan(p,ib)"},
      {"select a from p order by b, a desc", "temp[scan(p)]"},
      // GROUP BY streams over an index that starts with its columns; otherwise a table.
      {"select b, count(*) from p group by b", "group-by[scan(p,ib)]"},
      {"select b, count(*) from p where b > 10 group by b", "group-by[index-scan(p,ib)]"},
      {"select c, count(*) from p group by c, b", "temp[scan(p)]"},
      {"select a from p where c like '%b'", "filter[scan(p)]"},
      {"select a from p where c = 'b' or c > 'c'", "filter[index-scan(p,ic)]"},
      {"select a from p where c in ('b', 'ab')", "filter[index-scan(p,ic)]"},
      {"select a from p where c in ('b', 'ab') order by c", "filter[index-scan(p,ic)]"},
      // The table bound by a constant is read first; the other is sought by its key.
      {"select q.k from q, p where q.k = p.b and p.a = 2",
       "join[index-scan(p,primary),index-scan(q,primary)]"},
      {"select q.k from q, p where q.k = p.b and p.a = 2 option (force order)",
       "join[scan(q),filter[index-scan(p,primary)]]"},
      // A LIKE prefix on an indexed column bounds its table as an equality would.
      {"select q.k from q, p where p.c like 'ab%' and q.k = p.a",
       "join[filter[like-scan(p,ic)],index-scan(q,primary)]"},
      {"select q.k from q, p where p.c like '%b' and q.k = p.a",
       "join[scan(q),filter[index-scan(p,primary)]]"},
      {"select p.a from p left outer join q on q.k = p.a", "lojoin[scan(p),index-scan(q,primary)]"},
  };
  for (const auto& [sql, plan] : cases) EXPECT_EQ(Plan(sql), plan) << sql;
}

TEST_F(SqlQueryTest, CompileErrorsGiveTheirSqlcodes) {
  const std::pair<const char*, int32_t> cases[] = {
      {"select a from nosuch", -141},
      {"select nosuch from p", -143},
      {"select a from p, q", -144},
      {"select b, count(*) from p group by a", -149},
      {"select count(max(a)) from p", -150},
      {"select a from p where count(*) > 1", -150},
      {"select count(*) as n from p where n > 1", -150},
      {"select a, max(b) as m from p group by m", -150},
      {"select a from p order by 0", -152},
      {"select a, b from p order by 3", -152},
      {"select a from p union select a, k from q", -153},
      {"select a from p where b", -156},
      {"select d.x from (select a, b from p) as d (x)", -163},
      {"select d.x from (select a, b from p) as d (x, y, z)", -812},
      {"select d.x from (select a, b from p) as d (x, x)", -144},
      {"insert into p (a, b) values (1)", -207},
      {"insert into p (b) values (1)", -195},
      {"update p set nosuch = 1", -143},
      {"select abs(1, 2) from p", -154},
      {"select nosuch(1) from p", -148},
      {"select count(distinct a), count(distinct b) from p", -863},
      {"select count(distinct a), count(b), sum(distinct b) from p", -863},
      // A sub-query of grouped rows may read the group's keys, not other columns.
      {"select b, (select count(*) from q where q.a = p.a) from p group by b", -149},
      // A result that must be updatable cannot come through grouping or DISTINCT.
      {"select distinct b from p for update", -813},
      {"select b, count(*) from p group by b for update", -813},
  };
  for (const auto& [sql, code] : cases)
    EXPECT_EQ(Rows(sql), RowList{"error " + std::to_string(code)}) << sql;
}

TEST_F(SqlQueryTest, DataChangesTakeEffect) {
  EXPECT_EQ(Change("update p set b = b + 1 where a < 3"), 0);
  EXPECT_EQ(Rows("select a, b from p where a < 3"), (RowList{"1,11", "2,21"}));
  // Changes over the ranges of an IN list meet each row once, also when the key they walk
  // changes; a list that matches nothing warns.
  EXPECT_EQ(Change("update p set b = b + 100 where b in (30, 11, 10)"), 0);
  EXPECT_EQ(Rows("select a, b from p order by a"),
            (RowList{"1,111", "2,21", "3,110", "4,-", "5,130"}));
  EXPECT_EQ(Change("update p set b = b - 100 where b in (110, 111, 130) or b > 500"), 0);
  EXPECT_EQ(Change("delete from p where c in ('zz', 'yy')"), 100);
  EXPECT_EQ(Change("update p set a = a + 10"), 0);
  EXPECT_EQ(Rows("select a from p order by a"), (RowList{"11", "12", "13", "14", "15"}));
  EXPECT_EQ(Change("delete from p where a = 13"), 0);
  EXPECT_EQ(Change("delete from p where a = 13"), 100);
  EXPECT_EQ(Change("insert into p (a, c) select k, v from q where k > 2"), 0);
  EXPECT_EQ(Rows("select a, b, c from p where a < 10 order by a"), (RowList{"3,-,z", "4,-,-"}));
  // A failing INSERT ... SELECT leaves nothing behind.
  EXPECT_EQ(Change("insert into p (a) select k + 10 from q"), -193);
  EXPECT_EQ(Rows("select count(*) from p"), (RowList{"6"}));
  // Sub-queries of a data change see its table.
  EXPECT_EQ(Change("update q set v = (select c from p where p.a = q.k) where k < 5"), 0);
  EXPECT_EQ(Rows("select k, v from q order by k"), (RowList{"1,-", "2,-", "3,z", "4,-"}));
  EXPECT_EQ(Change("delete from q where k in (select a from p)"), 0);
  EXPECT_EQ(Rows("select k from q"), (RowList{"1", "2"}));
  // SET values are all read before any is stored.
  EXPECT_EQ(Change("update q set a = k, k = a + 5 where k = 2"), 0);
  EXPECT_EQ(Rows("select k, a from q order by k"), (RowList{"1,1", "6,2"}));
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// NULLs are one group, one DISTINCT value and one UNION value, however many rows hold them.
TEST_F(SqlQueryTest, NullsGroupTogether) {
  ASSERT_EQ(Change("insert into p values (6, null, 'n')"), 0);
  ASSERT_EQ(Change("insert into p values (7, null, 'm')"), 0);
  EXPECT_EQ(Rows("select b, count(*) from p group by b order by 1"),
            (RowList{"-,3", "10,2", "20,1", "30,1"}));
  EXPECT_EQ(Rows("select distinct b from p order by 1"), (RowList{"-", "10", "20", "30"}));
  EXPECT_EQ(Rows("select b from p where a > 5 union select b from p where a = 4"), (RowList{"-"}));
  EXPECT_EQ(Rows("select count(distinct b) from p where a > 3"), (RowList{"1"}));
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// Long values do not compare, so DISTINCT over one merges nothing only beside the primary key.
TEST_F(SqlQueryTest, DistinctLongValuesNeedTheirKey) {
  ASSERT_TRUE(Ddl("create table l (k integer primary key, t long varchar)")) << Code();
  ASSERT_EQ(Change("insert into l values (1, 'one')"), 0);
  ASSERT_EQ(Change("insert into l values (2, 'two')"), 0);
  EXPECT_EQ(Rows("select distinct t from l"), (RowList{"error -134"}));
  EXPECT_EQ(Rows("select distinct k, t from l order by k"), (RowList{"1,one", "2,two"}));
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// An updatable result through a sort reads its rows again by key, in ORDER BY order.
TEST_F(SqlQueryTest, UpdatableSortedResultsReadRowsByKey) {
  const RowList want = Rows("select p.a, q.v from p, q where p.a = q.a order by q.v desc, p.a");
  EXPECT_EQ(want, (RowList{"3,z", "1,y", "1,x"}));
  EXPECT_EQ(Rows("select p.a, q.v from p, q where p.a = q.a order by q.v desc, p.a for update"),
            want);
  EXPECT_NE(last_plan_.find("keyset"), std::string::npos) << last_plan_;
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// A walk over several ranges turns anywhere: inside a range, at a gap and past the end; also
// when ORDER BY walks the index backward.
TEST_F(SqlQueryTest, MultiRangeScanTurnsMidway) {
  constexpr CursorDirection kF = CursorDirection::kForward;
  constexpr CursorDirection kB = CursorDirection::kBackward;
  using Moves = std::vector<std::pair<CursorDirection, std::string>>;
  // Index order: b = 10 (a 1, 3), 20 (a 2), 30 (a 5).
  const std::pair<const char*, Moves> cases[] = {
      {"select a from p where b in (30, 10) or b = 20",
       {{kF, "1"},
        {kF, "3"},
        {kF, "2"},
        {kB, "3"},
        {kB, "1"},
        {kB, "end"},
        {kF, "1"},
        {kF, "3"},
        {kF, "2"},
        {kF, "5"},
        {kF, "end"},
        {kB, "5"},
        {kB, "2"},
        {kF, "5"}}},
      {"select a from p where b in (30, 10) or b = 20 order by b desc",
       {{kF, "5"},
        {kF, "2"},
        {kB, "5"},
        {kB, "end"},
        {kF, "5"},
        {kF, "2"},
        {kF, "3"},
        {kF, "1"},
        {kF, "end"},
        {kB, "1"},
        {kB, "3"},
        {kB, "2"}}},
  };
  for (const auto& [sql, moves] : cases) {
    DsCompiledStatement st;
    ASSERT_TRUE(DsCompileStatementText(sql, st)) << sql;
    EXPECT_EQ(st.PlanText(), "filter[index-scan(p,ib)]") << sql;
    st.ResetRun();
    DsRun& run = st.Run();
    DsRootOp* root = st.Root();
    const auto step = [&](CursorDirection d) {
      if (root->Fetch(run, d) != DsDfoState::kOnRow) return std::string("end");
      return Text(*st.SelectList()->items[0]->result);
    };
    root->Open(run, kF);
    for (size_t i = 0; i < moves.size(); ++i) {
      EXPECT_EQ(step(moves[i].first), moves[i].second) << sql << ", move " << i;
    }
    root->Close(run);
  }
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// GROUP BY, DISTINCT and ORDER BY take index order over joins when the outer tables' share of
// the keys holds a NOT NULL unique key and each share is the start of an index; the rows are
// those of the plain plan.
TEST_F(SqlQueryTest, GroupsAndDistinctStreamAcrossJoins) {
  ASSERT_TRUE(Ddl("create index ibc on p (b, c)")) << Code();
  ASSERT_TRUE(Ddl("create index qa on q (a)")) << Code();
  ASSERT_EQ(Change("insert into p values (6, 10, 'ab')"), 0);
  ASSERT_EQ(Change("insert into q values (5, null, 'w')"), 0);
  struct Case {
    const char* sql;
    bool streams;  // no temporary table
  };
  const Case cases[] = {
      {"select p.a, q.a, count(*) from p, q where q.a < p.a group by p.a, q.a", true},
      {"select p.a, q.a, count(*) from p, q where q.a < p.a group by p.a, q.a option (force order)",
       true},
      {"select p.b, q.k, count(*) from p, q where q.k < p.a group by p.b, q.k option (force order)",
       false},
      {"select distinct p.a, q.a from p, q where q.a + 1 < p.a option (force order)", true},
      {"select distinct p.b, q.a from p, q where q.k <= p.a option (force order)", false},
      {"select distinct p.a, q.k from p, q where p.b > q.a", true},
      // ORDER BY over joins in the same way, all items walked one way.
      {"select p.a, q.k from p, q where q.a + 0 < p.b order by p.a, q.k option (force order)",
       true},
      {"select p.a, q.k from p, q where q.a + 0 < p.b order by p.a desc, q.k desc option (force "
       "order)",
       true},
      {"select p.a, q.k from p, q where q.a + 0 < p.b order by p.a, q.k desc option (force order)",
       false},
      {"select p.b, q.k from p, q where q.a + 0 < p.b order by p.b, q.k option (force order)",
       false},
      // The DISTINCT aggregate's argument goes on the group key: the index (b, c) serves both.
      {"select b, count(distinct c), count(*) from p group by b", true},
      {"select c, count(distinct b) from p group by c", false},
      {"select b, sum(distinct a) from p group by b", false},
  };
  for (const Case& c : cases) {
    DsCompileOptions plain;
    plain.plain_scans = true;
    const RowList want = Rows(c.sql, plain);
    ASSERT_FALSE(want.empty()) << c.sql;
    const RowList got = Rows(c.sql);
    EXPECT_EQ(got, want) << c.sql << "\n" << last_plan_;
    EXPECT_EQ(last_plan_.find("temp[") == std::string::npos, c.streams) << c.sql << "\n"
                                                                        << last_plan_;
  }
  EXPECT_EQ(Plan("select b, count(distinct c) from p group by b"), "group-by[scan(p,ibc)]");
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// Equalities on an index's leading key columns and an OR over the next one walk the ranges
// after that prefix; a NULL or inexact prefix value selects nothing.
TEST_F(SqlQueryTest, OrRangesFollowAnEqualityPrefix) {
  ASSERT_TRUE(Ddl("create index ibc on p (b, c)")) << Code();
  const QueryCase cases[] = {
      {"select a from p where b = 10 and c in ('b', 'ab', 'zz')", {"1", "3"}},
      {"select a from p where b = 10 and (c < 'b' or c > 'x')", {"1"}},
      {"select a from p where c in ('b', 'ca') and 30 = b", {"5"}},
      {"select a from p where b = null and c in ('b', 'ab')", {}},
      {"select a from p where b = ? and c in ('b', 'ab')", {}},
      {"select q.k, p.a from q, p where p.b = q.a * 10 and p.c in ('ab', 'b', 'abc')",
       {"1,1", "1,3", "2,1", "2,3"}},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(Rows(c.sql), c.want) << c.sql << "\n" << last_plan_;
    EXPECT_NE(last_plan_.find("index-scan(p,ibc)"), std::string::npos) << c.sql << "\n"
                                                                       << last_plan_;
    DsCompileOptions plain;
    plain.plain_scans = true;
    EXPECT_EQ(Rows(c.sql, plain), c.want) << c.sql << " (plain)";
  }
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// The ranges of an OR hold bounds of the indexed column's own type, whatever the type.
TEST_F(SqlQueryTest, OrRangesOverColumnsOfEveryKind) {
  ASSERT_TRUE(
      Ddl("create table n (k integer primary key, x numeric(5, 2), d date, f double, "
          "s smallint)"))
      << Code();
  for (const char* index : {"create index nx on n (x)", "create index nd on n (d)",
                            "create index nf on n (f)", "create index ns on n (s)"}) {
    ASSERT_TRUE(Ddl(index)) << index << ": " << Code();
  }
  for (const char* row : {"insert into n values (1, 1.25, '2024-01-31', 0.5, 7)",
                          "insert into n values (2, 2.5, '2024-02-29', -1.5, -3)",
                          "insert into n values (3, 3, '2023-12-01', 2, 300)",
                          "insert into n values (4, null, null, null, null)"}) {
    ASSERT_EQ(Change(row), 0) << row;
  }
  // In index order; the plain plan gives the same rows in another.
  const QueryCase cases[] = {
      {"select k from n where x in (1.25, 3, 2.499)", {"1", "3"}},
      {"select k from n where x < 2 or x >= 3.00", {"1", "3"}},
      {"select k from n where d in (date('2024-02-29'), date('2023-12-01'))", {"3", "2"}},
      {"select k from n where d < date('2024-01-01') or d > date('2024-02-01')", {"3", "2"}},
      {"select k from n where f in (0.5, 2) or f < -1", {"2", "1", "3"}},
      {"select k from n where s in (7, 70000, -3)", {"2", "1"}},
      {"select k from n where s between 100 and 100000 or s = -3", {"2", "3"}},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(Rows(c.sql), c.want) << c.sql << "\n" << last_plan_;
    EXPECT_NE(last_plan_.find("index-scan(n,"), std::string::npos) << c.sql << "\n" << last_plan_;
    DsCompileOptions plain;
    plain.plain_scans = true;
    RowList rows = Rows(c.sql, plain);
    RowList want = c.want;
    std::sort(rows.begin(), rows.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rows, want) << c.sql << " (plain)";
  }
}

}  // namespace
}  // namespace zm
