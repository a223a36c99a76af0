#include "zmprov/engine/value/row_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/zmprov/engine/storage/storage_fixture.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {
namespace {

class RowStoreTest : public StorageFixture {
 protected:
  void TearDown() override {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    StorageFixture::TearDown();
  }
  bool Start(bool create) {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    NewSession();
    context_ = std::make_unique<DatabaseFileContext>();
    const std::string text = "DBF=" + std::string(kPath) + ";";
    if (!OpenDatabaseFiles(*context_, text.c_str(), nullptr)) return false;
    context_->creating = create;
    db_ = std::make_unique<DatabaseStorage>(failure_);
    if (!db_->Start(*context_)) return false;
    db_->MarkStarted();
    return true;
  }

  std::unique_ptr<DatabaseFileContext> context_;
  std::unique_ptr<DatabaseStorage> db_;
};

TEST_F(RowStoreTest, RowsSurviveAStopAndStart) {
  ASSERT_TRUE(Start(true));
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
  ASSERT_TRUE(Start(false));
  RowBuffer back(layout);
  ASSERT_TRUE(LoadRow(back, *db_, record, 3));
  EXPECT_EQ(back.Column(0).GetInt(), 42);
  EXPECT_EQ(back.Column(1).NewText(), "widget");
  EXPECT_EQ(back.Column(2).NewText(), "19.99");
  EXPECT_FALSE(ErrorPending());
}

}  // namespace
}  // namespace zm
