#include <gtest/gtest.h>

#include "tests/zmprov/engine/database/database_fixture.h"
#include "zmprov/engine/schema/column_default.h"

namespace zm {
namespace {

class AutoincrementTest : public DatabaseFixture {
 protected:
  // Table "g" with a global autoincrement key of the given partition, and "plain".
  void CreateTables(uint64_t partition) {
    ASSERT_TRUE(StartDatabase(true));
    auto g = SampleTable("g");
    g->columns[0] = Column("id", SqlType::kBigint, 0, false, DefaultKind::kGlobalAutoIncrement);
    g->columns[0].id = 1;
    g->partition_size = partition;
    ASSERT_TRUE(db_->CreateTable(std::move(g))) << Code();
    auto plain = SampleTable("plain");
    plain->columns[0] = Column("id", SqlType::kBigint, 0, false, DefaultKind::kAutoIncrement);
    plain->columns[0].id = 1;
    ASSERT_TRUE(db_->CreateTable(std::move(plain))) << Code();
  }
  uint64_t NextKey(uint16_t table) {
    TableDefinition& t = *db_->Table(table);
    RowBuffer row(t.layout);
    row.Clear();
    EXPECT_TRUE(ApplyColumnDefault(t, 0, row, false)) << Code();
    db_->PublishLastIdentity();
    return row.Column(0).GetUnsignedBigInt();
  }
};

TEST_F(AutoincrementTest, GlobalPartitionsCountAndReportUsage) {
  CreateTables(1000);
  // No global id yet: nothing can be generated, and the NOT NULL column says so.
  TableDefinition& g = *db_->Table(0);
  RowBuffer row(g.layout);
  EXPECT_FALSE(ApplyColumnDefault(g, 0, row, false));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kColumnNotNullable));
  ClearError();
  ASSERT_TRUE(db_->SetDatabaseOption(1, "7", 1)) << Code();
  EXPECT_EQ(NextKey(0), 7001u);
  EXPECT_EQ(NextKey(0), 7002u);
  db_->NoteGlobalAutoIncrementValue(7500, 0);
  EXPECT_EQ(NextKey(0), 7501u);
  // Another database's partition leaves the counter alone.
  db_->NoteGlobalAutoIncrementValue(8900, 0);
  EXPECT_EQ(NextKey(1), 1u);
  EXPECT_EQ(db_->GlobalAutoIncrementUsage(), 50u);

  // The counter is kept in the table header and the id in the catalog.
  ASSERT_TRUE(StartDatabase(false));
  EXPECT_EQ(db_->global_database_id, 7u);
  EXPECT_EQ(NextKey(0), 7502u);
  // A new id restarts the partitioned counters only.
  ASSERT_TRUE(db_->SetDatabaseOption(1, "8", 1));
  EXPECT_EQ(NextKey(0), 8001u);
  EXPECT_EQ(NextKey(1), 2u);

  // Counter = partition size is still issued; the next one is not.
  db_->Table(0)->header.autoincrement = 999;
  EXPECT_EQ(NextKey(0), 8000u + 1000u);
  uint64_t value = 0;
  EXPECT_TRUE(db_->NextGlobalAutoIncrement(value, 0, 1));
  EXPECT_EQ(db_->GlobalAutoIncrementUsage(), 100u);
}

TEST_F(AutoincrementTest, PartitionOfZeroIsPassedOver) {
  CreateTables(0);
  ASSERT_TRUE(db_->SetGlobalDatabaseId(3));
  db_->NoteGlobalAutoIncrementValue(12345, 0);
  EXPECT_EQ(db_->GlobalAutoIncrementUsage(), 0u);
  uint64_t value = 0;
  EXPECT_TRUE(db_->NextGlobalAutoIncrement(value, 0, 1));
}

TEST_F(AutoincrementTest, EachConnectionIsToldItsOwnKey) {
  CreateTables(1000);
  EXPECT_EQ(db_->ConnGetLastIdentity(), 0u);
  EXPECT_EQ(NextKey(1), 1u);
  Connect(1);
  EXPECT_EQ(NextKey(1), 2u);
  EXPECT_EQ(NextKey(1), 3u);
  EXPECT_EQ(db_->ConnGetLastIdentity(), 3u);
  Connect(0);
  EXPECT_EQ(db_->ConnGetLastIdentity(), 1u);
  // An explicit value above the mark raises it.
  db_->NoteAutoIncrementValue(40, 1);
  db_->NoteAutoIncrementValue(20, 1);
  EXPECT_EQ(NextKey(1), 41u);
}

}  // namespace
}  // namespace zm
