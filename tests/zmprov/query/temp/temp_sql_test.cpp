#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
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

// Rows wider than a run's block holds many of: past the bound a sort writes several runs, each
// over many blocks, and the merge and both walks give what memory gives.
TEST_F(TempSqlTest, RunsOfManyBlocksMergeAsMemorySorts) {
  constexpr int kRows = 1200;
  constexpr int kTexts = 13;
  ASSERT_TRUE(Ddl("create table big (k integer primary key, t varchar(400))")) << Code();
  std::vector<std::pair<std::string, int>> rows;
  for (int k = 1; k <= kRows; ++k) {
    const std::string t = "shared-leading-text-" + std::to_string(k * 7 % kTexts);
    ASSERT_EQ(Change("insert into big values (" + std::to_string(k) + ", '" + t + "')"), 0);
    rows.emplace_back(t, k);
  }
  ASSERT_EQ(Commit(), kOk);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  RowList want;
  for (const auto& [t, k] : rows) want.push_back(std::to_string(k));
  // More distinct values than a run's fewest rows: later runs repeat keys of earlier ones, and
  // the merge leaves those out.
  constexpr int kValues = 400;
  RowList values;
  for (int v = 0; v < kValues; ++v) values.push_back(std::to_string(v));
  const size_t in_memory = DsTempTableMemoryBound();
  for (const size_t bound : {in_memory, size_t{0}}) {
    DsSetTempTableMemoryBound(bound);
    EXPECT_EQ(Rows("select k from big order by t desc"), want) << bound;
    EXPECT_EQ(Rows("select count(*) from (select distinct t from big) d"), RowList{"13"}) << bound;
    EXPECT_EQ(Rows("select distinct k % " + std::to_string(kValues) + " from big order by 1"),
              values)
        << bound;
  }
  DsSetTempTableMemoryBound(in_memory);
}

// Keys that tie in their first eight bytes and part after them, keys shorter than eight bytes
// and integers of either sign: the order is the keys' own in every case.
TEST_F(TempSqlTest, KeysOrderByEveryByteAroundTheLeadingWord) {
  const std::vector<std::string> texts = {"abcdefgi",  "ab",         "abcdefgh", "b",
                                          "abcdefg",   "abcdefghk",  "a",        "abcdefghj",
                                          "abcdefgha", "abcdefghij", "abcdefgh", "ba"};
  const std::vector<int> numbers = {7, -300000, 0, 65536, -1, 2147483647, -2147483647, 255};
  ASSERT_TRUE(Ddl("create table keys (k integer primary key, t varchar(20), n integer)")) << Code();
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string n = std::to_string(numbers[i % numbers.size()]);
    ASSERT_EQ(Change("insert into keys values (" + std::to_string(i) + ", '" + texts[i] + "', " +
                     n + ")"),
              0);
  }
  ASSERT_EQ(Commit(), kOk);
  std::vector<std::pair<std::string, size_t>> by_text;
  for (size_t i = 0; i < texts.size(); ++i) by_text.emplace_back(texts[i], i);
  std::stable_sort(by_text.begin(), by_text.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  RowList ascending;
  for (const auto& [t, k] : by_text) ascending.push_back(std::to_string(k));
  std::vector<int> sorted(numbers);
  std::sort(sorted.begin(), sorted.end());
  RowList groups;
  for (const int n : sorted) groups.push_back(std::to_string(n));
  const size_t in_memory = DsTempTableMemoryBound();
  for (const size_t bound : {in_memory, size_t{0}}) {
    DsSetTempTableMemoryBound(bound);
    EXPECT_EQ(Rows("select k from keys order by t"), ascending) << bound;
    EXPECT_EQ(Rows("select n from keys group by n"), groups) << bound;
  }
  DsSetTempTableMemoryBound(in_memory);
}

}  // namespace
}  // namespace zm
