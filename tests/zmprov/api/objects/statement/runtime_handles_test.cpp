// The runtime's statement handles as the objects use them: describes, handle reuse, one-shot
// statements, cursor names and fetches into host variables, over the in-memory compiler.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/zmprov/api/exports/connection_fixture.h"
#include "tests/zmprov/api/exports/memory_statement.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"

namespace zm_test {
namespace {

using zm::runtime::ReuseMode;
using zm::runtime::SQLDA;

class RuntimeHandlesTest : public ConnectionExportsTest {
 protected:
  void SetUp() override {
    ConnectionExportsTest::SetUp();
    CreateDatabase();
    connection_ = Open();
    ASSERT_NE(connection_, nullptr) << code_;
    MemoryTable::Install();
    MemoryTable::Rows().push_back({1, std::string("one"), std::nullopt, std::nullopt});
  }
  void TearDown() override {
    Close(connection_);
    MemoryTable::Uninstall();
    ConnectionExportsTest::TearDown();
  }

  zm::SQLCA& Sqlca() { return zm::api::ConnectionOf(connection_).GetSQLCA(); }
  uint16_t Prepare(const char* text, ReuseMode reuse = ReuseMode::kNew, uint16_t handle = 0) {
    EXPECT_TRUE(zm::runtime::RuntimePrepare(Sqlca(), &handle, text, nullptr, reuse, 0,
                                            zm::runtime::kPreparePlain))
        << Sqlca().sqlcode;
    return handle;
  }

  ZMConnection* connection_ = nullptr;
};

TEST_F(RuntimeHandlesTest, DescribeCountsEveryColumnAndFillsOnlyTheRoomGiven) {
  const uint16_t handle = Prepare("SELECT");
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
  EXPECT_EQ(MemoryTable::LiveStatements(), 0);
}

TEST_F(RuntimeHandlesTest, ReplacedAndOneShotStatements) {
  const uint16_t first = Prepare("SELECT");
  EXPECT_EQ(Prepare("SELECT EMPTY", ReuseMode::kReplace, first), first);
  EXPECT_EQ(MemoryTable::LiveStatements(), 1);
  zm::runtime::RuntimeDropStatement(Sqlca(), &first);

  // A one-shot query goes when its cursor closes.
  const uint16_t once = Prepare("SELECT", ReuseMode::kOneShot);
  zm::runtime::RuntimeOpenCursor(Sqlca(), once, nullptr);
  EXPECT_EQ(Sqlca().sqlcode, 0);
  zm::runtime::RuntimeClose(Sqlca(), once);
  EXPECT_EQ(MemoryTable::LiveStatements(), 0);
  zm::runtime::RuntimeOpenCursor(Sqlca(), once, nullptr);
  EXPECT_EQ(Sqlca().sqlcode, -130);
  // A one-shot statement goes after it executes.
  const uint16_t insert = Prepare("INSERT", ReuseMode::kOneShot);
  zm::runtime::RuntimeExecute(Sqlca(), &insert, nullptr);
  EXPECT_EQ(MemoryTable::LiveStatements(), 0);
}

TEST_F(RuntimeHandlesTest, NamedCursorsFetchIntoHostVariables) {
  const uint16_t handle = Prepare("SELECT");
  const uint16_t other = Prepare("SELECT");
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

}  // namespace
}  // namespace zm_test
