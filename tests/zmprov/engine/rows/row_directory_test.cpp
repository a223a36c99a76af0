/*
 * Tests the paged directory that maps row ids to records and state words. Short-lived handles work
 * on the header, hint and noted leaves kept in the fixture, so state left by one handle must be
 * valid for the next. Tests compare pages byte by byte, damage leaf links on purpose, and check
 * lookups, scans and reused ids against a model map while the tree grows to three levels. Others
 * restart the database or release the directory and build it again, where stale page numbers would
 * lead to wrong rows.
 */
#include "zmprov/engine/rows/row_directory.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tests/zmprov/engine/rows/access_fixture.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/rows/row_read.h"
#include "zmprov/engine/value/row_store.h"

namespace zm {
namespace {

using H = DirectoryHeaderField;

class RowDirectoryTest : public AccessFixture {
 protected:
  uint32_t Header(size_t offset) const {
    return LoadLittle<uint32_t>(std::span<const std::byte>(header_), offset);
  }
  uint8_t Levels() const { return static_cast<uint8_t>(header_[H::kLevels]); }
  // Uses a new directory handle and a new scan each time. A backward scan that has not moved yet
  // starts at the last row.
  std::vector<RowEntry> ScanAll(bool changed_only, bool backward = false) {
    RowDirectory dir(Table());
    RowDirectoryScan scan(dir, changed_only);
    std::vector<RowEntry> out;
    RowEntry e;
    while (backward ? scan.Previous(e) : scan.Next(e)) out.push_back(e);
    return out;
  }
};

TEST_F(RowDirectoryTest, FirstRowMakesTheOnlyLeafAndAnEmptyHeaderIsAllNone) {
  ASSERT_TRUE(Start(true));
  const std::array<uint8_t, 36> empty = {
      0,    0, 0, 0, 0, 0, 0,    0,    0xFF, 0xFF, 0x7F, 0, 0xFF, 0xFF, 0x7F, 0, 0xFF, 0xFF,
      0x7F, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x7F, 0,    0,    0, 0,    0,    0,    0, 0,    0};
  // The raw bytes are compared so that a change to the header's stored format is noticed.
  EXPECT_EQ(0, std::memcmp(header_.data(), empty.data(), empty.size()));
  RowDirectory dir(Table());
  // Leaf entries take 6 bytes from offset 36: (4096 - 36) / 6 gives 676. Interior entries take 3
  // bytes from offset 16: (4096 - 16) / 3 gives 1360.
  EXPECT_EQ(dir.LeafCapacity(), 676u);
  EXPECT_EQ(dir.InteriorCapacity(), 1360u);
  EXPECT_EQ(dir.AddEntry(1234, kNoSlot, 0), 1u);
  EXPECT_EQ(Levels(), 1);
  EXPECT_EQ(Header(H::kRoot), Header(H::kLastLeaf));
  // The new leaf is at once the root, the last leaf and the head of the free list, since it has
  // 675 entries left.
  EXPECT_EQ(Header(H::kRoot), Header(H::kFreeHead));
  uint16_t word = 0;
  EXPECT_EQ(dir.Lookup(1, &word), 1234u);
  EXPECT_EQ(word, MakeStateWord(kNoSlot, 0));
  // Row 2 has an unused entry in the leaf and row 677 lies beyond the leaf's 676 entries; both
  // give record 0.
  EXPECT_EQ(dir.Lookup(2), 0u);
  EXPECT_EQ(dir.Lookup(677), 0u);
  // The leaf's bytes: first row id 1, one entry in use, entry 0 = record 1234, word 0x000F.
  PageRef leaf(*db_, Header(H::kRoot), false);
  ASSERT_TRUE(leaf);
  // The top four bits of the flags tell the page kinds apart: 3 here for a leaf, 2 for the
  // interior root in the next test.
  EXPECT_EQ(leaf.U16(PageHeader::kFlagsOffset) >> 12, 3);
  EXPECT_EQ(leaf.U24(DirectoryLeafField::kNextLeaf), kNoDirectoryPage);
  EXPECT_EQ(leaf.U24(DirectoryLeafField::kPrevLeaf), kNoDirectoryPage);
  EXPECT_EQ(leaf.U24(DirectoryLeafField::kFirstRowId), 1u);
  EXPECT_EQ(leaf.U16(DirectoryLeafField::kUsed), 1u);
  EXPECT_EQ(leaf.U32(36), 1234u);
  EXPECT_EQ(leaf.U16(40), 0x000Fu);
}

TEST_F(RowDirectoryTest, Row677MakesATwoLevelTreeThatSurvivesARestart) {
  ASSERT_TRUE(Start(true));
  {
    // The handle is kept in its own block so that it is gone before the restart replaces the
    // storage. The page references below are scoped for the same reason.
    RowDirectory dir(Table());
    for (uint32_t r = 1; r <= 677; ++r) ASSERT_EQ(dir.AddEntry(1000 + r, kNoSlot, 0), r);
  }
  EXPECT_EQ(Levels(), 2);
  const uint32_t last_leaf = Header(H::kLastLeaf);
  {
    PageRef root(*db_, Header(H::kRoot), false);
    ASSERT_TRUE(root);
    EXPECT_EQ(root.U16(PageHeader::kFlagsOffset) >> 12, 2);
    // The root's entries start at offset 16: the first leaf there, the second at 19, and at 22 an
    // unused entry marked as no page.
    EXPECT_EQ(root.U24(19), last_leaf);
    EXPECT_EQ(root.U24(22), kNoDirectoryPage);
    PageRef second(*db_, last_leaf, false);
    EXPECT_EQ(second.U24(DirectoryLeafField::kFirstRowId), 677u);
    EXPECT_EQ(root.U24(16), second.U24(DirectoryLeafField::kPrevLeaf));
  }
  ASSERT_TRUE(Start(false));
  RowDirectory dir(Table());
  // The header never left the fixture, so this shows that the leaves and the root came back from
  // the file.
  for (uint32_t r = 1; r <= 677; ++r) ASSERT_EQ(dir.Lookup(r), 1000 + r);
  EXPECT_EQ(dir.CountEntries(), 677u);
  const auto forward = ScanAll(false);
  const auto backward = ScanAll(false, true);
  ASSERT_EQ(forward.size(), 677u);
  ASSERT_EQ(backward.size(), 677u);
  EXPECT_EQ(forward.front().row, 1u);
  EXPECT_EQ(backward.front().row, 677u);
  EXPECT_EQ(backward.back().record, 1001u);
}

// Leaf links of a damaged file that lead back end a scan with the damaged-page status.
TEST_F(RowDirectoryTest, LeafLinksThatLeadBackEndAScanWith305) {
  for (const bool backward : {false, true}) {
    SCOPED_TRACE(backward);
    ASSERT_TRUE(Start(true));
    constexpr uint32_t kRows = 2000;
    {
      RowDirectory dir(Table());
      for (uint32_t r = 1; r <= kRows; ++r) ASSERT_EQ(dir.AddEntry(1000 + r, kNoSlot, 0), r);
    }
    const uint32_t last = Header(H::kLastLeaf);
    // 2000 rows make three leaves, so the root is an interior page. The first leaf is found by
    // walking the back links from the last one.
    uint32_t first = last;
    for (;;) {
      PageRef leaf(*db_, first, false);
      ASSERT_TRUE(leaf);
      const uint32_t previous = leaf.U24(DirectoryLeafField::kPrevLeaf);
      if (previous == kNoDirectoryPage) break;
      first = previous;
    }
    ASSERT_NE(first, last);
    if (backward) {
      // The temporary page reference is released at the end of the statement, so the damaged page
      // is no longer held when the scan starts.
      PageRef(*db_, first, true).SetU24(DirectoryLeafField::kPrevLeaf, last);
    } else {
      PageRef(*db_, last, true).SetU24(DirectoryLeafField::kNextLeaf, first);
    }
    RowDirectory dir(Table());
    RowDirectoryScan scan(dir, false);
    RowEntry entry;
    uint32_t seen = 0;
    while ((backward ? scan.Previous(entry) : scan.Next(entry)) && seen <= 2 * kRows) ++seen;
    EXPECT_EQ(seen, kRows);
    EXPECT_EQ(sqlca_.sqlcode, -305);
    EXPECT_TRUE(ErrorPending());
    DiscardPendingError();
    ResetSqlcaStatus(sqlca_);
    // The next round creates its database at the same paths, so the files are deleted after the
    // storage has stopped. With no storage left, Start also skips its checkpoint.
    db_->Stop();
    db_.reset();
    fs_.Delete(kPath);
    fs_.Delete(kTempPath);
  }
}

TEST_F(RowDirectoryTest, AnIdFreedInAFullLeafIsReusedFirst) {
  ASSERT_TRUE(Start(true));
  RowDirectory dir(Table());
  for (uint32_t r = 1; r <= 700; ++r) ASSERT_EQ(dir.AddEntry(r + 5, kNoSlot, 0), r);
  // Two different pages mean row 300 is in a full leaf that is no longer the last one: 676 rows
  // there and 24 in the next.
  const uint32_t first_leaf = Header(H::kRoot) == Header(H::kLastLeaf) ? 0 : 1;
  ASSERT_EQ(first_leaf, 1u);
  EXPECT_EQ(dir.Remove(300), 305u);
  // Removing a row that is already gone returns 0 and must not enter its id as free a second time.
  EXPECT_EQ(dir.Remove(300), 0u);
  EXPECT_EQ(dir.Lookup(300), 0u);
  // The freed id 300 is used before the last leaf's next id, 701. The count is then 700 - 1 + 2 =
  // 701.
  EXPECT_EQ(dir.AddEntry(99, kNoSlot, 0), 300u);
  EXPECT_EQ(dir.AddEntry(98, kNoSlot, 0), 701u);
  EXPECT_EQ(dir.CountEntries(), 701u);
}

TEST_F(RowDirectoryTest, ChangedRowsAreFoundThroughTheChangedListWhichIsPrunedByAScan) {
  ASSERT_TRUE(Start(true));
  RowDirectory dir(Table());
  // 1400 rows take three leaves of 676, 676 and 48 rows, so rows 5 and 1000 lie on different ones.
  for (uint32_t r = 1; r <= 1400; ++r) dir.AddEntry(r, kNoSlot, 0);
  EXPECT_FALSE(dir.HasChangedRows());
  EXPECT_TRUE(ScanAll(true).empty());
  // SetState returns the word that was there before, here that of an unchanged row.
  EXPECT_EQ(dir.SetState(5, 3, 1), MakeStateWord(kNoSlot, 0));
  EXPECT_EQ(dir.SetState(1000, 3, 1), MakeStateWord(kNoSlot, 0));
  EXPECT_EQ(Header(H::kChangedPages), 2u);
  auto changed = ScanAll(true);
  ASSERT_EQ(changed.size(), 2u);
  // The sum is compared because the order in which changed leaves are visited is not fixed here.
  EXPECT_EQ(changed[0].row + changed[1].row, 1005u);
  EXPECT_EQ(dir.GetState(5), 1);
  dir.SetState(5, kNoSlot, 0);
  EXPECT_EQ(Header(H::kChangedPages), 1u);
  // The first leaf stays listed until a changed-only scan passes over it.
  const uint32_t first = changed[0].row == 5 ? 0u : 1u;
  (void)first;
  changed = ScanAll(true);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].row, 1000u);
  dir.SetState(1000, kNoSlot, 0);
  EXPECT_FALSE(dir.HasChangedRows());
  EXPECT_TRUE(ScanAll(true).empty());
  // The leaf dropped from the list must be listed again when one of its rows changes anew.
  dir.SetState(7, 2, 1);
  changed = ScanAll(true);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].row, 7u);
  EXPECT_EQ(changed[0].word, MakeStateWord(2, 1));
  // Removing the only changed row of a page drops the count.
  EXPECT_EQ(dir.Remove(7), 7u);
  EXPECT_FALSE(dir.HasChangedRows());
}

