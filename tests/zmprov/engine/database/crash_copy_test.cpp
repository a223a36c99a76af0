#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/zmprov/engine/txn/txn_fixture.h"
#include "zmprov/engine/cursor/result_cursor.h"

namespace zm {
namespace {

class CrashCopyTest : public TxnFixture {
 protected:
  class Owner : public ResultCursor {};

  uint32_t Records() {
    return db_->Storage().GetStorageStatistic(
        static_cast<uint32_t>(PersistentStorage::Statistic::kRecordCount));
  }
  // Leaves row `id` dead on the pending row list: a cursor stood on it when the commit that
  // deleted it ran. The commit flushes.
  void LeaveDeadRow(int32_t id) {
    ResultCursor* owner = ResultCursor::Create(std::make_unique<Owner>(), 0);
    RowBuffer row(T().layout);
    RowBuffer other(T().layout);
    TableCursor reader;
    TableCursor deleter;
    ASSERT_TRUE(Find(reader, row, id));
    reader.Close();
    ASSERT_TRUE(reader.Open(owner, 0, 0, CursorDirection::kForward, &row));
    ASSERT_TRUE(reader.LookupKey(CursorDirection::kForward, 1));
    ASSERT_TRUE(Find(deleter, other, id));
    ASSERT_TRUE(deleter.DeleteRow());
    ASSERT_EQ(EndStatement(), kOk);
    db_->connections[0].commit_mode = kCommitFlushAlways;
    ASSERT_EQ(Commit(), kOk);
    ASSERT_NE(db_->Storage().ReadStateWord(kPendingRowListWord), 0u);
  }
};

// A row left dead while a cursor stood on it is erased by the next start, whether the database
// last stopped cleanly or the file is a copy taken while it ran; the list record goes too.
TEST_F(CrashCopyTest, PendingRowListIsEmptiedByACleanStopAndFreedAfterACrash) {
  Connect(0);
  for (int32_t id = 1; id <= 3; ++id) ASSERT_EQ(Insert(id, "r"), kOk);
  ASSERT_EQ(Commit(), kOk);
  LeaveDeadRow(2);
  if (HasFatalFailure()) return;
  const std::vector<std::byte> copy = CopyFile();
  ASSERT_TRUE(StartDatabase(false)) << Code();
  const uint32_t clean_records = Records();
  EXPECT_EQ(db_->Storage().ReadStateWord(kPendingRowListWord), 0u);
  EXPECT_EQ(T().Directory().CountEntries(), 2u);
  db_->Stop();
  RestoreFile(copy);
  ASSERT_TRUE(StartDatabase(false)) << Code();
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kRecoveredAfterCrash));
  ClearError();
  EXPECT_EQ(db_->Storage().ReadStateWord(kPendingRowListWord), 0u);
  EXPECT_EQ(T().Directory().CountEntries(), 2u);
  EXPECT_EQ(IdsByIndex(0, 0), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(Records(), clean_records);
}

// A schema change cut off at any write, then a power cut keeping any part of what was not
// flushed: the file opens at the old schema or the new one, with every row and every index
// entry, never with a definition that does not fit its rows.
TEST_F(CrashCopyTest, SchemaChangeCutAtAnyWriteOpensAtTheOldOrTheNewSchema) {
  constexpr int32_t kRows = 30;
  const auto build = [&] {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    fs_ = qv_test::FakeFileSystem{};
    ASSERT_TRUE(StartDatabase(true)) << Code();
    ASSERT_TRUE(db_->CreateTable(SampleTable())) << Code();
    for (int32_t id = 1; id <= kRows; ++id) {
      // Two digits, so that the names sort in the reverse order of the ids.
      ASSERT_EQ(Insert(id, ("n" + std::to_string(100 - id)).c_str()), kOk);
    }
    db_->connections[0].commit_mode = kCommitFlushAlways;
    ASSERT_EQ(Commit(), kOk);
  };
  // Adds a column (every row converted) and an index over it.
  const auto change = [&] {
    ColumnDefinition c = Column("c", SqlType::kInteger, 0, true, DefaultKind::kLiteral, "7");
    return db_->AddColumn(0, c) && db_->CreateIndex(0, Index("by_c", 0, {3}));
  };
  build();
  if (HasFatalFailure()) return;
  const uint64_t start = fs_.ChangeCount();
  ASSERT_TRUE(change()) << Code();
  const uint64_t ops = fs_.ChangeCount() - start;
  ASSERT_GT(ops, 4u);
  const std::vector<std::function<bool(uint64_t)>> keep = {[](uint64_t) { return true; },
                                                           [](uint64_t) { return false; },
                                                           [](uint64_t s) { return s % 2 == 0; }};
  std::set<size_t> shapes;
  for (uint64_t cut = 0; cut <= ops; ++cut) {
    for (size_t k = 0; k < keep.size(); ++k) {
      const std::string where = "cut " + std::to_string(cut) + " keep " + std::to_string(k);
      build();
      if (HasFatalFailure()) return;
      fs_.FailAfter(cut);
      const bool done = change();
      db_->Stop();
      db_.reset();
      fs_.StopFailing();
      fs_.PowerCut(keep[k]);
      ASSERT_TRUE(StartDatabase(false)) << where << " " << Code();
      ClearError();
      TableDefinition& t = T();
      const size_t columns = t.columns.size();
      ASSERT_TRUE(columns == 3 || columns == 4) << where;
      if (done && k == 0) {
        EXPECT_EQ(columns, 4u) << where;
      }
      shapes.insert(columns * 10 + t.indexes.size());
      std::vector<int32_t> all(kRows);
      for (int32_t id = 1; id <= kRows; ++id) all[static_cast<size_t>(id - 1)] = id;
      EXPECT_EQ(t.Directory().CountEntries(), static_cast<uint32_t>(kRows)) << where;
      EXPECT_EQ(IdsByIndex(0, 0), all) << where;
      std::vector<int32_t> by_name(all.rbegin(), all.rend());
      EXPECT_EQ(IdsByIndex(0, 1), by_name) << where;
      if (t.indexes.size() == 3) {
        EXPECT_EQ(IdsByIndex(0, 2).size(), all.size()) << where;
      }
      if (columns == 4) {
        RowBuffer row(t.layout);
        TableCursor cursor;
        ASSERT_TRUE(Find(cursor, row, 5)) << where;
        EXPECT_EQ(row.Column(3).GetInt(), 7) << where;
      }
      if (HasFatalFailure()) return;
    }
  }
  // The sweep met the old schema, the added column, and the index on it.
  EXPECT_EQ(shapes, (std::set<size_t>{32, 42, 43}));
}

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
