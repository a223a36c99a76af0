/*
 * Tests the page cache against a page space kept in memory, whose read and write counters show
 * which fetches were hits and which pages were flushed. The fixture holds the engine lock for the
 * length of a test and gives it an SQLCA, from which Param reads the detail of an error. The tests
 * cover sizing from the pool, eviction and write-back, large frame numbers, pin limits, and blocks
 * moving from another pool client to the cache.
 */
#include "zmprov/engine/cache/page_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm {
namespace {

constexpr uint16_t kPageSize = 4096;

// A space held in memory: page n holds n in its first word.
class MemorySpace final : public PageSpaceIo {
 public:
  bool ReadPage(uint32_t page, std::span<std::byte> buffer, bool, uint32_t& word) override {
    ++reads;
    std::memset(buffer.data(), 0, buffer.size());
    std::memcpy(buffer.data(), &page, sizeof(page));
    auto it = stored.find(page);
    // A page written earlier comes back as stored, replacing the generated content; other pages
    // are zero after their number.
    if (it != stored.end()) std::memcpy(buffer.data(), it->second.data(), buffer.size());
    word = 0;
    return true;
  }
  int32_t VerifyPage(uint32_t, std::span<const std::byte>) override { return 0; }
  bool WritePage(uint32_t page, std::span<std::byte> buffer, uint32_t) override {
    ++writes;
    stored[page].assign(buffer.begin(), buffer.end());
    return true;
  }
  std::map<uint32_t, std::vector<std::byte>> stored;
  int reads = 0;
  int writes = 0;
};

class PageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
  }
  void TearDown() override { LeaveEngineLock(); }
  std::string Param() {
    std::array<char, 16> p{};
    GetSqlcaParam(sqlca_, 1, p);
    return p.data();
  }
  SQLCA sqlca_;
};

// With 4096-byte pages, the 1 MB pool allows 256 frames and the 512 KB minimum is 128. Requests
// outside that range are clamped. 256 frames occupy 16 blocks, so a block holds 16 frames, or 64
// KB.
TEST_F(PageCacheTest, SizesFollowThePool) {
  PageMemoryPool pool(0, 1u << 20);
  PageCache cache(pool, kPageSize, 0, 0);
  EXPECT_EQ(cache.GetStatistic(PageCache::Statistic::kMinFrames), 128u);  // 512 KB minimum.
  EXPECT_EQ(cache.GetStatistic(PageCache::Statistic::kMaxFrames), 256u);
  EXPECT_EQ(cache.FrameCount(), 128u);
  EXPECT_EQ(cache.Resize(1000), 256u);
  EXPECT_EQ(pool.InUse(), 16u);
  EXPECT_EQ(cache.Resize(0), 128u);
  EXPECT_EQ(pool.InUse(), 8u);
}

TEST_F(PageCacheTest, DefaultMaximumOnA2GbMachine) {
  PageMemoryPool::SetMemoryStatusSource([] {
    return platform::MemoryStatus{2ull << 30, 1ull << 30};
  });
  EXPECT_EQ(PageMemoryPool::DefaultMaxBytes(), 52428800u);
  // The source is shared by the whole process, so it must be reset or later tests would see this
  // machine's figures.
  PageMemoryPool::SetMemoryStatusSource(nullptr);
}

TEST_F(PageCacheTest, HitsReadOnceAndDirtyPagesAreWrittenOnce) {
  PageMemoryPool pool(0, 1u << 20);
  PageCache cache(pool, kPageSize, 0, 0);
  MemorySpace space;
  cache.SetSpace(0, &space);
  for (uint32_t page = 1; page <= 50; ++page) {
    PagePin pin;
    ASSERT_TRUE(cache.Fetch(0, page, PageCache::kForWrite, pin));
    // Byte 8 lies past the page number in the first word, so the mark does not disturb it.
    pin.buffer[8] = std::byte{static_cast<uint8_t>(page)};
    cache.Unpin(pin);
  }
  PagePin again;
  ASSERT_TRUE(cache.Fetch(0, 7, 0, again));
  EXPECT_EQ(again.buffer[8], std::byte{7});
  cache.Unpin(again);
  // Still 50: fetching page 7 again was served from the cache.
  EXPECT_EQ(space.reads, 50);
  EXPECT_EQ(cache.GetStatistic(PageCache::Statistic::kDirty), 50u);
  ASSERT_TRUE(cache.FlushSpace(0));
  ASSERT_TRUE(cache.FlushSpace(0));
  // The first flush wrote the 50 dirty pages and left them clean, so the second had nothing to
  // write.
  EXPECT_EQ(space.writes, 50);
  // More pages than frames: the old ones come back from the space intact.
  for (uint32_t page = 100; page < 500; ++page) {
    PagePin pin;
    ASSERT_TRUE(cache.Fetch(0, page, 0, pin));
    cache.Unpin(pin);
  }
  ASSERT_TRUE(cache.Fetch(0, 9, 0, again));
  EXPECT_EQ(again.buffer[8], std::byte{9});
  cache.Unpin(again);
}

