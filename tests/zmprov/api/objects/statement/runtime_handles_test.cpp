// The runtime's statement handles as the objects use them: describes, handle reuse, one-shot
// statements, cursor names, fetches into host variables and changes through a named cursor, on
// a table with one row.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"

namespace zm_test {
namespace {

using zm::runtime::ReuseMode;
using zm::runtime::SQLDA;

constexpr const char* kSelect = "SELECT a AS x, b, g, l FROM m";
constexpr const char* kSelectNone = "SELECT a AS x, b, g, l FROM m WHERE a < 0";
constexpr const char* kInsert = "INSERT INTO m VALUES (?, ?, ?, ?)";

class RuntimeHandlesTest : public ConnectionExportsTest {
 protected:
  void SetUp() override {
    ConnectionExportsTest::SetUp();
    CreateDatabase();
    connection_ = Open();
    ASSERT_NE(connection_, nullptr) << code_;
    ASSERT_EQ(Run("CREATE TABLE m (a INTEGER PRIMARY KEY, b VARCHAR(40), g UNIQUEIDENTIFIER, "
                  "l LONG VARCHAR)"),
              0);
    ASSERT_EQ(Run("INSERT INTO m VALUES (1, 'one', NULL, NULL)"), 0);
  }
  void TearDown() override {
    Close(connection_);
    ConnectionExportsTest::TearDown();
  }

  // Prepares, executes and closes a statement through the exports: its SQLCODE.
  int32_t Run(const std::string& sql) {
    ZMPrepStmt* statement = nullptr;
    const std::u16string text = Wide(sql);
    if (ZMNativePrepStmtPrepare(connection_, text.c_str(), &statement) != 1) {
      return ZMNativeConnGetErrorCode(connection_);
    }
    ZMNativePrepStmtExecuteStatement(statement);
    const int32_t code = ZMNativeConnGetErrorCode(connection_);
    ZMNativePrepStmtClose(statement);
    return code;
  }
  // A schema change runs only while no other statement of the database is prepared.
  int32_t SchemaChangeCode() {
    return Run("CREATE TABLE probe" + std::to_string(++probes_) + " (a INTEGER PRIMARY KEY)");
  }

  zm::SQLCA& Sqlca() { return zm::api::ConnectionOf(connection_).GetSQLCA(); }
  uint16_t Prepare(const char* text, ReuseMode reuse = ReuseMode::kNew, uint16_t handle = 0) {
    EXPECT_TRUE(zm::runtime::RuntimePrepare(Sqlca(), &handle, text, nullptr, reuse, 0,
                                            zm::runtime::kPreparePlain))
        << Sqlca().sqlcode;
    return handle;
  }

