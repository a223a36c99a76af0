#include "zmprov/engine/value/row_store.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/zmprov/engine/storage/database_storage_fixture.h"

namespace zm {
namespace {

using RowStoreTest = DatabaseStorageFixture;

TEST_F(RowStoreTest, RowsSurviveAStopAndStart) {
  ASSERT_TRUE(Start("", true));
  const RowLayout layout = MakeRowLayout("t", 5,
                                         {{"id", SqlType::kInteger, 0, false},
                                          {"name", SqlType::kVarchar, 20, true},
                                          {"price", SqlType::kNumeric, 0x020A, true}});
  RowBuffer row(layout);
  row.Column(0).SetInt(42);
  row.Column(1).SetText("widget");
  row.Column(2).SetText("19.99");
  const uint32_t record = StoreRow(row, *db_);
  ASSERT_NE(record, 0u);
  ASSERT_TRUE(Start("", false));
  RowBuffer back(layout);
  ASSERT_TRUE(LoadRow(back, *db_, record, 3));
  EXPECT_EQ(back.Column(0).GetInt(), 42);
  EXPECT_EQ(back.Column(1).NewText(), "widget");
  EXPECT_EQ(back.Column(2).NewText(), "19.99");
  EXPECT_FALSE(ErrorPending());
}

}  // namespace
}  // namespace zm