// Small pages in a large pool give more frames than 16-bit numbers reach: every one is used,
// and pages cached in the high frames are found again without a read.
TEST_F(PageCacheTest, ALargeCacheOfSmallPagesUsesEveryFrame) {
  constexpr uint16_t kSmallPage = 1024;
  constexpr uint32_t kPages = 70000;
  PageMemoryPool pool(0, 72u << 20);
  // 70000 pages of 1024 bytes take 71680000 bytes, which fits in the pool's 75497472.
  PageCache cache(pool, kSmallPage, kPages, 0);
  ASSERT_GE(cache.FrameCount(), kPages);
  EXPECT_GT(cache.GetStatistic(PageCache::Statistic::kMaxFrames), 65536u);
  MemorySpace space;
  cache.SetSpace(0, &space);
  for (uint32_t page = 1; page <= kPages; ++page) {
    PagePin pin;
    ASSERT_TRUE(cache.Fetch(0, page, 0, pin));
    cache.Unpin(pin);
  }
  for (uint32_t page = kPages; page >= 1; --page) {
    PagePin pin;
    ASSERT_TRUE(cache.Fetch(0, page, 0, pin));
    // The page number read from the buffer shows that the lookup led to the right frame; one cut
    // to 16 bits would mix up frames 65536 apart.
    uint32_t stored = 0;
    std::memcpy(&stored, pin.buffer, sizeof(stored));
    cache.Unpin(pin);
    ASSERT_EQ(stored, page);
  }
  // The second pass added no reads, so all 70000 pages were cached at once.
  EXPECT_EQ(space.reads, static_cast<int>(kPages));
}

TEST_F(PageCacheTest, PinLimitsAreInternalErrors) {
  PageMemoryPool pool(0, 1u << 19);
  PageCache cache(pool, kPageSize, 0, 0);
  MemorySpace space;
  cache.SetSpace(0, &space);
  std::array<PagePin, 3> pins;
  // One page accepts three pins at a time; the fourth is refused with 100003.
  for (PagePin& pin : pins) ASSERT_TRUE(cache.Fetch(0, 5, 0, pin));
  PagePin fourth;
  EXPECT_FALSE(cache.Fetch(0, 5, 0, fourth));
  EXPECT_EQ(Param(), "100003");
  for (PagePin& pin : pins) cache.Unpin(pin);
  // Clears the recorded error so that the next check sees its own.
  DiscardPendingError();

  std::vector<PagePin> all(cache.FrameCount());
  // Pins a different page in each frame, which leaves none to evict for the extra page.
  for (uint32_t i = 0; i < all.size(); ++i) ASSERT_TRUE(cache.Fetch(0, 10 + i, 0, all[i]));
  PagePin extra;
  EXPECT_FALSE(cache.Fetch(0, 9999, 0, extra));
  EXPECT_EQ(Param(), "100002");
  // A block with a pinned frame is kept: the cache shrinks less.
  for (uint32_t i = 0; i + 1 < all.size(); ++i) cache.Unpin(all[i]);
  DiscardPendingError();
  EXPECT_EQ(cache.Resize(0), cache.FrameCount());
  cache.Unpin(all.back());
}

// A row cache that gives back what it holds when asked.
class RowCacheClient final : public PoolClient {
 public:
  bool ReleaseBlock(std::byte*& block) override {
    if (blocks.empty()) return false;
    block = blocks.back();
    blocks.pop_back();
    return true;
  }
  bool AcquireBlock(std::byte* block) override {
    blocks.push_back(block);
    return true;
  }
  std::vector<std::byte*> blocks;
};

TEST_F(PageCacheTest, ShortMemoryTakesBlocksFromTheRowCache) {
  PageMemoryPool::SetMemoryStatusSource([] {
    return platform::MemoryStatus{8ull << 30, 4ull << 30};
  });
  PageMemoryPool pool(0, 4u << 20);
  PageCache cache(pool, kPageSize, 0, 0);
  RowCacheClient rows;
  pool.Register(1, &rows, 2, 64);
  rows.blocks = pool.Acquire(1, 40);
  ASSERT_EQ(rows.blocks.size(), 40u);
  // Now the machine is short of memory: growth comes from the row cache.
  PageMemoryPool::SetMemoryStatusSource([] {
    return platform::MemoryStatus{8ull << 30, 1ull << 20};
  });
  const uint32_t before = cache.FrameCount();
  // 160 more frames need 10 blocks of 16. With 1 MB reported free, some must come from the 40 that
  // the row client holds.
  EXPECT_GT(cache.Resize(before + 160), before);
  EXPECT_LT(rows.blocks.size(), 40u);
  // A block that changes hands must be counted for one client, not for both or neither.
  EXPECT_EQ(pool.Held(0) + pool.Held(1), pool.InUse());
  PageMemoryPool::SetMemoryStatusSource(nullptr);
  // `rows` is declared after the pool and so destroyed first; unregistering keeps the pool from
  // holding a pointer to a dead client.
  pool.Unregister(1);
}

}  // namespace
}  // namespace zm
