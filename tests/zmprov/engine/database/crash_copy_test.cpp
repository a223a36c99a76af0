#include <gtest/gtest.h>

#include "tests/zmprov/engine/txn/txn_fixture.h"

namespace zm {
namespace {

class CrashCopyTest : public TxnFixture {};

// A file copied after B's commit, while A holds an uncommitted insert and an uncommitted update,
// opens with warning 151 and B's committed rows only, every index agreeing with the table.
TEST_F(CrashCopyTest, CopyTakenWhileAnotherTransactionIsOpenHoldsOnlyCommittedRows) {
  Connect(1);
  db_->connections[1].commit_mode = kCommitFlushAlways;
  ASSERT_EQ(Insert(1, "b1"), kOk);
  ASSERT_EQ(Insert(2, "b2"), kOk);
  ASSERT_EQ(Commit(), kOk);
  Connect(0);
  ASSERT_EQ(Insert(3, "a3"), kOk);
  ASSERT_EQ(Update(1, "a-changed"), kOk);
  Connect(1);
  ASSERT_EQ(Insert(4, "b4"), kOk);
  ASSERT_EQ(Commit(), kOk);
  const std::vector<std::byte> copy = CopyFile();
  Connect(0);
  ASSERT_EQ(Commit(), kOk);
  db_->Stop();
  RestoreFile(copy);

  ASSERT_TRUE(StartDatabase(false)) << Code();
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kRecoveredAfterCrash));
  ClearError();
  EXPECT_EQ(IdsByIndex(0, 0), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(IdsByIndex(0, 1), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(T().Directory().CountEntries(), 3u);
  EXPECT_EQ(Read(1).value_or(""), "b1");
  EXPECT_FALSE(Read(3).has_value());
}

}  // namespace
}  // namespace zm
