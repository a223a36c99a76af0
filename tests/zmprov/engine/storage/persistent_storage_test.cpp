#include "zmprov/engine/storage/persistent_storage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/zmprov/engine/storage/storage_fixture.h"
#include "zmprov/engine/file/crc32.h"
#include "zmprov/engine/file/little_endian.h"
#include "zmprov/engine/storage/record_page.h"

namespace zm {
namespace {

using PersistentStorageTest = StorageFixture;

std::vector<uint8_t> Bytes(const std::vector<std::byte>& file, size_t offset, size_t n) {
  std::vector<uint8_t> out(n);
  std::memcpy(out.data(), file.data() + offset, n);
  return out;
}

TEST_F(PersistentStorageTest, NewFileHasTheStoredHeaderFields) {
  ASSERT_TRUE(Create(Options()));
  storage_->Close(false, false);
  const std::vector<std::byte>& file = fs_.Bytes(kPath);
  ASSERT_GE(file.size(), 6u * 4096);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 30),
            std::string("Zemtrafen Persistent Storage\n\x1A", 30));
  EXPECT_EQ(Bytes(file, 32, 4), (std::vector<uint8_t>{0x0D, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Bytes(file, 52, 4), (std::vector<uint8_t>{0x00, 0x10, 0x0C, 0x00}));
  EXPECT_EQ(Bytes(file, 296, 8), (std::vector<uint8_t>{0x10, 0x09, 0x00, 0x10, 2, 0, 0, 0}));
  EXPECT_EQ(file[70], std::byte{0});  // Closed cleanly.
  ASSERT_TRUE(Reopen(Options()));
  EXPECT_FALSE(storage_->WasLeftOpen());
}

TEST_F(PersistentStorageTest, LogicalPagesMapToTheirGroups) {
  ASSERT_TRUE(Create(Options()));
  std::vector<uint32_t> pages;
  pages.reserve(512);
  for (int i = 0; i < 512; ++i) pages.push_back(storage_->NewPage(0, 7, 0x2000));
  EXPECT_EQ(pages.front(), 1u);
  EXPECT_EQ(pages[510], 511u);
  EXPECT_EQ(pages[511], 513u);  // 512 is the second group's unused number.
  PageMap& map = storage_->Map();
  EXPECT_EQ(map.PhysicalOf(1), 2u);
  EXPECT_EQ(map.PhysicalOf(511), 512u);
  EXPECT_EQ(map.PhysicalOf(513), 515u);
  EXPECT_EQ(map.MapPages(), 2u);
  EXPECT_TRUE(map.Check());
  // Shadow writes and frees keep the map consistent.
  ASSERT_TRUE(storage_->Checkpoint());
  for (uint32_t p = 1; p < 514; p += 7) {
    PagePin pin;
    if (p % 512 == 0) continue;
    ASSERT_TRUE(storage_->FetchPage(p, true, pin)) << p;
    storage_->UnpinPage(pin);
  }
  storage_->FreePage(3);
  ASSERT_TRUE(storage_->Flush());
  EXPECT_TRUE(map.Check());
  EXPECT_TRUE(storage_->VerifyAllPages());
}

TEST_F(PersistentStorageTest, VerifyingReadsPagesFromTheFileNotTheCache) {
  StorageOptions options = Options();
  options.checksum_level = 2;
  ASSERT_TRUE(Create(options));
  PagePin pin;
  const uint32_t page = storage_->NewPage(0, 7, 0x2000, &pin);
  std::memset(pin.buffer + 64, 0x5A, 256);
  storage_->UnpinPage(pin);
  ASSERT_TRUE(storage_->Checkpoint());
  ASSERT_TRUE(storage_->VerifyAllPages());
  // The disk's copy goes bad while the cache still holds the good one.
  const size_t at = (storage_->Map().PhysicalOf(page) + 1) * size_t{4096} + 100;
  fs_.Bytes(kPath)[at] ^= std::byte{0xFF};
  EXPECT_FALSE(storage_->VerifyAllPages());
  EXPECT_EQ(sqlca_.Code(), SqlCode::kStorageFailure);
  std::array<char, 16> param{};
  GetSqlcaParam(sqlca_, 1, param);
  EXPECT_STREQ(param.data(), "200006");
}

TEST_F(PersistentStorageTest, RecordOfPageSizeLess20Fits) {
  ASSERT_TRUE(Create(Options()));
  RecordPin pin;
  const uint32_t record = storage_->AllocateRecord(0, 5, 4076, pin);
  EXPECT_NE(record, 0u);
  EXPECT_EQ(pin.length, 4076u);
  storage_->ReleaseRecord(pin);
  EXPECT_EQ(storage_->AllocateRecord(0, 5, 4077, pin), 0u);
  EXPECT_EQ(sqlca_.Code(), SqlCode::kRecordTooLarge);
}

TEST_F(PersistentStorageTest, RecordsSurviveCheckpointAndReopen) {
  ASSERT_TRUE(Create(Options(1024)));
  std::vector<uint32_t> ids;
  for (int i = 0; i < 300; ++i) {
    RecordPin pin;
    const uint32_t size = 10 + static_cast<uint32_t>(i % 50);
    ids.push_back(storage_->AllocateRecord(0, 3, size, pin));
    ASSERT_NE(ids.back(), 0u);
    std::memset(pin.data, i & 0xFF, pin.length);
    storage_->ReleaseRecord(pin);
  }
  // Free every third record, grow every fifth.
  for (size_t i = 0; i < ids.size(); i += 3)
    ASSERT_TRUE(storage_->FreeRecord(ids[i])) << i << " " << sqlca_.sqlcode;
  for (size_t i = 1; i < ids.size(); i += 5) {
    if (i % 3 == 0) continue;
    RecordPin pin;
    ASSERT_TRUE(storage_->PinRecord(ids[i], true, pin))
        << i << " " << sqlca_.sqlcode << " " << std::string(sqlca_.params.data());
    const uint32_t old = pin.length;
    if (storage_->RecordRoom(pin) >= 4) {
      ASSERT_TRUE(storage_->ResizeRecord(pin, old + 4));
      std::memset(pin.data, static_cast<int>(i & 0xFF), pin.length);
    }
    storage_->ReleaseRecord(pin);
  }
  ASSERT_TRUE(storage_->Checkpoint());
  const uint32_t count = storage_->GetStatistic(6);
  EXPECT_EQ(count, 200u);
  storage_->Close(false, false);
  ASSERT_TRUE(Reopen(Options()));
  EXPECT_EQ(storage_->GetStatistic(6), count);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i % 3 == 0) continue;
    RecordPin pin;
    ASSERT_TRUE(storage_->PinRecord(ids[i], false, pin)) << i;
    for (uint32_t b = 0; b < pin.length; ++b) {
      ASSERT_EQ(pin.data[b], static_cast<std::byte>(i & 0xFF)) << i;
    }
    storage_->ReleaseRecord(pin);
  }
}

