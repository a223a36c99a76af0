// A prepared query run again and again: every execution starts before its first row with the
// parameters bound for it, whatever the one before left behind (a walk cut short, a move to the
// last row, a column found by name), and the cursors of the runs never pile up on the connection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"
#include "zmprov/api/objects/result_set/result_set.h"

namespace zm_test {
namespace {

constexpr int32_t kRows = 10;
// More runs than a connection may have cursors open, so that a record left behind shows.
constexpr int kRuns = 150;
constexpr int32_t kTextRoom = 16;

class RepeatedQueryTest : public OpenConnectionTest {
 protected:
  void SetUp() override {
    OpenConnectionTest::SetUp();
    if (HasFatalFailure()) return;
    Run("CREATE TABLE r (k INTEGER PRIMARY KEY, s VARCHAR(10) NOT NULL)");
    ZMPrepStmt* insert = Prepare("INSERT INTO r VALUES (?, ?)");
    ASSERT_NE(insert, nullptr);
    for (int32_t k = 1; k <= kRows; ++k) {
      const std::u16string text = Wide("s" + std::to_string(k));
      ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, k), 1);
      ASSERT_EQ(ZMNativePrepStmtSetParameterString(insert, 1, text.c_str()), 1);
      ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
    }
    ZMNativePrepStmtClose(insert);
  }
  // The key and text of the current row, as "k:s".
  std::string Row(ZMResultSet* rows) {
    int32_t key = -1;
    char16_t text[kTextRoom] = {};
    EXPECT_EQ(ZMNativeResultSetGetInt32(rows, 0, &key), 1) << Code();
    EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, text, kTextRoom), 1) << Code();
    return std::to_string(key) + ":" + Narrow(text);
  }
};

TEST_F(RepeatedQueryTest, EachRunStartsAfreshWhateverTheRunBeforeLeft) {
  ZMPrepStmt* query = Prepare("SELECT k, s FROM r WHERE k >= ? ORDER BY k");
  ASSERT_NE(query, nullptr);
  for (int run = 0; run < kRuns; ++run) {
    const int32_t low = run % kRows + 1;
    ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(query, 0, low), 1) << Code();
    ZMResultSet* rows = nullptr;
    ASSERT_EQ(ZMNativePrepStmtExecuteQuery(query, &rows), 1) << "run " << run << ": " << Code();
    ASSERT_NE(rows, nullptr);
    uint8_t answer = 0;
    ASSERT_EQ(ZMNativeResultSetIsBeforeFirst(rows, &answer), 1);
    EXPECT_EQ(answer, 1) << "run " << run;
    uint8_t found = 0;
    switch (run % 4) {
      case 0: {  // every row
        std::vector<std::string> seen;
        while (ZMNativeResultSetNext(rows, &found) == 1 && found == 1) seen.push_back(Row(rows));
        ASSERT_EQ(seen.size(), static_cast<size_t>(kRows - low + 1)) << "run " << run;
        EXPECT_EQ(seen.front(), std::to_string(low) + ":s" + std::to_string(low));
        EXPECT_EQ(seen.back(), std::to_string(kRows) + ":s" + std::to_string(kRows));
        break;
      }
      case 1:  // one row, then the walk is cut short
        ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
        ASSERT_EQ(found, 1);
        EXPECT_EQ(Row(rows), std::to_string(low) + ":s" + std::to_string(low));
        break;
      case 2:  // to the last row and a step back
        ASSERT_EQ(ZMNativeResultSetLast(rows, &found), 1);
        ASSERT_EQ(found, 1);
        EXPECT_EQ(Row(rows), std::to_string(kRows) + ":s" + std::to_string(kRows));
        ASSERT_EQ(ZMNativeResultSetRelative(rows, -1, &found), 1);
        EXPECT_EQ(found, low < kRows ? 1 : 0);
        break;
      default: {  // a column by name, in both widths
        zm::api::ZMResultSetImpl& impl = zm::api::ResultSetOf(rows);
        EXPECT_EQ(impl.ColumnByName(u"s"), 2);
        EXPECT_EQ(impl.ColumnByName("k"), 1);
        EXPECT_EQ(impl.ColumnByName(u"nothing"), 0);
        ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
        EXPECT_EQ(found, 1);
        break;
      }
    }
    ZMNativeResultSetClose(rows);
  }
  // The statement still runs once more, and no cursor of the runs holds up a schema change.
  ZMNativePrepStmtClose(query);
  Run("CREATE TABLE after_runs (a INTEGER PRIMARY KEY)");
}

TEST_F(RepeatedQueryTest, AFailedRunLeavesTheStatementReadyForTheNext) {
  ZMPrepStmt* query = Prepare("SELECT k, s FROM r WHERE k = ?");
  ASSERT_NE(query, nullptr);
  ZMResultSet* rows = nullptr;
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(query, 0, 3), 1);
  ASSERT_EQ(ZMNativePrepStmtExecuteQuery(query, &rows), 1) << Code();
  ZMResultSet* second = nullptr;
  EXPECT_EQ(ZMNativePrepStmtExecuteQuery(query, &second), 0);
  EXPECT_EQ(Code(), ZM_SQLE_CURSOR_ALREADY_OPEN);
  EXPECT_EQ(second, nullptr);
  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  EXPECT_EQ(Row(rows), "3:s3");
  ZMNativeResultSetClose(rows);

  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(query, 0, 7), 1);
  ASSERT_EQ(ZMNativePrepStmtExecuteQuery(query, &rows), 1) << Code();
  ASSERT_EQ(ZMNativeResultSetNext(rows, &found), 1);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(Row(rows), "7:s7");
  ZMNativeResultSetNext(rows, &found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  // Closed with its result set open: the result set reads on and goes last.
  ZMNativePrepStmtClose(query);
  ASSERT_EQ(ZMNativeResultSetFirst(rows, &found), 1);
  EXPECT_EQ(Row(rows), "7:s7");
  ZMNativeResultSetClose(rows);
  Run("CREATE TABLE after_runs (a INTEGER PRIMARY KEY)");
}

}  // namespace
}  // namespace zm_test