TEST_F(RowDirectoryTest, ADirectReadCarriesTheRowStateInItsHeader) {
  ASSERT_TRUE(Start(true));
  const RowLayout layout = MakeRowLayout("t", kTable, {{"id", SqlType::kInteger, 0, false}});
  RowBuffer row(layout);
  row.Column(0).SetInt(77);
  RowDirectory dir(Table());
  // The row is stored without this slot and state; they go into the directory entry only. Finding
  // 4 and 0x21 in the image below shows that the read took them from there.
  const uint32_t id = dir.AddEntry(StoreRow(row, *db_), 4, 0x21);
  RowBuffer back(layout);
  ASSERT_TRUE(ReadRowDirect(dir, id, back, 1));
  EXPECT_EQ(back.Column(0).GetInt(), 77);
  EXPECT_EQ(ImageSlot(back), 4);
  EXPECT_EQ(ImageState(back), 0x21);
  EXPECT_FALSE(ReadRowDirect(dir, id + 1, back, 1));
}

TEST_F(RowDirectoryTest, AFullDirectoryRefusesWith604) {
  ASSERT_TRUE(Start(true));
  RowDirectory dir(Table());
  for (uint32_t r = 1; r <= 676; ++r) dir.AddEntry(r, kNoSlot, 0);
  // The flag is set by hand rather than by filling the directory. With the only leaf full at 676
  // rows, the next row would need a new leaf, which the flag forbids.
  header_[H::kFull] = std::byte{1};
  EXPECT_EQ(dir.AddEntry(1, kNoSlot, 0), 0u);
  EXPECT_EQ(sqlca_.sqlcode, -604);
  DiscardPendingError();
  ResetSqlcaStatus(sqlca_);
  dir.Remove(9);
  // A freed entry needs no new page, so adding works again although the flag is still set.
  EXPECT_EQ(dir.AddEntry(1, kNoSlot, 0), 9u);
}

