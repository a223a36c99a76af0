#include "zmprov/engine/txn/transaction.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/zmprov/engine/txn/txn_fixture.h"
#include "zmprov/engine/notify/database_notifications.h"

namespace zm {
namespace {

constexpr uint8_t kA = 0;
constexpr uint8_t kB = 1;
constexpr int32_t kRowChanged = -208;
constexpr int32_t kRowLocked = -210;
constexpr int32_t kDuplicate = -193;

class TransactionTest : public TxnFixture {};

TEST_F(TransactionTest, ConnectionsSeeOnlyCommittedChangesOfOthers) {
  Connect(kA);
  ASSERT_EQ(Insert(1, "old"), kOk);
  ASSERT_EQ(Commit(), kOk);
  ASSERT_EQ(Update(1, "new"), kOk);
  ASSERT_EQ(Insert(2, "two"), kOk);
  EXPECT_EQ(Read(1), "new");

  // B reads the committed version, cannot change the row A holds, and does not see A's insert.
  Connect(kB);
  EXPECT_EQ(Read(1), "old");
  EXPECT_EQ(Read(2), std::nullopt);
  EXPECT_EQ(Update(1, "b's"), kRowChanged);
  EXPECT_EQ(Delete(1), kRowChanged);
  EXPECT_EQ(Insert(2, "clash"), kDuplicate);
  EXPECT_EQ(LogCount(), 0u);  // a failed statement leaves no entries behind

  // Read uncommitted: B sees A's insert, but changing it is -210 (A's number, the table).
  db_->connections[kB].commit_mode |= kCommitReadUncommitted;
  EXPECT_EQ(Read(2), "two");
  EXPECT_EQ(Update(2, "mine"), kRowLocked);
  EXPECT_EQ(last_params_, (std::vector<std::string>{"0", "t"}));
  EXPECT_EQ(LogCount(), 0u);
  db_->connections[kB].commit_mode = 0;

  // A's rollback restores the row and drops the insert; then B may change it.
  Connect(kA);
  Rollback();
  EXPECT_EQ(Read(1), "old");
  EXPECT_EQ(Read(2), std::nullopt);
  Connect(kB);
  EXPECT_EQ(Update(1, "b's"), kOk);
  EXPECT_EQ(Commit(), kOk);
  Connect(kA);
  EXPECT_EQ(Read(1), "b's");
  EXPECT_EQ(IdsByIndex(0, 0), std::vector<int32_t>{1});
  EXPECT_EQ(IdsByIndex(0, 1), std::vector<int32_t>{1});
  EXPECT_EQ(T().Directory().CountEntries(), 1u);
}

TEST_F(TransactionTest, AFailedStatementIsUndoneAndTheTransactionGoesOn) {
  Connect(kA);
  ASSERT_EQ(Insert(1, "one"), kOk);
  ASSERT_EQ(Insert(2, "two"), kOk);
  const uint32_t logged = LogCount();
  EXPECT_EQ(Insert(1, "again"), kDuplicate);
  EXPECT_EQ(last_params_, (std::vector<std::string>{"t", "1"}));
  EXPECT_EQ(LogCount(), logged);
  // Deleting and inserting the same key in one transaction is allowed.
  EXPECT_EQ(Delete(2), kOk);
  EXPECT_EQ(Insert(2, "new two"), kOk);
  EXPECT_EQ(Update(1, "ONE"), kOk);
  EXPECT_EQ(Update(1, "One"), kOk);
  ASSERT_EQ(Commit(), kOk);
  EXPECT_EQ(LogCount(), 0u);
  EXPECT_EQ(Read(1), "One");
  EXPECT_EQ(Read(2), "new two");
  // Old versions are gone once committed: two rows, each once in every index.
  EXPECT_EQ(T().Directory().CountEntries(), 2u);
  EXPECT_EQ(IdsByIndex(0, 0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(IdsByIndex(0, 1), (std::vector<int32_t>{2, 1}));
  // Rolling back a mix of changes leaves the committed rows as they were.
  EXPECT_EQ(Delete(1), kOk);
  EXPECT_EQ(Update(2, "x"), kOk);
  EXPECT_EQ(Insert(3, "three"), kOk);
  Rollback();
  EXPECT_EQ(Read(1), "One");
  EXPECT_EQ(Read(2), "new two");
  EXPECT_EQ(Read(3), std::nullopt);
  EXPECT_EQ(T().Directory().CountEntries(), 2u);
  EXPECT_EQ(IdsByIndex(0, 1), (std::vector<int32_t>{2, 1}));
}

TEST_F(TransactionTest, CommitFlushesByItsPolicy) {
  struct Case {
    uint32_t timeout;
    uint16_t limit;
    uint16_t commits;
    uint32_t since_flush;
    bool due;
  };
  const Case cases[] = {
      {0, 0, 0, 0, true},        {0, 10, 8, 0, false},     {0, 10, 9, 0, true},
      {1000, 0, 5, 999, false},  {1000, 0, 5, 1000, true}, {1000, 10, 9, 0, true},
      {1000, 10, 0, 5000, true},
  };
  for (const Case& c : cases) {
    db_->flush_policy.timeout_ms = c.timeout;
    db_->flush_policy.count_limit = c.limit;
    db_->flush_policy.commits = c.commits;
    db_->flush_policy.last_flush_tick = 0xFFFFFF00u;  // the tick counter wraps in between
    EXPECT_EQ(CommitFlushDue(*db_, 0xFFFFFF00u + c.since_flush), c.due)
        << c.timeout << " " << c.limit << " " << c.commits << " " << c.since_flush;
  }
  // Policy flushing with limit 10: the tenth commit since the last flush flushes.
  Connect(kA);
  db_->connections[kA].commit_mode = kCommitFlushByPolicy;
  db_->flush_policy.timeout_ms = 0;
  db_->flush_policy.count_limit = 10;
  db_->flush_policy.commits = 0;
  for (int i = 1; i <= 9; ++i) {
    ASSERT_EQ(Insert(i, "r"), kOk);
    ASSERT_EQ(Commit(), kOk);
  }
  EXPECT_EQ(db_->flush_policy.commits, 9);
  ASSERT_EQ(Insert(10, "r"), kOk);
  ASSERT_EQ(Commit(), kOk);
  EXPECT_EQ(db_->flush_policy.commits, 0);
}

TEST_F(TransactionTest, CommitRaisesTheCommitEventAndRowChangesTableModifiedOnce) {
  Connect(kA);
  NotificationCenter& notes = NotificationsOf(*db_);
  ASSERT_TRUE(notes.RegisterForEvent(kA, kCommitEvent, "", "", true));
  ASSERT_TRUE(notes.RegisterForEvent(kA, kTableModifiedEvent, "t", "", true));
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(Insert(i, "r"), kOk);
  ASSERT_EQ(Commit(), kOk);
  // One statement changing three rows: the count starts at 0 once.
  ResetModifiedRowCount();
  {
    RowBuffer row(T().layout);
    TableCursor cursor;
    ASSERT_TRUE(cursor.Open(nullptr, 0, 0, CursorDirection::kForward, &row));
    std::vector<uint32_t> rows;
    while (cursor.Step(CursorDirection::kForward)) rows.push_back(cursor.CurrentRow());
    for (uint32_t r : rows) {
      cursor.SetCurrentRow(r);
      ASSERT_TRUE(cursor.ReadCurrentRow());
      row.Column(1).SetText("u");
      ASSERT_TRUE(cursor.UpdateRow());
    }
  }
  EXPECT_EQ(sqlca_.SqlCount(), 3);
  ASSERT_EQ(EndStatement(), kOk);
  ASSERT_EQ(Commit(), kOk);
  std::vector<std::string> got;
  std::string name;
  while (notes.GetNotification(kA, "", 0, name)) got.push_back(name);
  ClearError();
  EXPECT_EQ(got, (std::vector<std::string>{"Commit", "TableModified", "Commit"}));
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

TEST_F(TransactionTest, RepeatedLoadAndDeleteReusesTheSpace) {
  Connect(kA);
  db_->connections[kA].commit_mode = kCommitFlushAlways;
  std::vector<size_t> sizes;
  for (int round = 0; round < 6; ++round) {
    for (int id = 1; id <= 1500; ++id)
      ASSERT_EQ(Insert(id, "a name long enough to fill pages"), kOk);
    ASSERT_EQ(Commit(), kOk);
    for (int id = 1; id <= 1500; ++id) ASSERT_EQ(Delete(id), kOk);
    ASSERT_EQ(Commit(), kOk);
    sizes.push_back(CopyFile().size());
  }
  EXPECT_EQ(T().Directory().CountEntries(), 0u);
  // The first rounds settle the file's size; later ones find the freed pages again.
  EXPECT_EQ(sizes.back(), sizes[2]);
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

TEST_F(TransactionTest, EachConnectionIsToldItsOwnLastIdentity) {
  const auto insert_generated = [&](uint8_t connection) {
    Connect(connection);
    uint64_t value = 0;
    EXPECT_FALSE(db_->NextAutoIncrement(value, 0, 1));
    EXPECT_EQ(Insert(static_cast<int32_t>(value), "generated"), kOk);
    return value;
  };
  Connect(kA);
  EXPECT_EQ(db_->ConnGetLastIdentity(), 0u);
  const uint64_t a = insert_generated(kA);
  const uint64_t b = insert_generated(kB);
  EXPECT_NE(a, b);
  Connect(kA);
  EXPECT_EQ(db_->ConnGetLastIdentity(), a);
  Connect(kB);
  EXPECT_EQ(db_->ConnGetLastIdentity(), b);
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

constexpr uint32_t kRecordCountStatistic = 6;

// Index entries counted as they stand, whether their rows are visible or not.
uint32_t IndexEntries(TableDefinition& table, uint8_t index) {
  IndexCursor cursor(*table.indexes[index].tree);
  uint32_t entries = 0;
  while (cursor.Step(IndexCursor::Direction::kForward) != 0) ++entries;
  return entries;
}

// A commit that drops old versions all over the table's pages leaves exactly the current rows:
// in both indexes, the directory and the stored records; a row a cursor stands on waits, dead,
// until the cursor has gone.
TEST_F(TransactionTest, CommitErasesEveryOldVersionAndSparesTheRowACursorStandsOn) {
  constexpr int32_t kRows = 600;
  Connect(kA);
  // Names alike in their first bytes: the name index tells them apart by the rows themselves.
  const auto name = [](const char* prefix, int32_t id) {
    return std::string(prefix) + " name number " + std::to_string(id);
  };
  for (int32_t id = 1; id <= kRows; ++id) ASSERT_EQ(Insert(id, name("first", id).c_str()), kOk);
  ASSERT_EQ(Commit(), kOk);
  DatabaseStorage& storage = db_->Storage();
  const uint32_t records = storage.GetStorageStatistic(kRecordCountStatistic);

  RowBuffer held_row(T().layout);
  TableCursor held;
  ASSERT_TRUE(Find(held, held_row, 4));
  int32_t kept = 0;
  for (int32_t id = 1; id <= kRows; ++id) {
    if (id % 3 == 0) {
      ASSERT_EQ(Update(id, name("second", id).c_str()), kOk);
    } else if (id % 3 == 1) {
      ASSERT_EQ(Delete(id), kOk);
    }
    if (id % 3 != 1) ++kept;
  }
  // Made and dropped within the transaction: the log names such rows twice.
  ASSERT_EQ(Insert(kRows + 1, "brief"), kOk);
  ASSERT_EQ(Update(kRows + 1, "briefer"), kOk);
  ASSERT_EQ(Delete(kRows + 1), kOk);
  ASSERT_EQ(Commit(), kOk);

  EXPECT_EQ(Read(3), name("second", 3));
  EXPECT_EQ(Read(4), std::nullopt);
  EXPECT_EQ(Read(5), name("first", 5));
  // Row 4 is still there, dead, for the cursor on it; the pending row list got a record.
  const auto live = static_cast<uint32_t>(kept);
  const uint32_t dropped = kRows - live;
  EXPECT_EQ(IndexEntries(T(), 0), live + 1);
  EXPECT_EQ(IndexEntries(T(), 1), live + 1);
  EXPECT_EQ(T().Directory().CountEntries(), live + 1);
  EXPECT_EQ(storage.GetStorageStatistic(kRecordCountStatistic), records - dropped + 2);

  held.Close();
  ASSERT_EQ(Commit(), kOk);
  EXPECT_EQ(IndexEntries(T(), 0), live);
  EXPECT_EQ(IndexEntries(T(), 1), live);
  EXPECT_EQ(T().Directory().CountEntries(), live);
  EXPECT_EQ(storage.GetStorageStatistic(kRecordCountStatistic), records - dropped + 1);
}

}  // namespace
}  // namespace zm
