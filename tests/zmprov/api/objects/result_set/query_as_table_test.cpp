/*
 * Runs the table calls on the result set of a query and compares the connection's code after each
 * with the expected one. All calls share one open result set and one found flag, so the loop
 * resets the flag before each call. The result set is then closed and a second query counts the
 * rows, to show that the table kept them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"

namespace zm_test {
namespace {

constexpr int32_t kNotATable = -749;
constexpr int32_t kNoIndex = -187;

using QueryAsTableTest = OpenConnectionTest;

// A query's result set answers the table calls too: inserts are refused, emptying does nothing
// and raises nothing, and every key search finds no index to search by.
TEST_F(QueryAsTableTest, TableCallsOnAQueryResult) {
  Run("CREATE TABLE q (k INTEGER PRIMARY KEY, v INTEGER)");
  Run("INSERT INTO q VALUES (1, 10)");
  Run("INSERT INTO q VALUES (2, 20)");
  // The table has a primary key, yet the searches below still expect kNoIndex, because they go
  // through the query's result and not the table itself.
  ZMPrepStmt* select = Prepare("SELECT k, v FROM q");
  ASSERT_NE(select, nullptr) << Code();
  ZMResultSet* rows = nullptr;
  ASSERT_EQ(ZMNativePrepStmtExecuteQuery(select, &rows), 1) << Code();

  struct Case {
    const char* name;
    std::function<void()> call;
    int32_t code;
  };
  uint8_t found = 7;
  const std::vector<Case> cases = {
      {"InsertBegin", [&] { ZMNativeTableInsertBegin(rows); }, kNotATable},
      {"Insert", [&] { ZMNativeTableInsert(rows); }, kNotATable},
      {"DeleteAllRows", [&] { ZMNativeTableDeleteAllRows(rows); }, 0},
      {"TruncateTable", [&] { ZMNativeTableTruncateTable(rows); }, 0},
      {"LookupBegin", [&] { ZMNativeTableLookupBegin(rows); }, kNoIndex},
      {"LookupForward", [&] { ZMNativeTableLookupForward(rows, 1, &found); }, kNoIndex},
      {"LookupBackward", [&] { ZMNativeTableLookupBackward(rows, 1, &found); }, kNoIndex},
      {"FindBegin", [&] { ZMNativeTableFindBegin(rows); }, kNoIndex},
      {"FindFirst", [&] { ZMNativeTableFindFirst(rows, 1, &found); }, kNoIndex},
      {"FindLast", [&] { ZMNativeTableFindLast(rows, 1, &found); }, kNoIndex},
      {"FindNext", [&] { ZMNativeTableFindNext(rows, 1, &found); }, kNoIndex},
      {"FindPrevious", [&] { ZMNativeTableFindPrevious(rows, 1, &found); }, kNoIndex},
  };
  for (const Case& c : cases) {
    // 7 is neither yes nor no, so a 1 left by an earlier call cannot be mistaken for this call's
    // answer.
    found = 7;
    c.call();
    // The emptying calls follow two refused inserts, so their 0 also shows that the earlier -749
    // does not linger.
    EXPECT_EQ(Code(), c.code) << c.name;
    EXPECT_NE(found, 1) << c.name;
  }
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);

  // Neither emptying call touched the table.
  ZMPrepStmt* count = Prepare("SELECT count(*) FROM q");
  ASSERT_NE(count, nullptr) << Code();
  ASSERT_EQ(ZMNativePrepStmtExecuteQuery(count, &rows), 1) << Code();
  uint8_t more = 0;
  int32_t total = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &more), 1);
  ASSERT_EQ(ZMNativeResultSetGetInt32(rows, 0, &total), 1);
  // Both inserted rows must still be there; a working delete or truncate would give 0.
  EXPECT_EQ(total, 2);
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(count);
}

}  // namespace
}  // namespace zm_test
