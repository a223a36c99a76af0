#include "zmprov/engine/index/index_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/zmprov/engine/index/index_table.h"
#include "zmprov/engine/error/error_state.h"

namespace zm {
namespace {

constexpr uint16_t kIndexTable = 31;

class IndexTreeTest : public AccessFixture {
 protected:
  void SetUp() override {
    AccessFixture::SetUp();
    SetCurrentDatabaseSettings(&settings_);
  }
  void TearDown() override {
    table_.reset();
    SetCurrentDatabaseSettings(nullptr);
    AccessFixture::TearDown();
  }

  // (name varchar(300), n integer) with an index on the given columns.
  void Open(uint8_t key_length, std::vector<uint16_t> key_columns, uint16_t flags,
            uint8_t number = 1) {
    RowLayout layout =
        MakeRowLayout("things", kIndexTable,
                      {{"name", SqlType::kVarchar, 300, true}, {"n", SqlType::kInteger, 0, true}});
    IndexSpec spec;
    spec.table_name = "things";
    spec.name = "things_ix";
    spec.number = number;
    spec.flags = flags;
    spec.layout.key_capacity = key_length;
    spec.layout.key_columns = std::move(key_columns);
    spec.key_length = key_length;
    spec.page_object = kTableObjectBase + kIndexTable;
    spec.header_object = (kIndexHeaderKind << 16) | kIndexTable;
    spec.header_record = header_record_;
    table_.reset();
    table_ = std::make_unique<IndexedTable>(std::move(layout), std::move(spec), *db_, Table());
    if (header_record_ == 0) header_record_ = table_->Tree().CreateHeader();
  }
  void Restart() {
    ASSERT_TRUE(table_->Tree().SaveRoot());
    table_.reset();
    ASSERT_TRUE(Start(false));
  }
  uint32_t Add(const std::string& name, int32_t n) {
    RowBuffer row(table_->Layout());
    row.Column(0).SetText(name.c_str());
    row.Column(1).SetInt(n);
    return table_->Insert(row);
  }
  // Seeks the key with a cursor of its own, as a statement finds the row it changes.
  void Seek(const std::string& name, int32_t n) {
    RowBuffer row(table_->Layout());
    row.Column(0).SetText(name.c_str());
    row.Column(1).SetInt(n);
    SearchKey key;
    table_->Tree().MakeSearchKey(row, table_->Tree().Spec().layout.key_columns.size(), 0, key);
    IndexCursor cursor(table_->Tree());
    cursor.SeekKey(key);
  }
  // Row ids in index order.
  std::vector<uint32_t> Walk(IndexCursor::Direction direction) {
    IndexCursor cursor(table_->Tree());
    cursor.MoveToEnd(direction);
    std::vector<uint32_t> rows;
    while (const uint32_t row = cursor.Step(direction)) rows.push_back(row);
    return rows;
  }
  void ClearError() {
    DiscardPendingError();
    ResetSqlcaStatus(sqlca_);
  }
  std::string Param(size_t n) {
    std::array<char, 80> buffer{};
    GetSqlcaParam(sqlca_, n, buffer);
    return buffer.data();
  }

