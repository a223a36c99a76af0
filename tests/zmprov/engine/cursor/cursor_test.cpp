#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/alloc/allocation_count.h"
#include "tests/zmprov/engine/txn/txn_fixture.h"
#include "zmprov/engine/longvalue/long_value_chain.h"

namespace zm {
namespace {

class CursorTest : public TxnFixture {
 protected:
  class Owner : public ResultCursor {};

  ResultCursor* NewResultCursor(uint8_t slot) {
    return ResultCursor::Create(std::make_unique<Owner>(), slot);
  }
};

TEST_F(CursorTest, SixtyFiveCursorsPerConnectionAndIdsNeverShared) {
  Connect(0);
  for (size_t i = 0; i < kMaxCursorsPerConnection; ++i) ASSERT_NE(NewResultCursor(0), nullptr);
  EXPECT_EQ(NewResultCursor(0), nullptr);
  EXPECT_EQ(Code(), -1230);
  ClearError();
  ResultCursor* other = NewResultCursor(1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(db_->open_result_cursors.size(), kMaxCursorsPerConnection + 1);
  // After the counter wraps, no id in use by any connection comes back.
  CursorsOf(*db_).cursor_counter = kLastCursorId - 1;
  ResultCursor* last = NewResultCursor(1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Id(), kLastCursorId);
  ResultCursor* wrapped = NewResultCursor(1);
  ASSERT_NE(wrapped, nullptr);
  std::set<uint16_t> ids;
  for (ResultCursor* cursor : db_->open_result_cursors)
    EXPECT_TRUE(ids.insert(cursor->Id()).second);
  EXPECT_EQ(wrapped->Id(), 0);
  // Ids 1 to 66 are held by both connections' cursors.
  EXPECT_EQ(NewResultCursor(1)->Id(), kMaxCursorsPerConnection + 2);
  other->Destroy();
  EXPECT_EQ(db_->open_result_cursors.size(), kMaxCursorsPerConnection + 3);
  EXPECT_EQ(FindResultCursorByAddress(*db_, &*wrapped), wrapped);
}

// The cursor lists are found once per database and remembered; a database made where an
// earlier one stood gets lists of its own, not the ones that went with the earlier.
TEST(CursorListTest, ADatabaseInTheStorageOfAGoneOneHasItsOwnLists) {
  alignas(DatabaseObject) std::byte storage[sizeof(DatabaseObject)];
  auto* first = new (storage) DatabaseObject();
  CursorsOf(*first).cursor_counter = 7;
  EXPECT_EQ(CursorsOf(*first).cursor_counter, 7);
  first->~DatabaseObject();
  auto* second = new (storage) DatabaseObject();
  EXPECT_EQ(CursorsOf(*second).cursor_counter, 0);
  EXPECT_EQ(second->extensions.size(), 1u);
  second->~DatabaseObject();
}

TEST_F(CursorTest, PendingMovesCombine) {
  Connect(0);
  ResultCursor* cursor = NewResultCursor(0);
  ASSERT_NE(cursor, nullptr);
  cursor->AddMoves(5, CursorDirection::kForward);
  cursor->AddMoves(2, CursorDirection::kBackward);
  EXPECT_EQ(cursor->PendingMoves(), 3u);
  struct Case {
    uint32_t pending;
    uint32_t move;
    CursorDirection direction;
    uint32_t count;
    CursorDirection result;
  };
  const auto F = CursorDirection::kForward;
  const auto B = CursorDirection::kBackward;
  for (const Case& c :
       {Case{3, 5, F, 2, F}, Case{4, 3, F, 1, B}, Case{4, 1, F, 1, F}, Case{4, 2, B, 2, B}}) {
    cursor->ResetMoves();
    cursor->AddMoves(c.pending, F);
    const CombinedMove move = cursor->CombineMoves(c.move, c.direction);
    EXPECT_EQ(move.count, c.count) << c.pending << " " << c.move;
    EXPECT_EQ(move.direction, c.result) << c.pending << " " << c.move;
  }
}

TEST_F(CursorTest, RowNoticesReachCursorsOfTheTable) {
  Connect(0);
  for (int id = 1; id <= 3; ++id) ASSERT_EQ(Insert(id, "r"), kOk);
  ASSERT_EQ(Commit(), kOk);
  ResultCursor* owner = NewResultCursor(0);
  RowBuffer row(T().layout);
  TableCursor reader;
  ASSERT_TRUE(reader.Open(owner, 0, 1, CursorDirection::kForward, &row));
  ASSERT_TRUE(reader.Step(CursorDirection::kForward));
  const uint32_t stood = reader.CurrentRow();
  const int32_t stood_id = row.Column(0).GetInt();
  // Another cursor deletes the row the reader stands on.
  RowBuffer other_row(T().layout);
  TableCursor deleter;
  ASSERT_TRUE(Find(deleter, other_row, stood_id));
  ASSERT_TRUE(deleter.DeleteRow());
  EXPECT_EQ(owner->Flags() & (kCursorPositionChanged | kCursorRowDeleted),
            kCursorPositionChanged | kCursorRowDeleted);
  EXPECT_EQ(reader.SkipRow(), 0u);
  ASSERT_EQ(EndStatement(), kOk);
  // The commit cannot erase a row a cursor stands on: it waits on the pending list, dead.
  ASSERT_EQ(Commit(), kOk);
  bool exists = false;
  const uint16_t word = T().RowWord(stood, exists);
  EXPECT_TRUE(exists);
  EXPECT_TRUE(IsDeadRow(SlotOfWord(word), StateOfWord(word)));
  EXPECT_EQ(Read(stood_id), std::nullopt);
  // The reader moves on past it; once it has left, the next commit erases the row.
  EXPECT_TRUE(reader.Step(CursorDirection::kForward));
  reader.Close();
  deleter.Close();
  ASSERT_EQ(Insert(9, "r"), kOk);
  ASSERT_EQ(Commit(), kOk);
  T().RowWord(stood, exists);
  EXPECT_FALSE(exists);
  EXPECT_EQ(T().Directory().CountEntries(), 3u);
  EXPECT_EQ(IdsByIndex(0, 1), (std::vector<int32_t>{2, 3, 9}));
}

// A cursor walking an index that changes each row in turn goes on past the row's new version,
// in either direction, when each change ends its statement.
TEST_F(CursorTest, AWalkThatChangesEachRowMeetsEveryRowOnce) {
  constexpr int32_t kRows = 6;
  constexpr int32_t kMoved = 100;
  Connect(0);
  for (int32_t id = 1; id <= kRows; ++id) {
    const std::string name = "n" + std::to_string(kRows - id);
    ASSERT_EQ(Insert(id, name.c_str()), kOk);
  }
  ASSERT_EQ(Commit(), kOk);
  for (const CursorDirection direction : {CursorDirection::kForward, CursorDirection::kBackward}) {
    const bool forward = direction == CursorDirection::kForward;
    RowBuffer row(T().layout);
    TableCursor cursor;
    ASSERT_TRUE(cursor.Open(nullptr, 0, 1, direction, &row));
    std::vector<std::string> met;
    for (int guard = 0; guard <= 2 * kRows && cursor.Step(direction); ++guard) {
      char text[16] = {};
      row.Column(1).GetText(text, sizeof(text), true);
      met.emplace_back(text);
      row.Column(0).SetInt(row.Column(0).GetInt() + kMoved);
      ASSERT_TRUE(cursor.UpdateRow()) << Code();
      ASSERT_EQ(EndStatement(), kOk);
    }
    std::vector<std::string> expected;
    expected.reserve(kRows);
    for (int32_t i = 0; i < kRows; ++i) {
      expected.push_back("n" + std::to_string(forward ? i : kRows - 1 - i));
    }
    EXPECT_EQ(met, expected) << (forward ? "forward" : "backward");
    cursor.Close();
  }
  // Stepping off the first row's new version and back onto it reads that version again.
  RowBuffer row(T().layout);
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open(nullptr, 0, 1, CursorDirection::kForward, &row));
  ASSERT_TRUE(cursor.Step(CursorDirection::kForward));
  const int32_t first = row.Column(0).GetInt() + kMoved;
  row.Column(0).SetInt(first);
  ASSERT_TRUE(cursor.UpdateRow()) << Code();
  ASSERT_EQ(EndStatement(), kOk);
  EXPECT_FALSE(cursor.Step(CursorDirection::kBackward));
  ASSERT_TRUE(cursor.Step(CursorDirection::kForward));
  EXPECT_EQ(row.Column(0).GetInt(), first);
  cursor.Close();
  ASSERT_EQ(Commit(), kOk);
  EXPECT_EQ(Read(2 * kMoved + 1), std::optional<std::string>("n5"));
  EXPECT_EQ(T().Directory().CountEntries(), static_cast<size_t>(kRows));
}

TEST_F(CursorTest, ScanStepsAllocateNothing) {
  ASSERT_TRUE(qv_test::CountingHeapBlocks());
  Connect(0);
  for (int id = 1; id <= 300; ++id) ASSERT_EQ(Insert(id, "some name"), kOk);
  ASSERT_EQ(Commit(), kOk);
  for (const TableCursorKind kind : {TableCursorKind::kIndex, TableCursorKind::kRowDirectory}) {
    RowBuffer row(T().layout);
    TableCursor cursor;
    ASSERT_TRUE(cursor.Open(nullptr, 0, 1, CursorDirection::kForward, &row, kind));
    ASSERT_TRUE(cursor.Step(CursorDirection::kForward));
    const qv_test::HeapBlocksSince blocks;
    size_t steps = 1;
    while (cursor.Step(CursorDirection::kForward)) ++steps;
    const uint64_t taken = blocks.Taken();
    EXPECT_EQ(steps, 300u);
    EXPECT_EQ(taken, 0u) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// A plan over rows 1..n that records its moves.
class CountingPlan : public CursorPlan {
 public:
  explicit CountingPlan(int32_t rows) : rows_(rows) {}
  bool Move(FetchMode mode, int32_t count) override {
    moves.push_back(count);
    position_ = mode == FetchMode::kAbsolute ? count : position_ + count;
    position_ = std::clamp(position_, 0, rows_ + 1);
    return position_ >= 1 && position_ <= rows_;
  }
  bool BeforeFirst() const override { return position_ == 0; }
  void Close() override {}
  std::vector<int32_t> moves;

 private:
  int32_t rows_;
  int32_t position_ = 0;
};

TEST_F(CursorTest, FetchRereadsAChangedRowAndReportsTheEnd) {
  Connect(0);
  ResultCursor* cursor = NewResultCursor(0);
  ASSERT_NE(cursor, nullptr);
  CountingPlan plan(2);
  EXPECT_FALSE(cursor->CheckCurrentRow());
  EXPECT_EQ(Code(), -197);
  ClearError();
  EXPECT_TRUE(cursor->Fetch(plan, FetchMode::kRelative, 1));
  EXPECT_TRUE(cursor->CheckCurrentRow());
  // A row changed under the cursor is read again by stepping back and forth.
  cursor->SetFlags(kCursorPositionChanged);
  EXPECT_TRUE(cursor->Fetch(plan, FetchMode::kRelative, 0));
  EXPECT_EQ(plan.moves, (std::vector<int32_t>{1, -1, 1}));
  EXPECT_TRUE(cursor->Fetch(plan, FetchMode::kRelative, 0));
  EXPECT_EQ(plan.moves.back(), 0);
  EXPECT_TRUE(cursor->Fetch(plan, FetchMode::kAbsolute, 2));
  EXPECT_FALSE(cursor->Fetch(plan, FetchMode::kRelative, 1));
  EXPECT_EQ(Code(), 100);
  EXPECT_NE(cursor->Flags() & kCursorNoCurrentRow, 0);
  ClearError();
  cursor->SetName("MyCursor");
  EXPECT_EQ(FindResultCursorByName(*db_, 0, "mycursor"), cursor);
  EXPECT_EQ(FindResultCursorByName(*db_, 1, "mycursor"), nullptr);
  EXPECT_EQ(FindResultCursorByName(*db_, 0, ""), nullptr);
  cursor->Destroy();
  EXPECT_TRUE(db_->open_result_cursors.empty());
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

TEST_F(CursorTest, TemporaryRowsAreIndexedAtOnceAndGoWithANamelessTable) {
  Connect(0);
  auto temp = SampleTable("");
  temp->columns.pop_back();
  const uint16_t id = db_->CreateTemporaryTable(std::move(temp), false);
  ASSERT_NE(id, kNoTableId) << Code();
  TableDefinition& table = *db_->Table(id);
  RowBuffer row(table.layout);
  {
    TableCursor cursor;
    ASSERT_TRUE(cursor.Open(nullptr, id, 1, CursorDirection::kForward, &row));
    for (int i = 3; i >= 1; --i) {
      Fill(row, i, i == 2 ? "b" : "a");
      ASSERT_TRUE(cursor.InsertRow());
    }
    // No statement end: the rows are in the indexes already, and in no change log.
    EXPECT_EQ(IdsByIndex(id, 0), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(LogCount(), 0u);
    Fill(row, 2, "a");
    EXPECT_FALSE(cursor.InsertRow());
    EXPECT_EQ(Code(), -193);
    ClearError();
    EXPECT_EQ(table.Directory().CountEntries(), 3u);
    cursor.Rewind(CursorDirection::kBackward);
    std::vector<int32_t> by_name;
    while (cursor.Step(CursorDirection::kBackward)) by_name.push_back(row.Column(0).GetInt());
    EXPECT_EQ(by_name, (std::vector<int32_t>{2, 1, 3}));
  }
  // The cursor that read a nameless temporary table emptied it when it closed.
  EXPECT_EQ(table.Directory().CountEntries(), 0u);
  EXPECT_EQ(IdsByIndex(id, 0), std::vector<int32_t>{});
}

TEST_F(CursorTest, ValueHolderIdsPerSlot) {
  Connect(3);
  std::set<uint16_t> ids;
  for (uint32_t n = 0; n < kValueHoldersPerSlot; ++n) {
    const uint16_t id = AllocateCursorId(*db_, 3);
    EXPECT_EQ(id / kValueHoldersPerSlot, 3 + kValueHolderBase);
    EXPECT_TRUE(ids.insert(id).second);
  }
  EXPECT_EQ(AllocateCursorId(*db_, 3), kNoCursorId);
  EXPECT_EQ(Code(), -1230);
  ClearError();
  ReleaseCursorId(*db_, *ids.begin());
  EXPECT_EQ(AllocateCursorId(*db_, 3), *ids.begin());
  EXPECT_NE(AllocateCursorId(*db_, 4), kNoCursorId);
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

class TemporaryLongValueTest : public CursorTest {
 protected:
  static constexpr size_t kNoteColumn = 2;

  void SetNote(RowBuffer& row, uint16_t table, const std::string& note) {
    row.SetNullBit(kNoteColumn, false);
    LongValueChain chain(db_->Storage());
    ASSERT_TRUE(chain.Create(kNoLongValueCursor, row.ColumnAddress(kNoteColumn), table));
    ASSERT_EQ(chain.Write(reinterpret_cast<const uint8_t*>(note.data()), note.size()), note.size());
    ASSERT_TRUE(chain.Finish());
    chain.Close();
  }
  std::string NoteOf(RowBuffer& row, uint16_t table) {
    uint8_t* reference = row.ColumnAddress(kNoteColumn);
    LongValueChain chain(db_->Storage());
    if (!chain.Open(reference, table)) return "<unreadable>";
    std::string out(LongRefLength(reference) + 1, '\0');
    out.resize(chain.Read(reinterpret_cast<uint8_t*>(out.data()), out.size()));
    chain.Close();
    return out;
  }
  uint32_t Records() {
    return db_->Storage().GetStorageStatistic(
        static_cast<uint32_t>(PersistentStorage::Statistic::kRecordCount));
  }
};

// A temporary row keeps its long value after the row it came from is gone, also across an
// update of the temporary row through the cursor that stands on it, and a write that fails
// leaves no copy behind.
TEST_F(TemporaryLongValueTest, RowsOwnTheirCopiesAndFailedWritesLeaveNone) {
  Connect(0);
  std::string note;
  for (int i = 0; i < 3000; ++i) note += static_cast<char>('a' + i % 26);
  const uint32_t records_at_start = Records();
  {
    RowBuffer row(T().layout);
    Fill(row, 1, "p");
    SetNote(row, 0, note);
    TableCursor cursor;
    ASSERT_TRUE(cursor.Open(nullptr, 0, 0, CursorDirection::kForward, &row));
    ASSERT_TRUE(cursor.InsertRow());
    ASSERT_EQ(EndStatement(), kOk);
    ASSERT_EQ(Commit(), kOk);
  }
  const uint16_t id = db_->CreateTemporaryTable(SampleTable("tmp"), false);
  ASSERT_NE(id, kNoTableId) << Code();
  TableDefinition& temp = *db_->Table(id);
  RowBuffer row(temp.layout);
  TableCursor writer;
  ASSERT_TRUE(writer.Open(nullptr, id, 0, CursorDirection::kForward, &row));
  {
    RowBuffer source(T().layout);
    TableCursor reader;
    ASSERT_TRUE(Find(reader, source, 1));
    Fill(row, 1, "t");
    row.SetNullBit(kNoteColumn, false);
    std::memcpy(row.ColumnAddress(kNoteColumn), source.ColumnAddress(kNoteColumn), kLongRefSize);
    ASSERT_TRUE(writer.InsertRow()) << Code();
    // A second row with the same key fails: its copy goes, the buffer keeps the copy it had.
    const std::vector<uint8_t> held(row.ColumnAddress(kNoteColumn),
                                    row.ColumnAddress(kNoteColumn) + kLongRefSize);
    const uint32_t records_with_row = Records();
    EXPECT_FALSE(writer.InsertRow());
    EXPECT_EQ(Code(), -193);
    ClearError();
    EXPECT_EQ(Records(), records_with_row);
    EXPECT_EQ(std::vector<uint8_t>(row.ColumnAddress(kNoteColumn),
                                   row.ColumnAddress(kNoteColumn) + kLongRefSize),
              held);
  }
  ASSERT_EQ(Delete(1), kOk);
  ASSERT_EQ(Commit(), kOk);
  // The update reads the value through the old temporary row, which it replaces.
  writer.Rewind(CursorDirection::kForward);
  ASSERT_TRUE(writer.Step(CursorDirection::kForward));
  EXPECT_EQ(NoteOf(row, id), note);
  row.Column(1).SetText("u");
  ASSERT_TRUE(writer.UpdateRow()) << Code();
  writer.Rewind(CursorDirection::kForward);
  ASSERT_TRUE(writer.Step(CursorDirection::kForward));
  EXPECT_EQ(row.Column(1).NewText(), "u");
  EXPECT_EQ(NoteOf(row, id), note);
  // The row the cursor replaced went at once: no dead row waits for a commit.
  EXPECT_EQ(temp.Directory().CountEntries(), 1u);
  EXPECT_EQ(db_->Storage().ReadStateWord(kPendingRowListWord), 0u);
  writer.Close();
  ASSERT_TRUE(db_->DropTemporaryTable(id));
  // Gone with the table: the permanent row and both temporary rows, with their values.
  EXPECT_EQ(Records(), records_at_start);
}

}  // namespace
}  // namespace zm