TEST_F(RowDirectoryTest, ThreeLevelsAndASuspendedScanAgreeWithAModel) {
  ASSERT_TRUE(Start(true, 1024));
  RowDirectory dir(Table());
  // Small pages keep the tree small: (1024 - 36) / 6 gives 164 and (1024 - 16) / 3 gives 336.
  ASSERT_EQ(dir.LeafCapacity(), 164u);
  ASSERT_EQ(dir.InteriorCapacity(), 336u);
  // 336 leaves fill one interior page; the next leaf makes a three-level tree.
  const uint32_t rows = 164 * 337 + 3;
  std::map<uint32_t, uint32_t> model;
  for (uint32_t r = 1; r <= rows; ++r) {
    ASSERT_EQ(dir.AddEntry(r * 3, kNoSlot, 0), r);
    model[r] = r * 3;
  }
  EXPECT_EQ(Levels(), 3);
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    const uint32_t r = 1 + static_cast<uint32_t>(random() % rows);
    // Rows may be drawn more than once. The model's erase returns 0 for a row already gone, so the
    // directory is asked only for rows that exist.
    if (model.erase(r) != 0) {
      EXPECT_EQ(dir.Remove(r), r * 3);
    }
  }
  // No page size is given on reopening; Start takes the 1024 from the storage, and Table passes it
  // on.
  ASSERT_TRUE(Start(false));
  RowDirectory again(Table());
  RowDirectoryScan scan(again, false);
  auto it = model.begin();
  RowEntry e;
  while (scan.Next(e)) {
    ASSERT_NE(it, model.end());
    ASSERT_EQ(e.row, it->first);
    ASSERT_EQ(e.record, it->second);
    ++it;
    // The scan is suspended after each row, so each step has to resume from the remembered
    // position, also across removed rows and leaf ends.
    scan.Suspend();
  }
  EXPECT_EQ(it, model.end());
  EXPECT_EQ(again.CountEntries(), model.size());
}

