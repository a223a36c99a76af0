/*
 * Result column descriptors are filled in by hand, as the statements quoted in the tests would
 * fill them, and then looked up by name and by number. Add takes a position counted from 0, while
 * FindColumnByName and the Describe methods count from 1, which leaves 0 free to mean not found or
 * ambiguous. Names plays the catalog that turns a table and column number pair into names.
 */
#include "zmprov/query/operators/result_columns.h"

#include <gtest/gtest.h>

#include <map>

namespace zm_test {
namespace {

using namespace zm;

// Tables 1 t(a, b) and 2 s(a).
class Names : public DsCatalogNames {
 public:
  std::optional<std::string> TableName(uint16_t table) override {
    if (table == 1) return "t";
    if (table == 2) return "s";
    return std::nullopt;
  }
  std::optional<std::string> ColumnName(uint16_t table, uint16_t column) override {
    static const std::map<std::pair<int, int>, std::string> kColumns = {
        {{1, 0}, "a"}, {{1, 1}, "b"}, {{2, 0}, "a"}};
    auto it = kColumns.find({table, column});
    if (it == kColumns.end()) return std::nullopt;
    return it->second;
  }
};

class ResultColumns : public ::testing::Test {
 protected:
  // DsResultColumns gets the address of names_, which is declared before columns_ and so is
  // destroyed after it.
  void SetUp() override { columns_.SetCatalog(&names_); }
  Names names_;
  DsResultColumns columns_;
};

TEST_F(ResultColumns, QualifiedNamesPickTheirTableAndBareNamesAreAmbiguous) {
  // SELECT t.a, s.a FROM t, s
  columns_.Add(0, DsColumnNameKind::kTableColumnWithTable, std::nullopt, "t", "a",
               std::pair<uint16_t, uint16_t>{1, 0});
  columns_.Add(1, DsColumnNameKind::kTableColumnWithTable, std::nullopt, "s", "a",
               std::pair<uint16_t, uint16_t>{2, 0});
  columns_.SetColumnCount(2);
  // Two columns are named a, so the bare name gives 0 although it exists; a qualifier settles it,
  // whatever its letter case.
  EXPECT_EQ(columns_.FindColumnByName("a"), 0);
  EXPECT_EQ(columns_.FindColumnByName("t.a"), 1);
  EXPECT_EQ(columns_.FindColumnByName("S.A"), 2);
  EXPECT_EQ(columns_.FindColumnByName("x.t.a"), 0);
  EXPECT_EQ(columns_.FindColumnByName(".a"), 0);
  EXPECT_EQ(columns_.FindColumnByName(""), 0);

  const DsColumnDescription name = columns_.DescribeName(2);
  EXPECT_EQ(name.name, "a");
  EXPECT_EQ(name.qualifier, "s");
  const DsColumnDescription base = columns_.DescribeBaseColumn(1);
  EXPECT_EQ(base.sqlcode, 0);
  EXPECT_EQ(base.name, "a");
  EXPECT_EQ(base.qualifier, "t");
  // With two columns the valid numbers are 1 and 2, so 0 and 3 test both sides of the range.
  for (const uint16_t n : {uint16_t{0}, uint16_t{3}}) {
    EXPECT_EQ(columns_.DescribeName(n).sqlcode, -143);
    EXPECT_EQ(columns_.DescribeLabel(n).sqlcode, -143);
    EXPECT_EQ(columns_.DescribeKind(n), DsColumnNameKind::kNoDescriptor);
  }
}

TEST_F(ResultColumns, AnAliasIsFoundByItselfAndItsColumnOnlyLoosely) {
  // SELECT a AS x, b + 1, y.q FROM t
  columns_.Add(0, DsColumnNameKind::kExpression, "x", std::nullopt, "a",
               std::pair<uint16_t, uint16_t>{1, 0});
  // Position 1, the expression b + 1, gets no descriptor on purpose. The count of 3 still keeps
  // column number 2 in range, so describing it reports 100 and not the -143 of a number out of
  // range.
  columns_.Add(2, DsColumnNameKind::kCorrelatedName, std::nullopt, "y", "q", std::nullopt);
  columns_.SetColumnCount(3);
  EXPECT_EQ(columns_.FindColumnByName("x"), 1);
  // No column carries a as its alias, so the lookup falls back to the column behind x. The alias
  // does not belong to table t, hence 0 for t.x.
  EXPECT_EQ(columns_.FindColumnByName("a"), 1);
  EXPECT_EQ(columns_.FindColumnByName("t.x"), 0);
  EXPECT_EQ(columns_.FindColumnByName("y.q"), 3);

  EXPECT_EQ(columns_.DescribeLabel(1).name, "x");
  // Without an alias the label is the column's own name.
  EXPECT_EQ(columns_.DescribeLabel(3).name, "q");
  // The column without a descriptor: 100 and empty texts.
  const DsColumnDescription none = columns_.DescribeName(2);
  EXPECT_EQ(none.sqlcode, 100);
  EXPECT_EQ(none.name, "");
  EXPECT_EQ(columns_.DescribeKind(2), DsColumnNameKind::kNoDescriptor);
  // Column 3 was added without a table and column pair, so it has no base column to describe.
  EXPECT_EQ(columns_.DescribeBaseColumn(3).sqlcode, 100);

  // Qualified: an aliased column of a table is described as that table's column.
  const DsColumnDescription q = columns_.DescribeQualified(1);
  EXPECT_EQ(q.name, "a");
  // Add was given no qualifier for this column; t comes from the catalog through the pair {1, 0}.
  EXPECT_EQ(q.qualifier, "t");
  const DsColumnDescription named = columns_.DescribeName(3);
  EXPECT_EQ(named.name, "q");
  EXPECT_EQ(named.qualifier, "y");
}

}  // namespace
}  // namespace zm_test