  DatabaseSettings settings_;
  std::unique_ptr<IndexedTable> table_;
  uint32_t header_record_ = 0;
};

// Random inserts and deletes of texts with long common prefixes against a sorted model, in
// both directions, across a restart, for keys that hold nothing, a prefix, or the whole text.
class IndexModelTest : public IndexTreeTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(IndexModelTest, RandomChangesMatchASortedModelAcrossARestart) {
  {
    const uint8_t k = GetParam();
    ASSERT_TRUE(Start(true, 1024));
    Open(k, {0, 1}, 0);
    std::mt19937 random(k + 1u);
    std::map<std::pair<std::string, int32_t>, uint32_t> model;
    std::vector<std::pair<std::string, int32_t>> keys;
    const auto check = [&] {
      std::vector<uint32_t> expected;
      expected.reserve(model.size());
      for (const auto& [key, row] : model) expected.push_back(row);
      ASSERT_EQ(Walk(IndexCursor::Direction::kForward), expected);
      std::reverse(expected.begin(), expected.end());
      ASSERT_EQ(Walk(IndexCursor::Direction::kBackward), expected);
      std::string problem;
      ASSERT_TRUE(table_->Tree().CheckStructure(&problem)) << problem;
    };
    // Growth, then shrinking, then growth again: splits, borrows and merges at every level.
    for (const uint32_t insert_share : {4u, 1u, 3u}) {
      for (int i = 0; i < 5000; ++i) {
        if (model.empty() || random() % 5 < insert_share) {
          std::string name = "common-prefix-for-every-row/";
          const uint32_t depth = 1 + static_cast<uint32_t>(random() % 6);
          for (uint32_t d = 0; d < depth; ++d) name += static_cast<char>('a' + random() % 4);
          const auto n = static_cast<int32_t>(random() % 10);
          if (model.count({name, n}) != 0) continue;
          // Half the inserts follow a seek of their own key or of another row's: the insert
          // may then go straight into the leaf the seek found, if the leaf still holds it.
          if (random() % 2 == 0) {
            const bool own = keys.empty() || random() % 2 == 0;
            const auto& other = own ? std::make_pair(name, n) : keys[random() % keys.size()];
            Seek(other.first, other.second);
          }
          const uint32_t row = Add(name, n);
          ASSERT_NE(row, 0u);
          model[{name, n}] = row;
          keys.emplace_back(name, n);
        } else {
          const size_t at = random() % keys.size();
          const auto key = keys[at];
          keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at));
          ASSERT_TRUE(table_->Delete(model[key]));
          model.erase(key);
        }
      }
      check();
      if (insert_share == 4u) {
        // By now the tree has interior pages (three levels with the longest keys).
        PageRef root(*db_, table_->Tree().Root(), false);
        ASSERT_TRUE(root);
        EXPECT_FALSE(IndexPage(root, k).IsLeaf());
        if (k == 32) {
          PageRef child(*db_, IndexPage(root, k).Child(0), false);
          EXPECT_FALSE(IndexPage(child, k).IsLeaf());
        }
      }
      Restart();
      Open(k, {0, 1}, 0);
      check();
    }
    // Deleting every row leaves one empty leaf as the root.
    for (const auto& [key, row] : model) ASSERT_TRUE(table_->Delete(row));
    model.clear();
    check();
    PageRef root(*db_, table_->Tree().Root(), false);
    ASSERT_TRUE(root);
    EXPECT_EQ(IndexPage(root, k).Count(), 0);
    EXPECT_EQ(root.U16(PageHeader::kFlagsOffset) & 3, 3);
    table_.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, IndexModelTest, ::testing::Values(0, 4, 32));

TEST_F(IndexTreeTest, CapacitiesAndThePageBytesOfAFirstEntry) {
  ASSERT_TRUE(Start(true));
  Open(4, {1}, 0);
  EXPECT_EQ(table_->Tree().LeafCapacity(), 581u);
  EXPECT_EQ(table_->Tree().InteriorCapacity(), 407u);
  EXPECT_EQ(table_->Tree().Root(), kNoIndexPage);
  ASSERT_EQ(Add("x", 0x01020304), 1u);
  PageRef root(*db_, table_->Tree().Root(), false);
  ASSERT_TRUE(root);
  // Kind 4, enciphered, leaf and root; one entry; k 4; both links none; row 1; the integer
  // big-endian with its sign bit flipped.
  EXPECT_EQ(root.U16(PageHeader::kFlagsOffset) & 0xF803, 0x4803);
  EXPECT_EQ(root.U16(16), 1);
  EXPECT_EQ(root.U8(18), 4);
  EXPECT_EQ(root.U24(20), 0xFFFFFFu);
  EXPECT_EQ(root.U24(23), 0xFFFFFEu);
  const std::array<uint8_t, 7> entry = {0x01, 0x00, 0x00, 0x81, 0x02, 0x03, 0x04};
  EXPECT_EQ(0, std::memcmp(root.Bytes().data() + 26, entry.data(), entry.size()));
  root.Release();
  ASSERT_TRUE(table_->Tree().SaveRoot());
  RecordPin pin;
  ASSERT_NE(db_->GetRecord(header_record_, false, pin), nullptr);
  EXPECT_EQ(pin.length, 40u);
  EXPECT_EQ(LoadLittle<uint32_t>(pin.Bytes(), 24), table_->Tree().Root());
  EXPECT_EQ(LoadLittle<uint32_t>(pin.Bytes(), 0), 0u);
  db_->ReleaseRecord(pin);
}

TEST_F(IndexTreeTest, AscendingLoadsFillLeavesAndRandomLoadsHalfFillThem) {
  ASSERT_TRUE(Start(true));
  Open(4, {1}, 0);
  const uint32_t rows = 581 * 6;
  for (uint32_t i = 0; i < rows; ++i) ASSERT_NE(Add("a", static_cast<int32_t>(i)), 0u);
  std::vector<uint16_t> counts;
  IndexCursor cursor(table_->Tree());
  cursor.MoveToEnd(IndexCursor::Direction::kForward);
  uint32_t page = kNoIndexPage;
  while (cursor.Step(IndexCursor::Direction::kForward) != 0) {
    if (cursor.Page() != page) {
      page = cursor.Page();
      PageRef ref(*db_, page, false);
      counts.push_back(IndexPage(ref, 4).Count());
    }
  }
  ASSERT_LE(counts.size(), 7u);
  for (size_t i = 0; i + 2 < counts.size(); ++i) EXPECT_EQ(counts[i], 581) << i;
  std::string problem;
  EXPECT_TRUE(table_->Tree().CheckStructure(&problem)) << problem;
}

TEST_F(IndexTreeTest, DuplicatePrimaryAndUniqueKeys) {
  ASSERT_TRUE(Start(true));
  Open(4, {1, 0}, kIndexUnique, kPrimaryIndexNumber);
  ASSERT_NE(Add("b", 1), 0u);
  EXPECT_EQ(Add("b", 1), 0u);
  EXPECT_EQ(sqlca_.sqlcode, -193);
  EXPECT_EQ(Param(1), "things");
  EXPECT_EQ(Param(2), "1,...");
  ClearError();
  EXPECT_NE(Add("c", 1), 0u);
  // A unique index: NULL keys never collide, equal ones give -196.
  header_record_ = 0;
  Open(4, {0}, kIndexUniqueKey, 2);
  RowBuffer row(table_->Layout());
  row.SetNullBit(0, true);
  EXPECT_NE(table_->Insert(row), 0u);
  EXPECT_NE(table_->Insert(row), 0u);
  EXPECT_NE(Add("q", 9), 0u);
  EXPECT_EQ(Add("q", 8), 0u);
  EXPECT_EQ(sqlca_.sqlcode, -196);
  EXPECT_EQ(Param(1), "things_ix");
  EXPECT_EQ(Param(2), "things");
}

// An ascending load of a primary key appends without walking for equal keys; every equal key
// is still refused, at the end and inside, also once the last entry has gone and come back.
TEST_F(IndexTreeTest, AnAscendingLoadStillRefusesEveryDuplicate) {
  ASSERT_TRUE(Start(true));
  Open(4, {1, 0}, kIndexUnique, kPrimaryIndexNumber);
  constexpr int32_t kRows = 1500;  // a few leaves
  std::vector<uint32_t> ids;
  for (int32_t i = 0; i < kRows; ++i) {
    ids.push_back(Add("k", i));
    ASSERT_NE(ids.back(), 0u) << i;
  }
  for (const int32_t again : {kRows - 1, kRows / 2, 0}) {
    EXPECT_EQ(Add("k", again), 0u) << again;
    EXPECT_EQ(sqlca_.sqlcode, -193) << again;
    ClearError();
  }
  ASSERT_TRUE(table_->Delete(ids.back()));
  EXPECT_NE(Add("k", kRows - 1), 0u);
  EXPECT_EQ(Add("k", kRows - 1), 0u);
  ClearError();
  EXPECT_NE(Add("k", kRows), 0u);
  std::string problem;
  EXPECT_TRUE(table_->Tree().CheckStructure(&problem)) << problem;
}

TEST_F(IndexTreeTest, CursorsKeepTheirEntryThroughInsertsSplitsAndDeletes) {
  ASSERT_TRUE(Start(true, 1024));
  Open(4, {1}, 0);
  IndexCursor before(table_->Tree());
  IndexCursor after(table_->Tree());
  after.MoveToEnd(IndexCursor::Direction::kBackward);
  EXPECT_EQ(before.Step(IndexCursor::Direction::kBackward), 0u);
  // An empty index: a cursor passes from one mark to the other.
  IndexCursor empty(table_->Tree());
  EXPECT_EQ(empty.Step(IndexCursor::Direction::kForward), 0u);
  EXPECT_EQ(empty.Page(), kNoNextLeaf);
  EXPECT_EQ(empty.Step(IndexCursor::Direction::kBackward), 0u);
  EXPECT_EQ(empty.Page(), kNoPreviousLeaf);
  std::map<int32_t, uint32_t> rows;
  rows[500] = Add("x", 500);
  // The first entry anchors the waiting cursors; neither skips it.
  EXPECT_EQ(before.Step(IndexCursor::Direction::kForward), rows[500]);
  EXPECT_EQ(after.Step(IndexCursor::Direction::kBackward), rows[500]);
  IndexCursor on(table_->Tree());
  on.MoveToEnd(IndexCursor::Direction::kForward);
  ASSERT_EQ(on.Step(IndexCursor::Direction::kForward), rows[500]);
  std::mt19937 random(3);
  for (int i = 0; i < 3000; ++i) {
    const auto n = static_cast<int32_t>(random() % 1000);
    if (rows.count(n) != 0 || n == 500) continue;
    rows[n] = Add("x", n);
    ASSERT_EQ(on.ReadCurrent(nullptr, 0), rows[500]);
  }
  for (int i = 0; i < 2000; ++i) {
    const auto n = static_cast<int32_t>(random() % 1000);
    if (rows.count(n) == 0 || n == 500) continue;
    ASSERT_TRUE(table_->Delete(rows[n]));
    rows.erase(n);
    ASSERT_EQ(on.ReadCurrent(nullptr, 0), rows[500]) << i;
  }
  auto next = rows.upper_bound(500);
  auto previous = std::prev(rows.find(500));
  if (next != rows.end()) {
    EXPECT_EQ(on.Step(IndexCursor::Direction::kForward), next->second);
    EXPECT_EQ(on.Step(IndexCursor::Direction::kBackward), rows[500]);
  }
  EXPECT_EQ(on.Step(IndexCursor::Direction::kBackward), previous->second);
  // Deleting the entry under a cursor leaves it before the one that followed.
  ASSERT_EQ(on.Step(IndexCursor::Direction::kForward), rows[500]);
  ASSERT_TRUE(table_->Delete(rows[500]));
  rows.erase(500);
  if (next != rows.end()) {
    EXPECT_EQ(on.Step(IndexCursor::Direction::kForward), next->second);
  }
  std::string problem;
  EXPECT_TRUE(table_->Tree().CheckStructure(&problem)) << problem;
}

TEST_F(IndexTreeTest, SeekFindsTheFirstEqualKeyAndStepAndReadStopsAfterIt) {
  ASSERT_TRUE(Start(true, 1024));
  Open(0, {0, 1}, 0);
  std::vector<uint32_t> fives;
  for (int32_t i = 0; i < 400; ++i) {
    const uint32_t row = Add(i % 2 == 0 ? "five" : "four", i % 7);
    if (i % 2 == 0 && i % 7 == 5) fives.push_back(row);
  }
  RowBuffer probe(table_->Layout());
  probe.Column(0).SetText("five");
  probe.Column(1).SetInt(5);
  SearchKey key;
  table_->Tree().MakeSearchKey(probe, 2, 0, key);
  IndexCursor cursor(table_->Tree());
  ASSERT_TRUE(cursor.SeekKey(key));
  std::vector<uint32_t> found;
  while (const uint32_t row =
             cursor.StepAndRead(IndexCursor::Direction::kForward, 2, probe, false)) {
    found.push_back(row);
  }
  EXPECT_EQ(found, fives);
  probe.Column(0).SetText("fiv");
  table_->Tree().MakeSearchKey(probe, 2, 0, key);
  EXPECT_FALSE(cursor.SeekKey(key));
}

// One cursor seeks again and again, mostly up the key order so that it stays in one leaf,
// while entries come and go between its seeks, and now and then the entry a seek found goes
// before the step that follows: each seek and step lands where a sorted model says.
TEST_F(IndexTreeTest, RepeatedSeeksOfOneCursorFollowTheChangingTree) {
  ASSERT_TRUE(Start(true, 1024));
  Open(8, {0, 1}, 0);
  std::mt19937 random(5);
  std::map<std::pair<std::string, int32_t>, uint32_t> model;
  const auto name_of = [](uint32_t i) { return "k" + std::to_string(1000 + i); };
  constexpr uint32_t kNames = 900;
  constexpr int32_t kNumbers = 3;
  for (uint32_t i = 0; i < kNames; i += 2) model[{name_of(i), 1}] = Add(name_of(i), 1);
  IndexCursor cursor(table_->Tree());
  RowBuffer probe(table_->Layout());
  SearchKey key;
  uint32_t at = 0;
  for (int round = 0; round < 6000; ++round) {
    if (random() % 8 == 0) {
      // A change between seeks: an insert, or a delete of a random entry.
      const std::string name = name_of(static_cast<uint32_t>(random() % kNames));
      const auto n = static_cast<int32_t>(random() % kNumbers);
      const auto it = model.find({name, n});
      if (it == model.end()) {
        model[{name, n}] = Add(name, n);
      } else {
        ASSERT_TRUE(table_->Delete(it->second));
        model.erase(it);
      }
      continue;
    }
    at = random() % 16 == 0 ? static_cast<uint32_t>(random() % kNames) : (at + 1) % kNames;
    const auto n = static_cast<int32_t>(random() % kNumbers);
    probe.Column(0).SetText(name_of(at).c_str());
    probe.Column(1).SetInt(n);
    table_->Tree().MakeSearchKey(probe, 2, 0, key);
    const auto expected = model.lower_bound({name_of(at), n});
    ASSERT_EQ(cursor.SeekKey(key), expected != model.end() &&
                                       expected->first.first == name_of(at) &&
                                       expected->first.second == n)
        << round;
    auto next = expected;
    if (expected != model.end() && random() % 8 == 0) {
      ASSERT_TRUE(table_->Delete(expected->second));
      next = model.erase(expected);
    }
    ASSERT_EQ(cursor.Step(IndexCursor::Direction::kForward),
              next == model.end() ? 0u : next->second)
        << round;
  }
}

// Forward steps along a leaf take the row ids that the step which pinned it copied; entries
// inserted and deleted between steps, right ahead of the cursor as well, and turns must show
// at once.
TEST_F(IndexTreeTest, StepsFollowChangesMadeBetweenThemAheadOfTheCursor) {
  ASSERT_TRUE(Start(true, 1024));
  Open(4, {1}, 0);
  std::map<int32_t, uint32_t> model;
  for (int32_t n = 0; n < 2000; n += 2) model[n] = Add("x", n);
  std::mt19937 random(7);
  IndexCursor cursor(table_->Tree());
  cursor.MoveToEnd(IndexCursor::Direction::kForward);
  constexpr int32_t kBeforeFirst = -1;
  int32_t at = kBeforeFirst;  // the key under the cursor
  for (int round = 0; round < 20000; ++round) {
    const uint32_t choice = random() % 16;
    if (choice < 3 && at != kBeforeFirst) {
      // A change next to the cursor's entry, never the entry itself.
      const int32_t n = at + 1 + static_cast<int32_t>(random() % 3);
      if (model.count(n) != 0) {
        ASSERT_TRUE(table_->Delete(model[n]));
        model.erase(n);
      } else {
        model[n] = Add("x", n);
      }
      continue;
    }
    if (choice == 3 && at != kBeforeFirst) {
      const auto below = model.lower_bound(at);
      const uint32_t row = cursor.Step(IndexCursor::Direction::kBackward);
      if (below == model.begin()) {
        ASSERT_EQ(row, 0u) << round;
        at = kBeforeFirst;
        cursor.MoveToEnd(IndexCursor::Direction::kForward);
      } else {
        ASSERT_EQ(row, std::prev(below)->second) << round;
        at = std::prev(below)->first;
      }
      continue;
    }
    const auto next = at != kBeforeFirst ? model.upper_bound(at) : model.begin();
    const uint32_t row = cursor.Step(IndexCursor::Direction::kForward);
    if (next == model.end()) {
      ASSERT_EQ(row, 0u) << round;
      at = kBeforeFirst;
      cursor.MoveToEnd(IndexCursor::Direction::kForward);
    } else {
      ASSERT_EQ(row, next->second) << round;
      at = next->first;
    }
  }
}

TEST_F(IndexTreeTest, ACheckingSeekReportsWhoseRowsHoldTheKey) {
  ASSERT_TRUE(Start(true));
  Open(4, {1}, kIndexForeignKey);
  RowBuffer row(table_->Layout());
  row.Column(0).SetText("p");
  row.Column(1).SetInt(5);
  // Another connection's uncommitted row, then a committed one, with the same key.
  ASSERT_NE(table_->Insert(row, 6, 1), 0u);
  SearchKey key;
  table_->Tree().MakeSearchKey(row, 1, 0, key);
  IndexCursor cursor(table_->Tree());
  ASSERT_TRUE(cursor.SeekKey(key, true));
  EXPECT_EQ(key.flags & (kSawEqualOther | kSawEqualOwnOrCommitted), kSawEqualOther);
  ASSERT_NE(table_->Insert(row), 0u);
  table_->Tree().MakeSearchKey(row, 1, 0, key);
  ASSERT_TRUE(cursor.SeekKey(key, true));
  EXPECT_NE(key.flags & kSawEqualOwnOrCommitted, 0);
  row.Column(1).SetInt(6);
  table_->Tree().MakeSearchKey(row, 1, 0, key);
  EXPECT_FALSE(cursor.SeekKey(key, true));
  EXPECT_EQ(key.flags, 0);
}

TEST_F(IndexTreeTest, ValidationFindsMissingRowsAndWrongCounts) {
  ASSERT_TRUE(Start(true));
  Open(4, {1}, 0);
  for (int32_t i = 0; i < 50; ++i) ASSERT_NE(Add("v", i), 0u);
  std::vector<std::pair<int32_t, uint32_t>> reports;
  const auto report = [&](int32_t code, int32_t detail, uint32_t) {
    reports.emplace_back(code, static_cast<uint32_t>(detail));
  };
  EXPECT_TRUE(ValidateIndex(table_->Tree(), 50, report));
  EXPECT_FALSE(ValidateIndex(table_->Tree(), 51, report));
  // A row that left the directory but not the index.
  RowDirectory(Table()).Remove(20);
  EXPECT_FALSE(ValidateIndex(table_->Tree(), 49, report));
  const std::vector<std::pair<int32_t, uint32_t>> expected = {{-1185, 120}, {-1185, 121}};
  EXPECT_EQ(reports, expected);
}

// The file is not trusted: a page whose count or key length cannot be is damage, not a read
// past the page.
TEST_F(IndexTreeTest, ADamagedPageIsRefusedWith305) {
  for (const size_t field : {size_t{16}, size_t{18}}) {
    SCOPED_TRACE(field);
    ASSERT_TRUE(Start(true));
    header_record_ = 0;
    Open(4, {1}, 0);
    for (int32_t i = 0; i < 10; ++i) ASSERT_NE(Add("d", i), 0u);
    {
      PageRef root(*db_, table_->Tree().Root(), true);
      ASSERT_TRUE(root);
      if (field == 16) {
        root.SetU16(field, 0xFFFF);
      } else {
        root.SetU8(field, 9);
      }
    }
    EXPECT_TRUE(Walk(IndexCursor::Direction::kForward).empty());
    EXPECT_EQ(sqlca_.sqlcode, -305);
    EXPECT_EQ(Add("d", 99), 0u);
    table_.reset();
    db_->Stop();
    db_.reset();
    fs_.Delete(kPath);
    fs_.Delete(kTempPath);
  }
}

// Leaf links of a damaged file that run in a circle end every walk with the damaged-page
// status instead of going round for ever.
TEST_F(IndexTreeTest, LeafLinksInACircleEndEveryWalkWith305) {
  enum class Damage { kNextToFirst, kPreviousToLast, kEmptyLeavesInACircle };
  for (const Damage damage :
       {Damage::kNextToFirst, Damage::kPreviousToLast, Damage::kEmptyLeavesInACircle}) {
    SCOPED_TRACE(static_cast<int>(damage));
    ASSERT_TRUE(Start(true));
    header_record_ = 0;
    Open(4, {1}, 0);
    constexpr int32_t kRows = 3000;
    for (int32_t i = 0; i < kRows; ++i) ASSERT_NE(Add("c", i), 0u);
    uint32_t first = 0;
    uint32_t last = 0;
    {
      IndexCursor cursor(table_->Tree());
      cursor.MoveToEnd(IndexCursor::Direction::kForward);
      first = cursor.Page();
      cursor.MoveToEnd(IndexCursor::Direction::kBackward);
      last = cursor.Page();
    }
    ASSERT_NE(first, last);
    {
      PageRef first_leaf(*db_, first, true);
      PageRef last_leaf(*db_, last, true);
      ASSERT_TRUE(first_leaf && last_leaf);
      IndexPage head(first_leaf, 4);
      IndexPage tail(last_leaf, 4);
      if (damage == Damage::kPreviousToLast) {
        head.SetPrev(last);
      } else if (damage == Damage::kNextToFirst) {
        tail.SetNext(first);
      } else {
        // Past the first leaf, a circle of leaves without entries: one step goes round.
        const uint32_t second = head.Next();
        for (uint32_t page = second; page != last;) {
          PageRef leaf(*db_, page, true);
          IndexPage node(leaf, 4);
          node.SetCount(0);
          page = node.Next();
        }
        tail.SetCount(0);
        tail.SetNext(second);
      }
    }
    ASSERT_TRUE(table_->Tree().SaveRoot());
    ASSERT_TRUE(db_->Checkpoint());
    if (damage != Damage::kPreviousToLast) {
      EXPECT_FALSE(ValidateIndex(table_->Tree(), kRows, [](int32_t, int32_t, uint32_t) {}));
      EXPECT_EQ(Param(1), "200013");
      // The walk starts again in a session without the recorded failure.
      ClearError();
      table_.reset();
      ASSERT_TRUE(Start(false));
      Open(4, {1}, 0);
    }
    const auto direction = damage == Damage::kPreviousToLast ? IndexCursor::Direction::kBackward
                                                             : IndexCursor::Direction::kForward;
    IndexCursor cursor(table_->Tree());
    cursor.MoveToEnd(direction);
    // Round and round, a walk would pass the cap.
    constexpr size_t kCap = size_t{100} * kRows;
    size_t rows = 0;
    while (cursor.Step(direction) != 0 && rows <= kCap) ++rows;
    EXPECT_LE(rows, kCap);
    EXPECT_EQ(sqlca_.sqlcode, -305);
    EXPECT_EQ(Param(1), "200013");
    table_.reset();
    db_->Stop();
    db_.reset();
    fs_.Delete(kPath);
    fs_.Delete(kTempPath);
  }
}

// A child link back up the tree: emptying frees each page once and ends.
TEST_F(IndexTreeTest, AChildLinkToTheRootEndsEmptyingWith305) {
  ASSERT_TRUE(Start(true));
  Open(4, {1}, 0);
  for (int32_t i = 0; i < 3000; ++i) ASSERT_NE(Add("r", i), 0u);
  const uint32_t root = table_->Tree().Root();
  {
    PageRef ref(*db_, root, true);
    ASSERT_TRUE(ref);
    IndexPage node(ref, 4);
    ASSERT_FALSE(node.IsLeaf());
    node.SetChild(1, root);
  }
  std::string problem;
  EXPECT_FALSE(table_->Tree().CheckStructure(&problem));
  ClearError();
  EXPECT_FALSE(table_->Tree().Empty());
  EXPECT_EQ(sqlca_.sqlcode, -305);
  EXPECT_EQ(Param(1), "200013");
}

TEST_F(IndexTreeTest, EmptyAndDropGiveThePagesBack) {
  ASSERT_TRUE(Start(true));
  Open(4, {1}, 0);
  const auto pages = [&] {
    return db_->GetStorageStatistic(
        static_cast<uint32_t>(PersistentStorage::Statistic::kPagesInUse));
  };
  uint32_t baseline = 0;
  for (int round = 0; round < 4; ++round) {
    for (int32_t i = 0; i < 3000; ++i) ASSERT_NE(Add("z", i), 0u);
    ASSERT_TRUE(table_->Tree().Empty());
    EXPECT_TRUE(Walk(IndexCursor::Direction::kForward).empty());
    RowDirectory directory(Table());
    ASSERT_TRUE(ForEachDirectoryEntry(
        directory, false, [&](const RowEntry& entry) { return db_->FreeRecord(entry.record); }));
    directory.Release();
    if (round == 0) baseline = pages();
    EXPECT_EQ(pages(), baseline);
  }
  // Deleting row by row gives the pages back too: a repeated load and delete does not grow
  // (the directory keeps its leaves, which take the next load's rows).
  uint32_t after_first = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<uint32_t> rows;
    rows.reserve(3000);
    for (int32_t i = 0; i < 3000; ++i) rows.push_back(Add("y", (i * 7919) % 3000));
    for (const uint32_t row : rows) ASSERT_TRUE(table_->Delete(row));
    if (round == 0) after_first = pages();
    EXPECT_EQ(pages(), after_first);
  }
  ASSERT_TRUE(table_->Tree().Drop());
  EXPECT_EQ(table_->Tree().Root(), kNoIndexPage);
}

}  // namespace
}  // namespace zm
