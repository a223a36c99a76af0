#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zmprov/query/planner/sql_fixture.h"
#include "zmprov/query/temp/temp_rows.h"

namespace zm {
namespace {

using RowList = std::vector<std::string>;

// Texts that agree in more leading bytes than a temporary index keeps of each key, so that the
// rows themselves decide their order and their groups.
class TempSqlTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    ASSERT_TRUE(Ddl("create table w (k integer primary key, t varchar(40))")) << Code();
    for (const char* row :
         {"insert into w values (1, 'shared-leading-text-b')",
          "insert into w values (2, 'shared-leading-text-a')",
          "insert into w values (3, 'shared-leading-text-b')",
          "insert into w values (4, 'shared-leading-text-c')",
          "insert into w values (5, 'shared-leading-text-a')", "insert into w values (6, null)"}) {
      ASSERT_EQ(Change(row), 0) << row;
    }
    ASSERT_EQ(Commit(), kOk);
  }
};

struct TempCase {
  const char* sql;
  RowList want;
};

TEST_F(TempSqlTest, LongSharedKeysSortGroupAndMergeAlikeInMemoryAndInTheIndex) {
  const TempCase cases[] = {
      {"select k from w order by t", {"6", "2", "5", "1", "3", "4"}},
      {"select k from w order by t desc", {"4", "1", "3", "2", "5", "6"}},
      {"select t, count(*), sum(k) from w group by t",
       {"-,1,6", "shared-leading-text-a,2,7", "shared-leading-text-b,2,4",
        "shared-leading-text-c,1,4"}},
      {"select distinct t from w order by t desc",
       {"shared-leading-text-c", "shared-leading-text-b", "shared-leading-text-a", "-"}},
      {"select t from w where k < 3 union select t from w where k > 3 order by 1",
       {"-", "shared-leading-text-a", "shared-leading-text-b", "shared-leading-text-c"}},
  };
  const size_t in_memory = DsTempTableMemoryBound();
  for (const size_t bound : {in_memory, size_t{0}}) {
    DsSetTempTableMemoryBound(bound);
    for (const TempCase& c : cases) EXPECT_EQ(Rows(c.sql), c.want) << c.sql << " bound " << bound;
  }
  DsSetTempTableMemoryBound(in_memory);
}

}  // namespace
}  // namespace zm
