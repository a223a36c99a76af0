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
    for (uint16_t s = 0; s < view.Count(); ++s) each = each && view.CheckSlot(s) == 0;
    EXPECT_EQ(each, c.in_bounds) << c.what;
  }
}

TEST(RecordPageTest, CompactRemovesDeletedBytesAndLeavesADamagedPageAlone) {
  std::vector<std::byte> page = ThreeRecords();
  RecordPage view(page);
  view.Data(2)[0] = std::byte{0x5A};
  view.MarkDeleted(1);
  view.Compact();
  EXPECT_EQ(view.Count(), 3);
  EXPECT_EQ(view.Length(1), 0u);
  EXPECT_EQ(view.Length(2), 30u);
  EXPECT_EQ(view.Data(2)[0], std::byte{0x5A});
  EXPECT_EQ(view.FreeBytes(), kPageSize - 18 - size_t{3} * 2 - 2 - 40);

  std::vector<std::byte> damaged = ThreeRecords();
  SetEntry(damaged, 0, 2000);
  RecordPage broken(damaged);
  broken.MarkDeleted(1);
  const std::vector<std::byte> before = damaged;
  broken.Compact();
  EXPECT_EQ(damaged, before);
}

}  // namespace
}  // namespace zm
