#include <gtest/gtest.h>

#include "tests/zmprov/query/planner/sql_fixture.h"

namespace zm {
namespace {

using RowList = std::vector<std::string>;

class SqlQueryTest : public SqlFixture {};

TEST_F(SqlQueryTest, QueriesGiveTheirRows) {
  struct Case {
    const char* sql;
    RowList want;
  };
  const Case cases[] = {
      {"select a, b from p where a = 2", {"2,20"}},
      {"select a from p where b = 10 order by a desc", {"3", "1"}},
      {"select * from p where a > 3", {"4,-,-", "5,30,ca"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rows(c.sql), c.want) << c.sql << "\n" << last_plan_;
  }
}

}  // namespace
}  // namespace zm