// An open entry is read and then changed with one descent; through the table's noted leaves a
// handle must still reach the right leaf for every row, also after the directory was released
// and built again through it.
TEST_F(RowDirectoryTest, OpenEntriesThroughNotedLeavesChangeTheRightRows) {
  ASSERT_TRUE(Start(true, 1024));
  RowDirectory dir(Table());
  const uint32_t rows = 164 * 337 + 3;  // three levels
  for (uint32_t r = 1; r <= rows; ++r) ASSERT_EQ(dir.AddEntry(r * 3, kNoSlot, 0), r);
  std::mt19937 random(11);
  std::map<uint32_t, uint16_t> states;
  uint32_t r = 0;
  for (int i = 0; i < 3000; ++i) {
    // Runs of neighbours, mostly on one leaf, then a jump.
    r = i % 4 == 0 ? 1 + static_cast<uint32_t>(random() % rows) : std::min(rows, r + 1);
    RowDirectoryEntry entry = dir.Open(r);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry.Record(), r * 3);
    ASSERT_EQ(StateOfWord(entry.Word()), states.count(r) != 0 ? states[r] : 0);
    // The state is 1 or 2, never 0, so each row touched stays a changed row until it is removed
    // below.
    const auto state = static_cast<uint16_t>(1 + random() % 2);
    // SetState returns the old word and uses up the open entry, which must test false afterwards.
    EXPECT_EQ(StateOfWord(dir.SetState(entry, 2, state)), states.count(r) != 0 ? states[r] : 0);
    EXPECT_FALSE(entry);
    states[r] = state;
  }
  // A new handle must see the change, so the state is in the page and not only in the handle that
  // set it.
  EXPECT_EQ(RowDirectory(Table()).GetState(states.begin()->first), states.begin()->second);
  EXPECT_NE(Header(H::kChangedPages), 0u);
  for (const auto& [row, state] : states) {
    RowDirectoryEntry entry = dir.Open(row);
    ASSERT_EQ(dir.Remove(entry), row * 3);
  }
  // Removing the changed rows one by one must also bring the count of changed pages back to zero.
  EXPECT_EQ(Header(H::kChangedPages), 0u);
  EXPECT_EQ(dir.CountEntries(), rows - states.size());

  dir.Release();
  // Ids start at 1 again after the release. The 328 rows fill two leaves exactly, so the leaves
  // noted for the old tree must no longer be used.
  for (uint32_t id = 1; id <= 2 * 164; ++id) ASSERT_EQ(dir.AddEntry(id + 7, kNoSlot, 0), id);
  // The picked rows are the first and last of each leaf, 1 and 164, 165 and 328, with 200 in
  // between.
  for (const uint32_t row : {1u, 164u, 165u, 200u, 2u * 164u}) {
    EXPECT_EQ(dir.Open(row).Record(), row + 7);
  }
  EXPECT_EQ(dir.Open(2 * 164 + 1).Record(), 0u);
}

