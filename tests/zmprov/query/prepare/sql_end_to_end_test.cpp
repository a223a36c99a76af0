/*
 * Drives SQL text through the statement services the way a client would, against a database that a
 * transaction fixture supplies, and checks both the rows and the SQL code left behind. SetUp gives
 * every test an empty table r; the helpers then run whole statements, read the first column of a
 * cursor, or put a file into the fixture's file system. A statement goes from prepare to execute
 * or to an open cursor, then back to prepared, and ends with a drop. Errors land in the shared
 * sqlca_, so a test that expects one reads Code() and clears it before the next step. Several
 * tests finish by checking that the database counts no prepared statements, which catches a
 * statement that was never released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/zmprov/engine/txn/txn_fixture.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/value/value_ref.h"
#include "zmprov/query/prepare/statement_services.h"
#include "zmprov/query/pubsync/ds_pub_sync.h"

namespace zm {
namespace {

// Real SQL through prepare, execute, cursor and drop on a database with table r (a integer
// primary key, b integer, c varchar(20)).
class SqlEndToEndTest : public TxnFixture {
 protected:
  // The base fixture comes first because Exec already needs its database and sqlca_. Each test
  // gets its own run of this, so r starts out empty.
  void SetUp() override {
    TxnFixture::SetUp();
    Exec("create table r (a integer primary key, b integer, c varchar(20))");
  }
  // Prepares, executes and drops a statement that must work.
  void Exec(const std::string& text) {
    // A failed ASSERT leaves only this helper, not the test that called it. The text in the
    // message is what identifies the failing statement.
    SqlStatement s;
    ASSERT_TRUE(PrepareStatement(&s, &sqlca_, text.c_str())) << text << ": " << Code();
    ASSERT_TRUE(ExecuteStatementKind(&s)) << text << ": " << Code() << " " << Param(1);
    ASSERT_TRUE(DropStatement(&s));
    // A statement may succeed and still leave a warning code; clearing it keeps a later Code()
    // check from seeing it.
    ClearError();
  }
  // The first column of every row of an open cursor as integers, read forward (or backward).
  std::vector<int32_t> Column1(SqlStatement& s, bool backward = false) {
    // The loop stops at the first move that returns false, whatever the reason, and the code is
    // then cleared. A failure halfway therefore shows up as a short vector, which is why callers
    // compare the whole list.
    std::vector<int32_t> out;
    for (;;) {
      const bool on = backward ? CursorMovePrevious(&s) : CursorMoveNext(&s);
      if (!on) break;
      out.push_back(IntAt(s, 1));
    }
    ClearError();  // the end of the rows is the warning 100
    return out;
  }
  int32_t IntAt(SqlStatement& s, uint32_t n) {
    // The value is typed as a 4-byte integer before the fetch, so this helper is meant for integer
    // columns. EXPECT is used because ASSERT cannot be used in a function that returns a value.
    DataValue v(SqlType::kInteger, 4);
    EXPECT_TRUE(FetchResultColumn(&s, n, v)) << Code();
    return v.GetInt();
  }
  void WriteFile(const std::string& path, const std::string& text) {
    // Opening with kCreateAlways makes the file exist; the handle is let go before the contents
    // are written straight into the byte vector of the fixture's file system.
    std::unique_ptr<platform::BlockFile> file;
    fs_.Open(path, platform::OpenMode::kCreateAlways, file);
    file.reset();
    std::vector<std::byte>& bytes = fs_.Bytes(path);
    // The size is exactly that of the text: no terminating zero becomes part of the file.
    bytes.resize(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
  }
  // Prepares, opens, reads, closes and drops in one call, so no statement is left prepared to hold
  // up later DDL. Only the first column comes back; put the column to be checked first in the
  // select list.
  std::vector<int32_t> Query(const std::string& text) {
    SqlStatement s;
    EXPECT_TRUE(PrepareStatement(&s, &sqlca_, text.c_str())) << text << ": " << Code();
    // Without a cursor there is nothing to read. The failure is recorded and an empty list
    // returned, since a fatal assertion is not possible here.
    if (OpenStatementCursor(&s) == nullptr) {
      ADD_FAILURE() << text << ": " << Code();
      return {};
    }
    std::vector<int32_t> rows = Column1(s);
    EXPECT_TRUE(CloseStatementCursor(&s));
    DropStatement(&s);
    return rows;
  }
};

TEST_F(SqlEndToEndTest, QueryScrollsBothWaysAndClosesBackToPrepared) {
  Exec("insert into r values (1, 10, 'one')");
  Exec("insert into r values (2, 20, 'two')");
  Exec("insert into r values (3, 30, null)");
  Exec("commit");
  SqlStatement s;
  ASSERT_TRUE(PrepareStatement(&s, &sqlca_, "select a, c from r order by a"));
  // The count, the length of the column list and the column numbers below must agree: two columns,
  // numbered 1 and 2, so asking for column 3 gives null and kBadArgument.
  EXPECT_EQ(StatementResultColumnCount(&s), 2u);
  EXPECT_EQ(ColumnListLength(StatementFirstResultColumn(&s)), 2u);
  EXPECT_EQ(ResultColumnAt(StatementFirstResultColumn(&s), 3), nullptr);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kBadArgument));
  ClearError();
  // Names map to the same numbers counted from 1, which leaves 0 free to mean that no column has
  // the name.
  EXPECT_EQ(s.FindColumnByName("c"), 2);
  EXPECT_EQ(s.FindColumnByName("nosuch"), 0);
  // Base names come from the catalog.
  const DsColumnDescription base = s.DescribeBaseColumn(1);
  EXPECT_EQ(base.sqlcode, 0);
  EXPECT_EQ(base.name, "a");
  EXPECT_EQ(base.qualifier, "r");
  // A query is opened, not executed.
  EXPECT_FALSE(ExecuteStatementKind(&s));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kStatementNotExecutable));
  ClearError();
  ResultCursor* cursor = OpenStatementCursor(&s);
  ASSERT_NE(cursor, nullptr) << Code();
  EXPECT_EQ(s.state, SqlStatementState::kCursorOpen);
  EXPECT_EQ(StatementOfCursor(cursor), &s);
  // The order of these two reads matters. The first one ends after the last row, which is where
  // the backward read has to start to return 3, 2, 1; that one in turn ends before the first row.
  EXPECT_EQ(Column1(s), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Column1(s, true), (std::vector<int32_t>{3, 2, 1}));
  // Absolute positions count from 1, so 2 is the middle row of three.
  ASSERT_TRUE(CursorMoveAbsolute(&s, 2));
  EXPECT_EQ(IntAt(s, 1), 2);
  ASSERT_TRUE(CursorMoveLast(&s));
  EXPECT_EQ(IntAt(s, 1), 3);
  EXPECT_TRUE(ResultColumnIsNull(&s, 2));
  // Relative to the last row: 3 - 2 = 1, so the cursor lands on the first row, whose c is not
  // null.
  ASSERT_TRUE(CursorMoveRelative(&s, -2));
  EXPECT_EQ(IntAt(s, 1), 1);
  EXPECT_FALSE(ResultColumnIsNull(&s, 2));
  // Row 5 lies beyond the three rows, and the move reports this with a null result.
  EXPECT_EQ(CursorMove(cursor, FetchMode::kAbsolute, 5), nullptr);
  ClearError();
  // Before the first and after the last row are positions of their own: from there, one step next
  // or previous lands on row 1 or row 3 instead of skipping it.
  EXPECT_TRUE(CursorMoveBeforeFirst(&s));
  ASSERT_TRUE(CursorMoveNext(&s));
  EXPECT_EQ(IntAt(s, 1), 1);
  EXPECT_TRUE(CursorMoveAfterLast(&s));
  ASSERT_TRUE(CursorMovePrevious(&s));
  EXPECT_EQ(IntAt(s, 1), 3);
  EXPECT_EQ(StatementResultId(&s), cursor->Id());
  ASSERT_TRUE(CloseStatementCursor(&s));
  EXPECT_EQ(s.state, SqlStatementState::kPrepared);
  // True is also the answer when there is no open cursor to read from. Only the code tells this
  // apart from a column that really is null.
  EXPECT_TRUE(ResultColumnIsNull(&s, 1));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kStatementInvalid));
  ClearError();
  // The same plan serves a second opening.
  ASSERT_NE(OpenStatementCursor(&s), nullptr);
  EXPECT_EQ(Column1(s), (std::vector<int32_t>{1, 2, 3}));
  // Dropping with the cursor open closes it.
  EXPECT_TRUE(DropStatementChecked(&s));
  // The count is back at zero although the cursor was never closed explicitly the second time.
  EXPECT_EQ(db_->prepared_statements, 0);
}

TEST_F(SqlEndToEndTest, ParametersBindByPositionAndName) {
  SqlStatement insert;
  ASSERT_TRUE(PrepareStatement(&insert, &sqlca_, "insert into r values (?, :bee, ?)")) << Code();
  // Named and unnamed markers share one numbering from left to right, so :bee is parameter 2. The
  // lookup takes the name with its colon.
  EXPECT_EQ(StatementParamCount(&insert), 3u);
  EXPECT_EQ(StatementParamIndexByName(&insert, ":bee"), 2);
  // One prepared insert serves all four rows: executing it leaves it prepared, and the next round
  // only replaces the parameter values.
  for (int32_t a = 1; a <= 4; ++a) {
    DataValue key(SqlType::kInteger, 4);
    key.SetInt(a);
    DataValue b(SqlType::kInteger, 4);
    b.SetInt(a * 100);
    DataValue c(SqlType::kVarchar, 20);
    c.SetText("text");
    ASSERT_TRUE(SetStatementParam(&insert, 1, false, key));
    ASSERT_TRUE(SetStatementParam(&insert, 2, false, b));
    // The third argument is the null flag, and it wins over the value: for a = 2 and a = 4 column
    // c is stored as null although c holds "text".
    ASSERT_TRUE(SetStatementParam(&insert, 3, a % 2 == 0, c));
    ASSERT_TRUE(ExecuteStatementKind(&insert)) << Code() << " " << Param(1);
  }
  // Three parameters are numbered 1 to 3, so 4 is the first number that is not found.
  EXPECT_EQ(StatementParamAt(&insert, 4), nullptr);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kParameterNotFound));
  ClearError();
  DropStatement(&insert);
  EXPECT_EQ(Query("select a from r where c is null order by a"), (std::vector<int32_t>{2, 4}));

  SqlStatement select;
  ASSERT_TRUE(PrepareStatement(&select, &sqlca_, "select a from r where b > ? order by a desc"));
  DataValue bound(SqlType::kInteger, 4);
  // The rows hold b = 100, 200, 300 and 400. A bound of 150 leaves out only the first, and the
  // descending order gives 4, 3, 2.
  bound.SetInt(150);
  ASSERT_TRUE(SetStatementParam(&select, 1, false, bound));
  ASSERT_NE(OpenStatementCursor(&select), nullptr);
  EXPECT_EQ(Column1(select), (std::vector<int32_t>{4, 3, 2}));
  // Parameters are set while the statement is prepared, not while its cursor is open.
  EXPECT_FALSE(SetStatementParamNull(&select, 1));
  ClearError();
  ASSERT_TRUE(CloseStatementCursor(&select));
  ASSERT_TRUE(SetStatementParamNull(&select, 1));
  ASSERT_NE(OpenStatementCursor(&select), nullptr);
  // With the parameter null, b > ? is unknown for every row, so the same plan opens without error
  // but yields nothing.
  EXPECT_EQ(Column1(select), (std::vector<int32_t>{}));
  DropStatement(&select);
}

TEST_F(SqlEndToEndTest, DataChangesRunByKindAndReportTheirTarget) {
  Exec("insert into r values (1, 1, 'a')");
  Exec("insert into r values (2, 2, 'b')");
  struct Case {
    const char* text;
    SqlStatementKind kind;
    int32_t code;
  };
  // The cases build on each other, so their order matters. From (1,1) and (2,2) the update makes
  // (2,12); the insert from a select adds (11,1) and (12,12) and does not read the rows it adds;
  // the delete takes away 11. The last two change nothing: no row has a = 99, and the key 1 is
  // taken. What remains is b = 1, 12, 12 for a = 1, 2, 12.
  const std::vector<Case> cases = {
      {"update r set b = b + 10 where a = 2", SqlStatementKind::kUpdate, 0},
      {"insert into r select a + 10, b, c from r", SqlStatementKind::kInsertSelect, 0},
      {"delete from r where a = 11", SqlStatementKind::kDelete, 0},
      {"delete from r where a = 99", SqlStatementKind::kDelete,
       static_cast<int32_t>(SqlCode::kRowNotFound)},
      {"insert into r values (1, 0, 'dup')", SqlStatementKind::kInsertValues, -193},
  };
  for (const Case& c : cases) {
    SqlStatement s;
    ASSERT_TRUE(PrepareStatement(&s, &sqlca_, c.text)) << c.text << ": " << Code();
    EXPECT_EQ(s.kind, c.kind) << c.text;
    // The target table is known from the prepare alone, before anything runs, and for inserts as
    // well as for updates and deletes.
    EXPECT_EQ(StatementScanTableId(&s), db_->LookupTableId("r")) << c.text;
    // The result is not checked here because some cases are meant to end with a code; the
    // comparison of Code() covers both outcomes.
    ExecuteStatementKind(&s);
    EXPECT_EQ(Code(), c.code) << c.text;
    ClearError();
    // The execution cursor is gone again.
    EXPECT_EQ(s.open_cursor, nullptr);
    EXPECT_EQ(s.state, SqlStatementState::kPrepared);
  }
  EXPECT_EQ(Query("select b from r order by a"), (std::vector<int32_t>{1, 12, 12}));
  // Two lines with keys 20 and 21, clear of those already in r, so that the load cannot meet a
  // duplicate key and the query below can pick out the loaded rows by a >= 20.
  WriteFile("/db/rows.txt", "20,7,'l'\n21,8,'m'\n");
  SqlStatement load;
  ASSERT_TRUE(PrepareStatement(&load, &sqlca_, "load table r (a, b, c) from '/db/rows.txt'"))
      << Code();
  EXPECT_EQ(load.kind, SqlStatementKind::kLoadTable);
  EXPECT_TRUE(ExecuteStatementKind(&load)) << Code() << " " << Param(1);
  DropStatement(&load);
  EXPECT_EQ(Query("select b from r where a >= 20 order by a"), (std::vector<int32_t>{7, 8}));
  // DDL beside a prepared query waits for the query to go.
  SqlStatement q;
  // Being prepared is enough to block the DDL: this query is never opened.
  ASSERT_TRUE(PrepareStatement(&q, &sqlca_, "select a from r"));
  SqlStatement ddl;
  ASSERT_TRUE(PrepareStatement(&ddl, &sqlca_, "create index rb on r (b)"));
  // Preparing the DDL succeeds; the refusal comes when it is executed. It also leaves the
  // statement usable, as the same ddl runs below once q is dropped.
  EXPECT_FALSE(ExecuteStatementKind(&ddl));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSchemaBracketBusy));
  ClearError();
  DropStatement(&q);
  EXPECT_TRUE(ExecuteStatementKind(&ddl)) << Code();
}

TEST_F(SqlEndToEndTest, CompileErrorsFailThePrepareWithTheirPosition) {
  struct Case {
    const char* text;
    SqlCode code;
    uint32_t position;
  };
  // Positions are offsets from 0 to the start of the offending name. "select " is 7 characters
  // long, so nosuch is at 7; "select a from " is 14, and "select a fro " is 13.
  const std::vector<Case> cases = {
      {"select nosuch from r", SqlCode::kColumnNotFound, 7},
      {"select a from nosuch", SqlCode::kTableNotFound, 14},
      // "fro" reads as a column alias, so the parse fails at the table name.
      {"select a fro r", SqlCode::kSyntaxError, 13},
  };
  for (const Case& c : cases) {
    SqlStatement s;
    EXPECT_FALSE(PrepareStatement(&s, &sqlca_, c.text)) << c.text;
    EXPECT_EQ(Code(), static_cast<int32_t>(c.code)) << c.text;
    EXPECT_EQ(s.error_position, c.position) << c.text;
    // A failed prepare leaves the statement dropped, so no DropStatement is needed here. The error
    // position can still be read from it.
    EXPECT_EQ(s.state, SqlStatementState::kDropped);
    ClearError();
  }
  EXPECT_EQ(db_->prepared_statements, 0);
}

TEST_F(SqlEndToEndTest, PositionedChangesGoThroughTheOpenCursor) {
  Exec("insert into r values (1, 10, 'one')");
  Exec("insert into r values (2, 20, 'two')");
  Exec("commit");
  SqlStatement s;
  ASSERT_TRUE(PrepareStatementEx(&s, &sqlca_, "select a, b from r", PrepareMode::kUpdatable))
      << Code();
  // An open cursor stands before the first row, so the delete below has no current row until the
  // first move.
  ASSERT_NE(OpenStatementCursor(&s), nullptr);
  // Off a row nothing can be deleted.
  EXPECT_FALSE(StatementDeleteCurrentRow(&s));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kNoCurrentRow));
  ClearError();
  ASSERT_TRUE(CursorMoveNext(&s));
  EXPECT_TRUE(StatementDeleteCurrentRow(&s)) << Code();
  // The insert text is made from the result columns, with quoted names and one marker per column
  // in select-list order. It can still be asked for after the current row has been deleted.
  std::string text;
  ASSERT_TRUE(BuildInsertStatement(&s, text)) << Code();
  EXPECT_EQ(text, "INSERT INTO \"r\"(\"a\",\"b\") VALUES(?,?)");
  ASSERT_TRUE(CloseStatementCursor(&s));
  DropStatement(&s);
  // Row 1 was the one under the cursor, so only row 2 is left.
  EXPECT_EQ(Query("select a from r"), (std::vector<int32_t>{2}));
  // A result that cannot be changed is refused when an updatable one is asked for.
  EXPECT_FALSE(PrepareStatementEx(&s, &sqlca_, "select count(*) from r", PrepareMode::kUpdatable));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kQueryNotUpdatable));
  ClearError();
  // The refused prepare reused s after its drop and must not be counted either.
  EXPECT_EQ(db_->prepared_statements, 0);
}

// Updatable when it can be: a query that cannot be updated is read-only instead of refused, and
// any other failure keeps its own code.
TEST_F(SqlEndToEndTest, QueriesAreUpdatableWhenTheyCanBe) {
  struct Case {
    const char* text;
    int32_t code;
    bool read_only;
  };
  const int32_t not_updatable = static_cast<int32_t>(SqlCode::kQueryNotUpdatable);
  // A code of 0 means that nothing is expected beyond what an ordinary prepare reports. The query
  // on nowhere has 0 and still fails, with the code of the ordinary prepare. The read_only column
  // is compared only for queries that prepare. The two joins of systable and r differ just in the
  // select list: with r.a in it the result is updatable, without any column of r it is read-only.
  for (const Case& c :
       {Case{"select a, b from r", 0, false}, Case{"select count(*) from r", 0, true},
        Case{"select b, count(*) from r group by b", 0, true},
        Case{"select distinct b from r where a > 0", 0, true},
        Case{"select a from r for read only", 0, true},
        Case{"select a from r for update", 0, false},
        Case{"select count(*) from r for update", not_updatable, true},
        // The system tables are made from the catalog and cannot be changed through a cursor.
        Case{"select table_name from systable", 0, true},
        Case{"select index_name from sysindex for update", 0, true},
        Case{"select t.table_name, r.a from systable t, r", 0, false},
        Case{"select t.table_name from systable t, r", 0, true},
        Case{"select a from nowhere", 0, true}}) {
    SqlStatement expected;
    // The ordinary prepare is the yardstick: its outcome and code are noted first, then cleared,
    // so that the second prepare starts with no code set.
    const bool ordinary = PrepareStatementEx(&expected, &sqlca_, c.text, PrepareMode::kOrdinary);
    const int32_t ordinary_code = Code();
    ClearError();
    DropStatement(&expected);
    SqlStatement s;
    const bool ok = PrepareStatementEx(&s, &sqlca_, c.text, PrepareMode::kUpdatableWhenPossible);
    if (c.code != 0 || !ordinary) {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(Code(), c.code != 0 ? c.code : ordinary_code) << c.text;
      EXPECT_NE(Code(), 0) << c.text;
      ClearError();
      continue;
    }
    ASSERT_TRUE(ok) << c.text << ": " << Code();
    EXPECT_EQ((s.compile_flags & kCompileReadOnly) != 0, c.read_only) << c.text;
    DropStatement(&s);
  }
  EXPECT_EQ(db_->prepared_statements, 0);
}

// Every change here follows one order: stand on a row, begin the update, set columns, then apply
// or cancel. The three parts cover an update across two tables, one that fails when applied, and
// one that is cancelled.
TEST_F(SqlEndToEndTest, UpdateModeLocatesAndSetsColumnsOfEveryTableOfTheQuery) {
  Exec("create table q (k integer primary key, r integer not null, d varchar(10))");
  Exec("insert into r values (1, 10, 'one')");
  Exec("insert into r values (2, 20, 'two')");
  Exec("insert into q values (7, 1, 'seven')");
  Exec("insert into q values (8, 2, 'eight')");
  Exec("commit");
  // A join, sorted: the result is read through a keyset, and its changes reach the base rows.
  const char* text = "select r.b, q.d, r.a + 1 from r, q where q.r = r.a order by q.k desc";
  {
    SqlStatement s;
    ASSERT_TRUE(PrepareStatementEx(&s, &sqlca_, text, PrepareMode::kUpdatable)) << Code();
    ASSERT_NE(OpenStatementCursor(&s), nullptr) << Code();
    ASSERT_TRUE(CursorMoveNext(&s));
    // The descending order on q.k puts the row with k = 8 first. It joins r through a = 2, hence b
    // = 20.
    EXPECT_EQ(IntAt(s, 1), 20);
    // A row inserted through a keyset goes to its one base table; this one has two. Without a
    // keyset, two tables leave no way to choose.
    SqlStatement sorted;
    ASSERT_TRUE(PrepareStatementEx(&sorted, &sqlca_, "select r.b, q.d from r, q order by q.d",
                                   PrepareMode::kUpdatable))
        << Code();
    // rfind with a start of 0 can match only at the beginning, so this checks that the plan text
    // starts with "keyset".
    ASSERT_EQ(StatementPlanText(&sorted).rfind("keyset", 0), 0u) << StatementPlanText(&sorted);
    ASSERT_NE(OpenStatementCursor(&sorted), nullptr) << Code();
    std::string insert;
    EXPECT_FALSE(BuildInsertStatement(&sorted, insert));
    EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kQueryNotUpdatable));
    ClearError();
    DropStatement(&sorted);
    // Both statements join two tables, but the reason for the refusal differs: the one above is
    // reported as not updatable, this one as having several tables. Keep the two codes apart.
    EXPECT_FALSE(BuildInsertStatement(&s, insert));
    EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSeveralTables));
    ClearError();
    StatementUpdateTarget target;
    // Only in update mode.
    EXPECT_FALSE(StatementLocateResultColumn(&s, 1, target));
    EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kNotUpdatable));
    ClearError();
    ASSERT_TRUE(StatementBeginUpdate(&s)) << Code();
    // Result columns are counted from 1, while target.column counts the table's columns from 0:
    // result column 2 is q.d, which is column 2 of (k, r, d), and result column 1 is r.b, column 1
    // of (a, b, c).
    ASSERT_TRUE(StatementLocateResultColumn(&s, 2, target)) << Code();
    EXPECT_EQ(target.table->name, "q");
    EXPECT_EQ(target.column, 2);
    ASSERT_TRUE(StatementLocateResultColumn(&s, 1, target)) << Code();
    EXPECT_EQ(target.table->name, "r");
    EXPECT_EQ(target.column, 1);
    struct Refused {
      uint32_t column;
      SqlCode code;
    };
    // Column 3 exists but is the expression r.a + 1, so there is no base column to write. 4 and 0
    // lie outside the range 1 to 3 and are bad arguments instead.
    for (const Refused& c : {Refused{3, SqlCode::kNotUpdatable}, Refused{4, SqlCode::kBadArgument},
                             Refused{0, SqlCode::kBadArgument}}) {
      EXPECT_FALSE(StatementLocateResultColumn(&s, c.column, target)) << c.column;
      EXPECT_EQ(Code(), static_cast<int32_t>(c.code)) << c.column;
      ClearError();
    }
    DataValue value(SqlType::kInteger, 4);
    value.SetInt(21);
    ASSERT_TRUE(StatementSetUpdateColumn(&s, 1, false, &value, false)) << Code();
    // The new value can be read through the cursor at once, before it is applied.
    EXPECT_EQ(IntAt(s, 1), value.GetInt());
    // With the null flag set no value is needed, hence the null pointer.
    ASSERT_TRUE(StatementSetUpdateColumn(&s, 2, true, nullptr, false)) << Code();
    EXPECT_TRUE(ResultColumnIsNull(&s, 2));
    // One apply writes to both tables: r.b for a = 2 and q.d for k = 8. The queries below read the
    // tables afresh to confirm it.
    ASSERT_TRUE(StatementApplyUpdate(&s)) << Code();
    ASSERT_TRUE(CloseStatementCursor(&s));
    DropStatement(&s);
    EXPECT_EQ(Query("select b from r where a = 2"), (std::vector<int32_t>{21}));
    EXPECT_EQ(Query("select k from q where d is null"), (std::vector<int32_t>{8}));
  }
  // A change that cannot be written fails whole; the cursor stays on its row.
  {
    Exec("insert into r values (3, 30, 'three')");
    Exec("commit");
    SqlStatement s;
    ASSERT_TRUE(
        PrepareStatement(&s, &sqlca_, "select a, b from r where a > 0 order by a for update"));
    ASSERT_NE(OpenStatementCursor(&s), nullptr) << Code();
    ASSERT_TRUE(CursorMoveAbsolute(&s, 2));
    ASSERT_TRUE(StatementBeginUpdate(&s)) << Code();
    DataValue taken(SqlType::kInteger, 4);
    // The cursor is on a = 2 and the key 3 belongs to the row just inserted. Setting the column
    // works; the conflict only comes out when the update is applied.
    taken.SetInt(3);
    ASSERT_TRUE(StatementSetUpdateColumn(&s, 1, false, &taken, false)) << Code();
    EXPECT_FALSE(StatementApplyUpdate(&s));
    EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kPrimaryKeyNotUnique));
    ClearError();
    EXPECT_EQ(IntAt(s, 1), 3);  // the buffer keeps what was set until the caller puts it back
    ASSERT_TRUE(CursorMoveNext(&s));
    EXPECT_EQ(IntAt(s, 1), 3);
    // Column 1 was 3 in the buffer already, so it cannot show that the cursor moved. The 30 can:
    // the row with a = 2 does not have that value.
    EXPECT_EQ(IntAt(s, 2), 30);
    ASSERT_TRUE(CloseStatementCursor(&s));
    DropStatement(&s);
    EXPECT_EQ(Query("select a from r order by a"), (std::vector<int32_t>{1, 2, 3}));
  }
  // A cancelled update, its row put back, leaves the row as it is stored.
  SqlStatement s;
  ASSERT_TRUE(PrepareStatement(&s, &sqlca_, "select b from r where a = 1 for update")) << Code();
  ASSERT_NE(OpenStatementCursor(&s), nullptr) << Code();
  ASSERT_TRUE(CursorMoveNext(&s));
  ASSERT_TRUE(StatementBeginUpdate(&s)) << Code();
  std::vector<std::vector<uint8_t>> stored;
  // The images have to be saved before the first set, because setting a column overwrites the row
  // that is read through the cursor.
  StatementSaveRowImages(&s, stored);
  DataValue value(SqlType::kInteger, 4);
  value.SetInt(99);
  ASSERT_TRUE(StatementSetUpdateColumn(&s, 1, false, &value, false)) << Code();
  EXPECT_EQ(IntAt(s, 1), 99);
  StatementCancelUpdate(&s);
  // Cancelling ends the update, and putting the saved images back is a step of its own; after
  // both, b reads 10 again instead of 99.
  StatementRestoreRowImages(&s, stored);
  EXPECT_EQ(IntAt(s, 1), 10);
  // After a cancel a new update can begin. The cursor is then closed while that update is still
  // open, and the stored row keeps its 10.
  ASSERT_TRUE(StatementBeginUpdate(&s)) << Code();
  ASSERT_TRUE(CloseStatementCursor(&s));
  DropStatement(&s);
  EXPECT_EQ(Query("select b from r where a = 1"), (std::vector<int32_t>{10}));
}

TEST_F(SqlEndToEndTest, RowFilterSelectsRowsThatMeetAnyCondition) {
  Exec("create publication p1 (table r where a > 1)");
  Exec("create publication p2 (table r where b = 2)");
  Exec("create publication p3 (table r where c = 'never')");
  const uint16_t id = db_->LookupTableId("r");
  TableDefinition& r = *db_->Table(id);
  // The mask has one bit per publication, at the index FindPublication returns. p3 is left out, so
  // its condition plays no part in this filter.
  const uint64_t mask =
      (uint64_t{1} << db_->FindPublication("p1")) | (uint64_t{1} << db_->FindPublication("p2"));
  std::unique_ptr<PublicationRowFilter> filter = CreatePubSync(*db_, r, mask);
  ASSERT_NE(filter, nullptr) << Code();
  RowBuffer row(r.layout);
  // Builds a row with all columns null, then fills a and, if given, b. The null bit must be
  // cleared along with setting the value. Buffer columns count from 0, and c stays null
  // throughout.
  const auto test = [&](int32_t a, std::optional<int32_t> b) {
    row.Clear();
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    row.Column(0).SetInt(a);
    if (b) {
      row.SetNullBit(1, false);
      row.Column(1).SetInt(*b);
    }
    return filter->RowSatisfies(row);
  };
  // The conditions are joined by "or". (0, 2) passes through p2 alone. For (0, null) a > 1 is
  // false and b = 2 unknown, which is not enough. For (5, null) a > 1 is true and the unknown does
  // not matter. (1, 3) meets neither.
  EXPECT_TRUE(test(0, 2));
  EXPECT_FALSE(test(0, std::nullopt));
  EXPECT_TRUE(test(5, std::nullopt));
  EXPECT_FALSE(test(1, 3));
  // Opening again drops the first statement: one prepared statement at a time.
  auto* pub = static_cast<DsPubSync*>(filter.get());
  ASSERT_TRUE(pub->Open(r));
  EXPECT_EQ(db_->prepared_statements, 1);
  EXPECT_TRUE(test(0, 2));
  // The filter owns its prepared statement, so destroying it must bring the count back to zero.
  filter.reset();
  EXPECT_EQ(db_->prepared_statements, 0);

  // The engine's upload count reaches the same filter through the installed factory.
  InstallStatementHooks();
  Exec("insert into r values (0, 2, 'x')");
  Exec("insert into r values (1, null, 'y')");
  Exec("insert into r values (5, null, 'z')");
  Exec("commit");
  // Of the three rows, (0, 2) meets p2 and (5, null) meets p1, while (1, null) meets neither: the
  // count is 2. No row has c = 'never', so p3 counts 0.
  EXPECT_EQ(CountUploadRows(*db_, "p1,p2", 0), 2u) << Code();
  EXPECT_EQ(CountUploadRows(*db_, "p3", 0), 0u) << Code();
}

// Rows changed one after the other through the cursor: each is met once going on, and a walk back
// meets each once with its new value.
TEST_F(SqlEndToEndTest, RowsWrittenThroughTheCursorAreNotMetAgain) {
  // These indexes cover the columns that the third and fourth queries filter on. Since b is also
  // the column being changed, an update moves the row's entry within rb while the cursor is open.
  Exec("create index rc on r (c)");
  Exec("create index rb on r (b)");
  Exec("insert into r values (1, 10, 'a1')");
  Exec("insert into r values (2, 20, 'a2')");
  Exec("insert into r values (3, 30, 'a3')");
  Exec("commit");
  struct Case {
    const char* text;
    bool walk_back;
  };
  // Counts the queries run so far. Each one adds 1 to every b, so the fourth finds 13, 23 and 33
  // and turns them into 14, 24 and 34, which its list names as well. A row changed from 13 to 14
  // is thus still ahead of the cursor and must not be returned a second time.
  int32_t added = 0;
  for (const Case& c :
       {Case{"select a, b from r for update", true},
        Case{"select a, b from r where a > 0 order by a for update", true},
        Case{"select a, b from r where c >= 'a' for update", false},
        // Each changed row moves on into the next range of the list.
        Case{"select a, b from r where b in (13, 14, 23, 24, 33, 34) for update", true}}) {
    ++added;
    SqlStatement s;
    ASSERT_TRUE(PrepareStatement(&s, &sqlca_, c.text)) << Code();
    ASSERT_NE(OpenStatementCursor(&s), nullptr) << Code();
    std::vector<int32_t> met;
    // The limit of 10 ends the loop if changed rows keep coming back, so that such a failure shows
    // as a wrong list and not as a test that never ends.
    while (met.size() < 10 && CursorMoveNext(&s)) {
      met.push_back(IntAt(s, 1));
      ASSERT_TRUE(StatementBeginUpdate(&s)) << Code();
      DataValue b(SqlType::kInteger, 4);
      // The new value is computed from what the cursor delivers, so a row met twice would also end
      // up with a b that is too high.
      b.SetInt(IntAt(s, 2) + 1);
      ASSERT_TRUE(StatementSetUpdateColumn(&s, 2, false, &b, false)) << Code();
      ASSERT_TRUE(StatementApplyUpdate(&s)) << Code();
    }
    ClearError();
    EXPECT_EQ(met, (std::vector<int32_t>{1, 2, 3})) << c.text;
    if (c.walk_back) {
      std::vector<int32_t> back;
      while (back.size() < 10 && CursorMovePrevious(&s)) back.push_back(IntAt(s, 2));
      ClearError();
      // The walk starts after the last row and returns the values just written: 31, 21, 11 for the
      // first query.
      EXPECT_EQ(back, (std::vector<int32_t>{30 + added, 20 + added, 10 + added})) << c.text;
    }
    ASSERT_TRUE(CloseStatementCursor(&s));
    DropStatement(&s);
  }
  EXPECT_EQ(Query("select b from r order by a"),
            (std::vector<int32_t>{10 + added, 20 + added, 30 + added}));
}

TEST_F(SqlEndToEndTest, SortedJoinWithASystemTableKeepsItsRows) {
  Exec("insert into r values (1, 10, 'one')");
  Exec("insert into r values (2, 20, 'two')");
  Exec("commit");
  // A system table's rows are made as they are read and cannot be read again by a key: the
  // sort keeps the values, and the result is read-only.
  SqlStatement s;
  ASSERT_TRUE(PrepareStatementEx(&s, &sqlca_,
                                 "select r.a, t.table_name from systable t, r "
                                 "where t.table_name = 'r' order by r.b desc",
                                 PrepareMode::kUpdatableWhenPossible))
      << Code();
  // Asking for an updatable result when possible does not fail here; the statement records in its
  // flags that it became read-only.
  EXPECT_NE(s.compile_flags & kCompileReadOnly, 0);
  ASSERT_NE(OpenStatementCursor(&s), nullptr) << Code();
  // The condition keeps one row of systable, so the join has one row for each row of r. Sorted by
  // b descending, 20 comes before 10, which gives a = 2, then 1.
  EXPECT_EQ(Column1(s), (std::vector<int32_t>{2, 1}));
  CloseStatementCursor(&s);
  DropStatement(&s);
}

// Beside a system table, the rows of the query's other tables can be changed through its cursor;
// the system table's own columns and rows cannot.
TEST_F(SqlEndToEndTest, PositionedChangesPassOverSystemTables) {
  Exec("insert into r values (1, 10, 'one')");
  Exec("insert into r values (2, 20, 'two')");
  Exec("commit");
  SqlStatement s;
  ASSERT_TRUE(PrepareStatementEx(&s, &sqlca_,
                                 "select r.b, t.table_name from r, systable t "
                                 "where t.table_name = 'r' and r.a = 1",
                                 PrepareMode::kUpdatable))
      << Code();
  ASSERT_NE(OpenStatementCursor(&s), nullptr) << Code();
  ASSERT_TRUE(CursorMoveNext(&s)) << Code();
  ASSERT_TRUE(StatementBeginUpdate(&s)) << Code();
  DataValue value(SqlType::kInteger, 4);
  value.SetInt(77);
  // Column 1 comes from r and can be set. Column 2 comes from systable and is refused, but this
  // refusal does not end the update: the value 77 is still there to be applied.
  EXPECT_TRUE(StatementSetUpdateColumn(&s, 1, false, &value, false)) << Code();
  DataValue text(SqlType::kVarchar, 10);
  text.SetText("zz");
  EXPECT_FALSE(StatementSetUpdateColumn(&s, 2, false, &text, false));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kNotUpdatable));
  ClearError();
  EXPECT_TRUE(StatementApplyUpdate(&s)) << Code();
  // One table can take the delete: the system table is not among them.
  EXPECT_TRUE(StatementDeleteCurrentRow(&s)) << Code();
  ASSERT_TRUE(CloseStatementCursor(&s));
  DropStatement(&s);
  // The row with a = 1 was first changed to 77 and then deleted, so neither 10 nor 77 may appear,
  // and the row the query did not select is untouched.
  EXPECT_EQ(Query("select b from r"), (std::vector<int32_t>{20}));
}

}  // namespace
}  // namespace zm