// Records of three owners against a map, through a cache of 128 frames that must evict all the
// time: every byte comes back after checkpoints and a reopen, and no pin is left behind.
TEST_F(PersistentStorageTest, RecordsMatchAModelThroughASmallCache) {
  StorageOptions options = Options();
  options.cache_min_size = options.cache_max_size = 512 * 1024;
  ASSERT_TRUE(Create(options));
  ASSERT_EQ(storage_->Cache().FrameCount(), 128u);
  std::map<uint32_t, std::vector<std::byte>> model;
  std::vector<uint32_t> ids;
  std::mt19937 engine(13);
  auto random = [&engine] { return static_cast<uint32_t>(engine()); };
  auto fill = [&random](std::span<std::byte> bytes) {
    for (std::byte& b : bytes) b = static_cast<std::byte>(random());
  };
  for (int step = 0; step < 6000; ++step) {
    const uint32_t choice = random() % 10;
    RecordPin pin;
    if (choice < 5 || ids.empty()) {
      const auto owner = static_cast<uint16_t>(1 + random() % 3);
      const uint32_t id = storage_->AllocateRecord(0, owner, 1 + random() % 2000, pin);
      ASSERT_NE(id, 0u) << step << " " << sqlca_.sqlcode;
      fill(pin.Bytes());
      model[id].assign(pin.data, pin.data + pin.length);
      ids.push_back(id);
    } else if (choice < 8) {
      const size_t at = random() % ids.size();
      ASSERT_TRUE(storage_->FreeRecord(ids[at])) << step;
      model.erase(ids[at]);
      ids[at] = ids.back();
      ids.pop_back();
      continue;
    } else {
      const uint32_t id = ids[random() % ids.size()];
      ASSERT_TRUE(storage_->PinRecord(id, true, pin)) << step;
      ASSERT_EQ(pin.length, model[id].size()) << step;
      const uint32_t length = 1 + random() % (pin.length + storage_->RecordRoom(pin));
      ASSERT_TRUE(storage_->ResizeRecord(pin, length)) << step;
      fill(pin.Bytes());
      model[id].assign(pin.data, pin.data + pin.length);
    }
    storage_->ReleaseRecord(pin);
    if (step % 1000 == 999) {
      ASSERT_TRUE(storage_->Checkpoint());
      EXPECT_EQ(storage_->Cache().PinsOutstanding(), 0u) << step;
      EXPECT_TRUE(storage_->Map().Check());
    }
  }
  EXPECT_EQ(storage_->GetStatistic(6), model.size());
  storage_->Close(false, false);
  ASSERT_TRUE(Reopen(options));
  for (const auto& [id, bytes] : model) {
    RecordPin pin;
    ASSERT_TRUE(storage_->PinRecord(id, false, pin)) << id;
    ASSERT_EQ(std::vector<std::byte>(pin.data, pin.data + pin.length), bytes) << id;
    storage_->ReleaseRecord(pin);
  }
}