// A forward scan serves its next steps from entries it copied off the leaf; changes made between
// steps (removed, moved and new entries ahead of the position and behind it) must show at once.
TEST_F(RowDirectoryTest, AScanSeesEntriesChangedBetweenItsSteps) {
  ASSERT_TRUE(Start(true, 1024));
  RowDirectory dir(Table());
  // 3 * 164 + 10 = 502 rows spread over four leaves, so the scan crosses leaf ends while entries
  // change.
  const uint32_t rows = dir.LeafCapacity() * 3 + 10;
  std::map<uint32_t, uint32_t> model;
  for (uint32_t r = 1; r <= rows; ++r) {
    ASSERT_EQ(dir.AddEntry(r * 3, kNoSlot, 0), r);
    model[r] = r * 3;
  }
  std::mt19937 random(11);
  RowDirectoryScan scan(dir, false);
  RowEntry e;
  uint32_t last = 0;
  size_t seen = 0;
  while (scan.Repin() && scan.Next(e)) {
    // The first model row after the last one delivered is what the scan must return next, whatever
    // was changed in between.
    const auto it = model.upper_bound(last);
    ASSERT_NE(it, model.end());
    ASSERT_EQ(e.row, it->first);
    ASSERT_EQ(e.record, it->second);
    last = e.row;
    ++seen;
    scan.Suspend();
    // Remove or move a row a little ahead, remove one behind, or add one (it may take a freed
    // id behind the scan).
    const uint32_t ahead = last + 1 + static_cast<uint32_t>(random() % 8);
    switch (random() % 4) {
      case 0:
        if (const auto found = model.find(ahead); found != model.end()) {
          EXPECT_EQ(dir.Remove(ahead), found->second);
          model.erase(found);
        }
        break;
      case 1:
        if (model.count(ahead) != 0) {
          // The new record differs from the old by one, so a stale copied entry would fail the
          // record check.
          ASSERT_TRUE(dir.SetAddress(ahead, ahead * 3 + 1));
          model[ahead] = ahead * 3 + 1;
        }
        break;
      case 2: {
        const uint32_t behind = 1 + static_cast<uint32_t>(random() % last);
        if (model.erase(behind) != 0) dir.Remove(behind);
        break;
      }
      default: {
        // The id may be a freed one on either side of the position or a new one at the end. If it
        // lies ahead, the model makes the scan deliver it.
        const uint32_t row = dir.AddEntry(7, kNoSlot, 0);
        ASSERT_NE(row, 0u);
        model[row] = 7;
        break;
      }
    }
  }
  EXPECT_EQ(model.upper_bound(last), model.end());
  EXPECT_GT(seen, size_t{rows / 2});
}

