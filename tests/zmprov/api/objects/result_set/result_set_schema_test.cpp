#include <gtest/gtest.h>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"

namespace zm_test {
namespace {

using ResultSetSchemaTest = OpenConnectionTest;

// A result column may be wider than any declared column: a concatenation of two wide texts
// answers its whole width, not one wrapped into a negative number.
TEST_F(ResultSetSchemaTest, SizesBeyondSixteenSignedBitsAnswerWhole) {
  Run("CREATE TABLE w (k INTEGER PRIMARY KEY, a VARCHAR(20000) NULL, b BINARY(20000) NULL)");
  ZMPrepStmt* select = Prepare("SELECT a || a, a, b FROM w");
  ASSERT_NE(select, nullptr) << Code();
  ZMResultSetSchema* schema = nullptr;
  ASSERT_EQ(ZMNativePrepStmtGetSchema(select, &schema), 1);
  ASSERT_NE(schema, nullptr);
  const int32_t expected[] = {40000, 20000, 20000};
  for (int32_t column = 0; column < 3; ++column) {
    int32_t size = -1;
    ASSERT_EQ(ZMNativeResultSetSchemaGetColumnSize(schema, column, &size), 1) << Code();
    EXPECT_EQ(size, expected[column]) << column;
  }
  ZMNativePrepStmtClose(select);
}

}  // namespace
}  // namespace zm_test