TEST_F(PersistentStorageTest, FreeingWhileOtherRecordsArePinnedMovesNothing) {
  ASSERT_TRUE(Create(Options()));
  std::vector<uint32_t> ids;
  for (int i = 0; i < 4; ++i) {
    RecordPin pin;
    ids.push_back(storage_->AllocateRecord(0, 9, 100, pin));
    std::memset(pin.data, 'a' + i, pin.length);
    storage_->ReleaseRecord(pin);
  }
  RecordPin held;
  ASSERT_TRUE(storage_->PinRecord(ids[2], false, held));
  ASSERT_TRUE(storage_->FreeRecord(ids[1]));
  ASSERT_TRUE(storage_->FreeRecord(ids[3]));
  EXPECT_EQ(held.data[0], std::byte{'c'});
  EXPECT_EQ(held.data[99], std::byte{'c'});
  storage_->ReleaseRecord(held);
  // Once released, the deleted bytes go and the rest reads the same.
  ASSERT_TRUE(storage_->Checkpoint());
  RecordPin pin;
  ASSERT_TRUE(storage_->PinRecord(ids[2], false, pin));
  EXPECT_EQ(pin.data[0], std::byte{'c'});
  EXPECT_EQ(pin.length, 100u);
  storage_->ReleaseRecord(pin);
  ASSERT_TRUE(storage_->PinRecord(ids[0], false, pin));
  EXPECT_EQ(pin.data[50], std::byte{'a'});
  storage_->ReleaseRecord(pin);
}

TEST_F(PersistentStorageTest, PagesEmptiedOfRecordsGoBackToTheFreeSpace) {
  ASSERT_TRUE(Create(Options()));
  ASSERT_TRUE(storage_->Checkpoint());
  const uint32_t before = storage_->GetStatistic(8);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 40; ++i) {
    RecordPin pin;
    ids.push_back(storage_->AllocateRecord(0, 3, 1000, pin));
    ASSERT_NE(ids.back(), 0u);
    storage_->ReleaseRecord(pin);
  }
  ASSERT_TRUE(storage_->Checkpoint());
  EXPECT_GE(storage_->GetStatistic(8), before + 10);
  for (const uint32_t id : ids) ASSERT_TRUE(storage_->FreeRecord(id));
  ASSERT_TRUE(storage_->Checkpoint());
  EXPECT_EQ(storage_->GetStatistic(8), before);
  EXPECT_TRUE(storage_->Map().Check());
}

TEST_F(PersistentStorageTest, ResizingARecordMovesNoOtherPinnedRecord) {
  ASSERT_TRUE(Create(Options()));
  RecordPin first;
  RecordPin second;
  const uint32_t a = storage_->AllocateRecord(0, 9, 100, first);
  const uint32_t b = storage_->AllocateRecord(0, 9, 100, second);
  ASSERT_EQ(a >> 11, b >> 11);  // One page.
  for (uint32_t i = 0; i < 100; ++i) second.data[i] = static_cast<std::byte>(i);
  storage_->ReleaseRecord(first);
  // The first record lies above the second: shrinking it in place would move the second one
  // out from under its pin.
  ASSERT_TRUE(storage_->PinRecord(a, true, first));
  storage_->ResizeRecord(first, 40);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(second.data[i], static_cast<std::byte>(i)) << i;
  second.data[7] = std::byte{0xEE};
  storage_->ReleaseRecord(first);
  storage_->ReleaseRecord(second);
  ASSERT_TRUE(storage_->Checkpoint());
  RecordPin pin;
  ASSERT_TRUE(storage_->PinRecord(b, false, pin));
  ASSERT_EQ(pin.length, 100u);
  EXPECT_EQ(pin.data[7], std::byte{0xEE});
  EXPECT_EQ(pin.data[99], std::byte{99});
  storage_->ReleaseRecord(pin);
  // Alone on its page, the record shrinks.
  ASSERT_TRUE(storage_->PinRecord(a, true, pin));
  EXPECT_TRUE(storage_->ResizeRecord(pin, 40));
  storage_->ReleaseRecord(pin);
  ASSERT_TRUE(storage_->PinRecord(b, false, pin));
  EXPECT_EQ(pin.data[99], std::byte{99});
  storage_->ReleaseRecord(pin);
}