// Lookups pin a leaf noted by an earlier handle without the interior above it. Once the
// directory went and its pages serve other directories, every row must still be found where the
// new directory keeps it.
TEST_F(RowDirectoryTest, NotedLeavesFollowADirectoryBuiltAgainOverItsOldPages) {
  ASSERT_TRUE(Start(true));
  const uint32_t rows = 4 * 676;
  {
    RowDirectory dir(Table());
    for (uint32_t r = 1; r <= rows; ++r) ASSERT_EQ(dir.AddEntry(r + 100, kNoSlot, 0), r);
  }
  // Each lookup uses a new handle, so only the fixture's noted leaves carry over from one to the
  // next.
  for (uint32_t r = 1; r <= rows; r += 97) ASSERT_EQ(RowDirectory(Table()).Lookup(r), r + 100);
  EXPECT_FALSE(leaf_pages_.empty());
  RowDirectory(Table()).Release();
  // Another directory takes the freed pages first, so that the leaves come back elsewhere.
  std::array<std::byte, kDirectoryHeaderSize> other_header{};
  InitDirectoryHeader(other_header);
  RowDirectoryTable other = Table();
  // The second directory has its own header and no noted leaves, so its page numbers can't get
  // into the first one's notes.
  other.header = other_header.data();
  other.leaf_pages = nullptr;
  RowDirectory taker(other);
  for (uint32_t r = 1; r <= 2 * 676; ++r) ASSERT_EQ(taker.AddEntry(r, kNoSlot, 0), r);
  RowDirectory dir(Table());
  // Adding 500 instead of 100 makes an entry from the old tree recognizable, and the other
  // directory's records equal their row ids.
  for (uint32_t r = 1; r <= rows; ++r) ASSERT_EQ(dir.AddEntry(r + 500, kNoSlot, 0), r);
  for (uint32_t r = 1; r <= rows; ++r) ASSERT_EQ(RowDirectory(Table()).Lookup(r), r + 500) << r;
  // The other directory must be intact as well: a write through a stale noted leaf could have
  // landed in one of its pages.
  for (uint32_t r = 1; r <= 2 * 676; r += 13) EXPECT_EQ(taker.Lookup(r), r);
}

TEST_F(RowDirectoryTest, ReleasingTheDirectoryGivesItsPagesBack) {
  ASSERT_TRUE(Start(true));
  uint32_t pages_after_first = 0;
  for (int round = 0; round < 5; ++round) {
    RowDirectory dir(Table());
    // 3000 rows need five leaves and an interior root. A page not given back by Release would
    // raise the count in the next round.
    for (uint32_t r = 1; r <= 3000; ++r) ASSERT_EQ(dir.AddEntry(r, kNoSlot, 0), r);
    const uint32_t pages =
        db_->GetStorageStatistic(static_cast<uint32_t>(PersistentStorage::Statistic::kPagesInUse));
    if (round == 0) pages_after_first = pages;
    EXPECT_EQ(pages, pages_after_first);
    dir.Release();
    // Zero levels and no root leave the header ready for the next round, which starts with row 1
    // without setting it up again.
    EXPECT_EQ(Levels(), 0);
    EXPECT_EQ(Header(H::kRoot), kNoDirectoryPage);
  }
}

}  // namespace
}  // namespace zm
