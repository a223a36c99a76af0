/*
 * Exercises RecordPage on 1024-byte buffers in memory, with no file or storage engine behind them.
 * Records fill the page from its end downwards while the directory grows up from byte 18, so a
 * slot's length is the gap between its start and the start of the slot before it. The tests
 * overwrite directory entries to see which damage the checks report, then delete and compact
 * records and compare lengths, contents and free space with values worked out by hand.
 */
#include "zmprov/engine/storage/record_page.h"

#include <gtest/gtest.h>

#include <vector>

namespace zm {
namespace {

constexpr size_t kPageSize = 1024;

// A page with records of 10, 20 and 30 bytes (slots 0-2), written by hand: each directory entry
// is start - 1, little-endian, from byte 18.
std::vector<std::byte> ThreeRecords() {
  std::vector<std::byte> page(kPageSize);
  RecordPage view(page);
  view.Init(7, 3, 0);
  view.Add(10, false);
  view.Add(20, false);
  view.Add(30, false);
  return page;
}

// Writes the entry straight into the buffer, low byte first, so a test can plant values that Add
// would not produce. The caller passes start - 1: a record starting at 994 is stored as 993, bytes
// E1 03.
void SetEntry(std::vector<std::byte>& page, size_t slot, uint16_t raw) {
  page[RecordPage::kDirectoryOffset + 2 * slot] = std::byte{static_cast<uint8_t>(raw & 0xFF)};
  page[RecordPage::kDirectoryOffset + 2 * slot + 1] = std::byte{static_cast<uint8_t>(raw >> 8)};
}

TEST(RecordPageTest, DirectoryChecksFindEveryDamagedEntry) {
  struct Case {
    const char* what;
    size_t slot;
    uint16_t raw;  // the entry written over the good one
    bool in_bounds;
  };
  // The sound starts are 1014, 994 and 964. Rewriting slot 1 with 993 changes nothing; 1018 puts
  // slot 2 at 1019, above slot 1; 10 puts it at 11, inside the header. Equal starts only make a
  // record of length 0, which is allowed.
  const Case cases[] = {
      {"sound", 1, 1024 - 30 - 1, true},
      {"out of order", 2, 1024 - 5 - 1, false},
      {"past the page", 0, 2000, false},
      {"over the directory", 2, 10, false},
      {"last slot equal to the one above", 2, 1024 - 30 - 1, true},
  };
  for (const Case& c : cases) {
    std::vector<std::byte> page = ThreeRecords();
    SetEntry(page, c.slot, c.raw);
    RecordPage view(page);
    EXPECT_EQ(view.DirectoryInBounds(), c.in_bounds) << c.what;
    bool each = true;
    // Checking slot by slot must reach the same verdict as the single pass over the directory; 0
    // means the slot is sound.
    for (uint16_t s = 0; s < view.Count(); ++s) each = each && view.CheckSlot(s) == 0;
    EXPECT_EQ(each, c.in_bounds) << c.what;
  }
}

TEST(RecordPageTest, CompactRemovesDeletedBytesAndLeavesADamagedPageAlone) {
  std::vector<std::byte> page = ThreeRecords();
  RecordPage view(page);
  // Marks the record that has to move: once slot 1's 20 bytes go, slot 2 starts at 984 instead of
  // 964.
  view.Data(2)[0] = std::byte{0x5A};
  view.MarkDeleted(1);
  view.Compact();
  EXPECT_EQ(view.Count(), 3);
  EXPECT_EQ(view.Length(1), 0u);
  EXPECT_EQ(view.Length(2), 30u);
  EXPECT_EQ(view.Data(2)[0], std::byte{0x5A});
  // 1024 - 18 - 6 - 2 - 40 = 958: the emptied slot 1 keeps its two-byte directory entry, because
  // slot 2 must keep its number.
  EXPECT_EQ(view.FreeBytes(), kPageSize - 18 - size_t{3} * 2 - 2 - 40);

  std::vector<std::byte> damaged = ThreeRecords();
  SetEntry(damaged, 0, 2000);
  RecordPage broken(damaged);
  broken.MarkDeleted(1);
  // Copied after MarkDeleted, so the comparison covers Compact alone.
  const std::vector<std::byte> before = damaged;
  broken.Compact();
  EXPECT_EQ(damaged, before);
}

// Compacting in one pass keeps every live record's bytes under its slot, whatever deleted slots
// stand around it: between live ones (with or without bytes left), at the end, or all of them.
TEST(RecordPageTest, CompactKeepsLiveRecordsAroundAnyDeletedSlots) {
  constexpr uint16_t kSlots = 6;
  const uint32_t lengths[kSlots] = {10, 3, 25, 7, 40, 12};
  struct Case {
    const char* what;
    std::vector<uint16_t> first;   // deleted and compacted before
    std::vector<uint16_t> second;  // then deleted, bytes still in place
    uint16_t count;                // slots left
    bool deletions;                // the page still has deleted slots
  };
  // Deleted slots at the end are dropped, while those before a live slot stay with length 0. With
  // {4} and then {5, 3}, slot 4 survives the first pass because 5 is live; the second finds 3 to 5
  // all deleted and leaves 3 slots.
  const Case cases[] = {
      {"one in the middle", {}, {2}, 6, true},
      {"two apart", {}, {1, 4}, 6, true},
      {"two side by side", {}, {2, 3}, 6, true},
      {"the first", {}, {0}, 6, true},
      {"the last", {}, {5}, 5, false},
      {"the last three", {}, {3, 4, 5}, 3, false},
      {"beside an emptied one", {1}, {2}, 6, true},
      {"emptied ones left at the end", {4}, {5, 3}, 3, false},
      {"every one", {0, 2}, {1, 3, 4, 5}, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<std::byte> page(kPageSize);
    RecordPage view(page);
    view.Init(7, 3, 0);
    for (uint16_t s = 0; s < kSlots; ++s) {
      view.Add(lengths[s], false);
      for (uint32_t i = 0; i < lengths[s]; ++i) {
        // Each slot starts at a different value, so bytes taken from another record show up; the
        // largest, 4 * 16 + 39 = 103, fits in a byte.
        view.Data(s)[i] = std::byte{static_cast<uint8_t>(s * 16 + i)};
      }
    }
    std::vector<bool> live(kSlots, true);
    for (const uint16_t s : c.first) {
      view.MarkDeleted(s);
      live[s] = false;
    }
    view.Compact();
    for (const uint16_t s : c.second) {
      view.MarkDeleted(s);
      live[s] = false;
    }
    view.Compact();
    EXPECT_EQ(view.Count(), c.count) << c.what;
    EXPECT_EQ(view.HasDeletions(), c.deletions) << c.what;
    EXPECT_TRUE(view.DirectoryInBounds()) << c.what;
    EXPECT_EQ(view.Check(false, 0), 0) << c.what;
    size_t used = 0;
    for (uint16_t s = 0; s < view.Count(); ++s) {
      if (!live[s]) {
        EXPECT_EQ(view.Length(s), 0u) << c.what << " slot " << s;
        continue;
      }
      // Fatal on a mismatch, so the loop below doesn't read past a record that came out too short.
      ASSERT_EQ(view.Length(s), lengths[s]) << c.what << " slot " << s;
      used += lengths[s];
      for (uint32_t i = 0; i < lengths[s]; ++i) {
        EXPECT_EQ(view.Data(s)[i], std::byte{static_cast<uint8_t>(s * 16 + i)})
            << c.what << " slot " << s << " byte " << i;
      }
    }
    EXPECT_EQ(view.FreeBytes(), kPageSize - 18 - size_t{2} * view.Count() - 2 - used) << c.what;
  }
}

}  // namespace
}  // namespace zm