TEST_F(PersistentStorageTest, NinthPinnedRecordPageIsInternalError) {
  ASSERT_TRUE(Create(Options()));
  std::vector<RecordPin> pins(9);
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(storage_->AllocateRecord(0, static_cast<uint16_t>(10 + i), 3000, pins[i]), 0u);
  }
  EXPECT_EQ(storage_->AllocateRecord(0, 30, 3000, pins[8]), 0u);
  EXPECT_EQ(sqlca_.Code(), SqlCode::kInternalError);
  std::array<char, 16> param{};
  GetSqlcaParam(sqlca_, 1, param);
  EXPECT_STREQ(param.data(), "100008");
}

TEST_F(PersistentStorageTest, DamagedRecordIdsAreRefused) {
  ASSERT_TRUE(Create(Options()));
  RecordPin pin;
  const uint32_t record = storage_->AllocateRecord(0, 5, 100, pin);
  storage_->ReleaseRecord(pin);
  // A slot past the count.
  EXPECT_FALSE(storage_->PinRecord(record + 5, false, pin));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kStorageFailure);
  std::array<char, 16> param{};
  GetSqlcaParam(sqlca_, 1, param);
  EXPECT_STREQ(param.data(), "200012");
}

// A checkpoint mends the CRC of a map page that few places changed, sums one that many changed,
// and writes an unchanged page into its second copy: the copy the header names holds a right
// CRC each time.
TEST_F(PersistentStorageTest, EveryCheckpointLeavesTheNamedMapCopiesWithTheirCrc) {
  constexpr uint16_t kSmallPage = 1024;  // 127 entries a map page: the pages span four.
  constexpr int kRounds = 60;
  const int changes_by_round[] = {0, 3, 40};
  ASSERT_TRUE(Create(Options(kSmallPage)));
  std::mt19937 random(12);
  constexpr int kFirstPages = 300;
  std::vector<uint32_t> live;
  live.reserve(kFirstPages);
  for (int i = 0; i < kFirstPages; ++i) live.push_back(storage_->NewPage(0, 1, 0x2000));
  const PageMap& map = storage_->Map();
  for (int round = 0; round < kRounds; ++round) {
    for (int c = 0; c < changes_by_round[round % 3]; ++c) {
      const size_t at = random() % live.size();
      switch (random() % 4) {
        case 0:
          storage_->FreePage(live[at]);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 1:
          live.push_back(storage_->NewPage(0, 1, 0x2000));
          break;
        default: {
          PagePin pin;
          ASSERT_TRUE(storage_->FetchPage(live[at], true, pin));
          pin.buffer[100] = static_cast<std::byte>(round);
          storage_->UnpinPage(pin);
        }
      }
    }
    ASSERT_TRUE(storage_->Checkpoint());
    const std::vector<std::byte>& file = fs_.Bytes(kPath);
    const uint32_t copy = static_cast<uint32_t>(file[71]) & 1;
    for (uint32_t i = 0; i < map.MapPages(); ++i) {
      const size_t physical = size_t{i} * (map.EntriesPerPage() + 1) + copy;
      const auto page =
          std::span<const std::byte>(file).subspan((physical + 1) * kSmallPage, kSmallPage);
      EXPECT_EQ(LoadLittle<uint32_t>(page, 0), Crc32(page.subspan(4)))
          << "round " << round << ", map page " << i;
    }
  }
  EXPECT_GE(map.MapPages(), 3u);
  storage_->Close(false, false);
  ASSERT_TRUE(Reopen(Options(kSmallPage)));
  EXPECT_TRUE(storage_->Map().Check());
  EXPECT_TRUE(storage_->VerifyAllPages());
}

TEST_F(PersistentStorageTest, CreatingOverAFileFailsAndKeepsIt) {
  ASSERT_TRUE(Create(Options()));
  storage_->Close(false, false);
  const std::vector<std::byte> before = fs_.Bytes(kPath);
  NewSession();
  EXPECT_FALSE(Create(Options()));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kCannotCreateFile);
  EXPECT_EQ(fs_.Bytes(kPath), before);
}

}  // namespace
}  // namespace zm
