/*
 * Stores rows in a database and loads them back by record number. StoreRow returns the number,
 * with 0 for failure, and LoadRow needs that number, a buffer of the same layout and the count of
 * columns to read.
 */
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
  // A fresh buffer, so the values checked below can only come from the record.
  RowBuffer back(layout);
  ASSERT_TRUE(LoadRow(back, *db_, record, 3));
  EXPECT_EQ(back.Column(0).GetInt(), 42);
  EXPECT_EQ(back.Column(1).NewText(), "widget");
  EXPECT_EQ(back.Column(2).NewText(), "19.99");
  EXPECT_FALSE(ErrorPending());
}

// A row is packed once into bytes of its own when it fits them and through memory of its own
// when it does not: rows on either side of that size read back whole.
TEST_F(RowStoreTest, RowsOfEverySizeAroundThePackingBufferReadBack) {
  ASSERT_TRUE(Start("", true));
  const RowLayout layout = MakeRowLayout(
      "t", 5, {{"id", SqlType::kInteger, 0, false}, {"text", SqlType::kVarchar, 1500, true}});
  // The packed row is the text plus five bytes from length 505 on: one of flags, two for the id
  // and two for the text length. Lengths 505 to 510 thus give 510 to 515 bytes, while an empty
  // text gives three.
  for (const size_t length : {size_t{0}, size_t{100}, size_t{505}, size_t{506}, size_t{507},
                              size_t{508}, size_t{509}, size_t{510}, size_t{1500}}) {
    SCOPED_TRACE(length);
    RowBuffer row(layout);
    const std::string text(length, 'x');
    // The id repeats the length, so a record mixed up with another would show.
    row.Column(0).SetInt(static_cast<int32_t>(length));
    row.Column(1).SetText(text.c_str());
    const uint32_t record = StoreRow(row, *db_);
    ASSERT_NE(record, 0u);
    RowBuffer back(layout);
    ASSERT_TRUE(LoadRow(back, *db_, record, 2));
    EXPECT_EQ(back.Column(0).GetInt(), static_cast<int32_t>(length));
    EXPECT_EQ(back.Column(1).NewText(), text);
    EXPECT_FALSE(ErrorPending());
  }
}

}  // namespace
}  // namespace zm