  ZMConnection* connection_ = nullptr;
  int probes_ = 0;
};

TEST_F(RuntimeHandlesTest, DescribeCountsEveryColumnAndFillsOnlyTheRoomGiven) {
  const uint16_t handle = Prepare(kSelect);
  SQLDA two(2);
  zm::runtime::RuntimeDescribe(Sqlca(), &handle, &two, zm::runtime::kDescribeOutput);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  EXPECT_EQ(two.Described(), 4);
  EXPECT_EQ(two[0].type, 496);  // host type of an integer
  EXPECT_EQ(two[0].Name(), "x");
  EXPECT_EQ(two[1].type, 460);
  EXPECT_EQ(two[1].length, 40);
  SQLDA spoiled(1);
  spoiled.Eyecatcher()[0] = 'X';
  zm::runtime::RuntimeDescribe(Sqlca(), &handle, &spoiled, zm::runtime::kDescribeInput);
  EXPECT_EQ(Sqlca().sqlcode, -155);
  zm::runtime::RuntimeDropStatement(Sqlca(), &handle);
  EXPECT_EQ(SchemaChangeCode(), 0);
}

TEST_F(RuntimeHandlesTest, ReplacedAndOneShotStatements) {
  const uint16_t first = Prepare(kSelect);
  EXPECT_EQ(Prepare(kSelectNone, ReuseMode::kReplace, first), first);
  EXPECT_EQ(SchemaChangeCode(), ZM_SQLE_SCHEMA_BRACKET_BUSY);
  zm::runtime::RuntimeDropStatement(Sqlca(), &first);
  EXPECT_EQ(SchemaChangeCode(), 0);

  // A one-shot query goes when its cursor closes.
  const uint16_t once = Prepare(kSelect, ReuseMode::kOneShot);
  zm::runtime::RuntimeOpenCursor(Sqlca(), once, nullptr);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  zm::runtime::RuntimeClose(Sqlca(), once);
  EXPECT_EQ(SchemaChangeCode(), 0);
  zm::runtime::RuntimeOpenCursor(Sqlca(), once, nullptr);
  EXPECT_EQ(Sqlca().sqlcode, -130);
  // A one-shot statement goes after it executes.
  const uint16_t insert = Prepare(kInsert, ReuseMode::kOneShot);
  zm::runtime::RuntimeExecute(Sqlca(), &insert, nullptr);
  EXPECT_EQ(SchemaChangeCode(), 0);
  zm::runtime::RuntimeExecute(Sqlca(), &insert, nullptr);
  EXPECT_EQ(Sqlca().sqlcode, -130);
}

// Binds an integer to parameter 1 of the statement under the handle: the SQLCODE.
int32_t BindFirst(zm::SQLCA& sqlca, uint16_t handle) {
  int32_t value = 5;
  int16_t indicator = 0;
  const zm::runtime::SqlVariable variable{496, sizeof(value), &value, &indicator, 0, {}};
  zm::runtime::RuntimeSetColumn(sqlca, handle, 1, variable);
  return sqlca.sqlcode;
}

TEST_F(RuntimeHandlesTest, HandlesOfGoneOrForeignStatementsAreUnknown) {
  // A statement replaced under its handle answers as the new one: a query takes no parameter.
  const uint16_t replaced = Prepare(kInsert);
  EXPECT_EQ(BindFirst(Sqlca(), replaced), 0);
  EXPECT_EQ(Prepare(kSelect, ReuseMode::kReplace, replaced), replaced);
  EXPECT_EQ(BindFirst(Sqlca(), replaced), -689);
  EXPECT_EQ(Prepare(kInsert, ReuseMode::kReplace, replaced), replaced);
  EXPECT_EQ(BindFirst(Sqlca(), replaced), 0);

  // Statements freed by the engine with their connection's, or dropped, are gone.
  const uint16_t dropped = Prepare(kInsert);
  zm::runtime::RuntimeDropStatement(Sqlca(), &dropped);
  EXPECT_EQ(BindFirst(Sqlca(), dropped), -130);
  zm::runtime::RuntimeFreeConnectionStatements(Sqlca());
  EXPECT_EQ(BindFirst(Sqlca(), replaced), -130);
  EXPECT_EQ(BindFirst(Sqlca(), 0), -130);

  // Another connection's statement is not this one's to use.
  ZMConnection* other = Open();
  ASSERT_NE(other, nullptr) << code_;
  zm::SQLCA& other_sqlca = zm::api::ConnectionOf(other).GetSQLCA();
  uint16_t foreign = 0;
  ASSERT_TRUE(zm::runtime::RuntimePrepare(other_sqlca, &foreign, kInsert, nullptr, ReuseMode::kNew,
                                          0, zm::runtime::kPreparePlain));
  EXPECT_EQ(BindFirst(Sqlca(), foreign), -130);
  EXPECT_EQ(BindFirst(other_sqlca, foreign), 0);
  zm::runtime::RuntimeDropStatement(other_sqlca, &foreign);
  Close(other);
}

TEST_F(RuntimeHandlesTest, NamedCursorsFetchIntoHostVariables) {
  const uint16_t handle = Prepare(kSelect);
  const uint16_t other = Prepare(kSelect);
  zm::runtime::RuntimeDeclareCursor(Sqlca(), "rows", handle);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  zm::runtime::RuntimeDeclareCursor(Sqlca(), "ROWS", other);
  EXPECT_EQ(Sqlca().sqlcode, -683);
  zm::runtime::RuntimeFetchByName(Sqlca(), "nope", 2, 1, nullptr);
  EXPECT_EQ(Sqlca().sqlcode, -170);
  zm::runtime::RuntimeFetchByName(Sqlca(), "rows", 2, 1, nullptr);
  EXPECT_EQ(Sqlca().sqlcode, -180);
  zm::runtime::RuntimeOpenCursor(Sqlca(), handle, nullptr);

  // The UUID column is NULL and its variable has no indicator: with an ok-flag the copy failure
  // is reported there, not in the SQLCA.
  SQLDA out(3);
  int32_t a = 0;
  char b[3] = {};
  int16_t b_indicator = 0;
  uint8_t g[18] = {};
  out[0] = {496, 4, &a, nullptr, 0, {}};
  out[1] = {460, 3, b, &b_indicator, 0, {}};
  out[2] = {524, 18, g, nullptr, 0, {}};
  bool ok = true;
  zm::runtime::RuntimeFetch(Sqlca(), handle, 2, 1, &out, &ok);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(std::string(b), "on");
  EXPECT_EQ(b_indicator, 3);
  // Without the flag the failure stands.
  zm::runtime::RuntimeFetchByName(Sqlca(), "rows", 1, 1, &out);
  EXPECT_EQ(Sqlca().sqlcode, -181);
  zm::runtime::RuntimeCloseCursorByName(Sqlca(), "rows");
  EXPECT_EQ(Sqlca().sqlcode, 0);
  zm::runtime::RuntimeClose(Sqlca(), handle);
  EXPECT_EQ(Sqlca().sqlcode, -180);
}

// A named cursor changes its current row, inserts through its table and deletes the current
// row; an insert option is refused.
TEST_F(RuntimeHandlesTest, NamedCursorsChangeTheirRows) {
  const uint16_t handle = Prepare("SELECT a, b FROM m FOR UPDATE");
  zm::runtime::RuntimeDeclareCursor(Sqlca(), "rows", handle);
  zm::runtime::RuntimeOpenCursor(Sqlca(), handle, nullptr);
  zm::runtime::RuntimeFetchByName(Sqlca(), "rows", 1, 1, nullptr);
  ASSERT_EQ(Sqlca().sqlcode, 0);

  SQLDA row(2);
  int32_t a = 1;
  char b[8] = "uno";
  row[0] = {496, 4, &a, nullptr, 0, {}};
  row[1] = {460, sizeof(b), b, nullptr, 0, {}};
  zm::runtime::RuntimeUpdateByName(Sqlca(), "rows", &row);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  SQLDA changed(1);
  char stored[8] = {};
  changed[0] = {460, sizeof(stored), stored, nullptr, 0, {}};
  zm::runtime::RuntimeExecuteImmediate(Sqlca(), "SELECT b FROM m WHERE a = 1", nullptr, &changed);
  EXPECT_EQ(std::string(stored), "uno");
  zm::runtime::RuntimeInsertByName(Sqlca(), "rows", &row, 1);
  EXPECT_EQ(Sqlca().sqlcode, -749);
  a = 2;
  std::strcpy(b, "dos");
  zm::runtime::RuntimeInsertByName(Sqlca(), "rows", &row, 0);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  zm::runtime::RuntimeDeleteCurrentByName(Sqlca(), "rows", nullptr);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  zm::runtime::RuntimeUpdateByName(Sqlca(), "nope", &row);
  EXPECT_EQ(Sqlca().sqlcode, -170);
  zm::runtime::RuntimeCloseCursorByName(Sqlca(), "rows");
  zm::runtime::RuntimeDropStatement(Sqlca(), &handle);

  // Row 1 went after its change; the inserted row stays.
  SQLDA out(2);
  out[0] = {496, 4, &a, nullptr, 0, {}};
  out[1] = {460, sizeof(b), b, nullptr, 0, {}};
  a = 0;
  zm::runtime::RuntimeExecuteImmediate(Sqlca(), "SELECT count(*), max(b) FROM m", nullptr, &out);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(std::string(b), "dos");
}

TEST_F(RuntimeHandlesTest, ExecuteImmediateReadsTheFirstRowOfAnyQuery) {
  SQLDA out(1);
  int32_t count = -1;
  out[0] = {496, 4, &count, nullptr, 0, {}};
  zm::runtime::RuntimeExecuteImmediate(Sqlca(), "SELECT count(*) FROM m", nullptr, &out);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  EXPECT_EQ(count, 1);
  // No row: the variable is left as it was.
  count = 7;
  zm::runtime::RuntimeExecuteImmediate(Sqlca(), "SELECT a FROM m WHERE a > 5", nullptr, &out);
  EXPECT_EQ(count, 7);
  zm::runtime::RuntimeExecuteImmediate(Sqlca(), "DELETE FROM m", nullptr, nullptr);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  EXPECT_EQ(Sqlca().SqlCount(), 1);
}

}  // namespace
}  // namespace zm_test
