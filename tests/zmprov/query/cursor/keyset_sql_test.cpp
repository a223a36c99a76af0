#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zmprov/engine/txn/txn_fixture.h"
#include "zmprov/engine/value/value_ref.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {
namespace {

// Sorted updatable queries read through a keyset. The sort keeps the values the select list
// reads with each row's key, and stands for the re-read of the row while its table is unchanged.
// Table r holds (a, b, c) = (1, 10, 'd'), (2, 20, 'c'), (3, 30, 'b'), (4, 40, 'a').
class KeysetSqlTest : public TxnFixture {
 protected:
  static constexpr const char* kSorted = "select a, b from r order by c for update";

  void SetUp() override {
    TxnFixture::SetUp();
    Exec("create table r (a integer primary key, b integer, c varchar(20))");
    for (const char* row :
         {"insert into r values (1, 10, 'd')", "insert into r values (2, 20, 'c')",
          "insert into r values (3, 30, 'b')", "insert into r values (4, 40, 'a')", "commit"}) {
      Exec(row);
    }
  }
  void TearDown() override {
    if (open_) {
      CloseStatementCursor(&s_);
      DropStatement(&s_);
    }
    TxnFixture::TearDown();
  }
  void Exec(const std::string& text) {
    SqlStatement s;
    ASSERT_TRUE(PrepareStatement(&s, &sqlca_, text.c_str())) << text << ": " << Code();
    ASSERT_TRUE(ExecuteStatementKind(&s)) << text << ": " << Code();
    ASSERT_TRUE(DropStatement(&s));
    ClearError();
  }
  void Open(const char* text) {
    ASSERT_TRUE(PrepareStatement(&s_, &sqlca_, text)) << text << ": " << Code();
    ASSERT_NE(OpenStatementCursor(&s_), nullptr) << Code();
    open_ = true;
  }
  void Close() {
    ASSERT_TRUE(CloseStatementCursor(&s_));
    DropStatement(&s_);
    open_ = false;
  }
  int32_t IntAt(uint32_t n) {
    DataValue v(SqlType::kInteger, 4);
    EXPECT_TRUE(FetchResultColumn(&s_, n, v)) << Code();
    return v.GetInt();
  }
  // "a:b" of the next (or previous) row, or "end".
  std::string Move(bool backward = false) {
    const bool on = backward ? CursorMovePrevious(&s_) : CursorMoveNext(&s_);
    if (!on) {
      ClearError();
      return "end";
    }
    return std::to_string(IntAt(1)) + ":" + std::to_string(IntAt(2));
  }
  std::vector<std::string> Rest(bool backward = false) {
    std::vector<std::string> out;
    for (std::string row = Move(backward); row != "end"; row = Move(backward)) out.push_back(row);
    return out;
  }
  std::vector<int32_t> Query(const std::string& text) {
    SqlStatement s;
    EXPECT_TRUE(PrepareStatement(&s, &sqlca_, text.c_str())) << text << ": " << Code();
    std::vector<int32_t> out;
    if (OpenStatementCursor(&s) == nullptr) {
      ADD_FAILURE() << text << ": " << Code();
      return out;
    }
    DataValue v(SqlType::kInteger, 4);
    while (CursorMoveNext(&s) && FetchResultColumn(&s, 1, v)) out.push_back(v.GetInt());
    ClearError();
    CloseStatementCursor(&s);
    DropStatement(&s);
    return out;
  }

  SqlStatement s_;
  bool open_ = false;
};

TEST_F(KeysetSqlTest, RowsScrollBothWaysAndShowChangesMadeAfterTheSort) {
  Open(kSorted);
  EXPECT_EQ(Rest(), (std::vector<std::string>{"4:40", "3:30", "2:20", "1:10"}));
  EXPECT_EQ(Rest(true), (std::vector<std::string>{"1:10", "2:20", "3:30", "4:40"}));
  ASSERT_EQ(Move(), "4:40");
  // Another statement changes a row the cursor has not reached: the order stays that of the
  // sort, the values are the new ones, also for a change that the next commit seals.
  Exec("update r set b = 21, c = 'z' where a = 2");
  EXPECT_EQ(Move(), "3:30");
  EXPECT_EQ(Move(), "2:21");
  Exec("commit");
  EXPECT_EQ(Move(true), "3:30");
  // A row deleted since the sort cannot be read again.
  Exec("delete from r where a = 1");
  EXPECT_EQ(Move(), "2:21");
  EXPECT_FALSE(CursorMoveNext(&s_));
  ClearError();
  Close();
  // Executed again, the cursor sorts the rows as they are now.
  Open(kSorted);
  EXPECT_EQ(Rest(), (std::vector<std::string>{"4:40", "3:30", "2:21"}));
}

TEST_F(KeysetSqlTest, PositionedChangesOnAKeptRowKeepTheColumnsTheQueryDoesNotRead) {
  Open(kSorted);
  ASSERT_EQ(Move(), "4:40");
  ASSERT_EQ(Move(), "3:30");
  ASSERT_TRUE(StatementBeginUpdate(&s_)) << Code();
  DataValue value(SqlType::kInteger, 4);
  value.SetInt(33);
  ASSERT_TRUE(StatementSetUpdateColumn(&s_, 2, false, &value, false)) << Code();
  ASSERT_TRUE(StatementApplyUpdate(&s_)) << Code();
  EXPECT_EQ(Move(), "2:20");
  EXPECT_EQ(Move(true), "3:33");
  Close();
  EXPECT_EQ(Query("select a from r where b = 33 and c = 'b'"), (std::vector<int32_t>{3}));
  // A delete of the first row, read from what the sort kept.
  Open(kSorted);
  ASSERT_EQ(Move(), "4:40");
  ASSERT_TRUE(StatementDeleteCurrentRow(&s_)) << Code();
  Close();
  EXPECT_EQ(Query("select a from r order by a"), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(KeysetSqlTest, RowsTooLargeToKeepAreReadAgainInstead) {
  Exec("create table w (k integer primary key, x varchar(30000), y varchar(30000))");
  Exec("insert into w values (1, 'b', 'x')");
  Exec("insert into w values (2, 'a', 'y')");
  Exec("commit");
  // The sort's own value and the two kept columns together would pass the largest row.
  Open("select k, length(x || y) from w order by x || y for update");
  EXPECT_EQ(Rest(), (std::vector<std::string>{"2:2", "1:2"}));
  Close();
}

}  // namespace
}  // namespace zm
