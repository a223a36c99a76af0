/*
 * Checks the row cache against a map standing in for storage, whose read counter tells hits from
 * misses. Put changes only the map; a fetch goes through the cache, which asks the reader when it
 * can't serve the row itself. A changed row therefore stays hidden behind its cached image until
 * it is removed or the table is bypassed. Later tests fill the cache past its arenas and past its
 * first bucket count to show that rows stay correct while entries are evicted or the table grows.
 */
#include "zmprov/engine/rows/row_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/engine/value/row_layout.h"

namespace zm {
namespace {

constexpr uint16_t kTable = 40;
constexpr uint16_t kOther = 41;

// Rows kept as images; counts every read that reaches it.
class MapReader : public RowReader {
 public:
  // The column count is ignored and the whole image handed over, so a later refetch for more
  // columns comes from the cache's own rule. A missing row is still counted as a read.
  bool ReadRowDirect(uint16_t table, uint32_t row, RowBuffer& out, size_t) override {
    ++reads;
    const auto it = rows.find({table, row});
    if (it == rows.end()) return false;
    out.CopyFrom(it->second);
    return true;
  }
  std::map<std::pair<uint16_t, uint32_t>, std::vector<uint8_t>> rows;
  int reads = 0;
};

class RowCacheTest : public test::EngineOperation {
 protected:
  RowCacheTest()
      : layout_(MakeRowLayout("t", kTable,
                              {{"id", SqlType::kInteger, 0, false},
                               {"name", SqlType::kVarchar, 200, true},
                               {"code", SqlType::kVarchar, 20, true},
                               {"n", SqlType::kInteger, 0, true},
                               {"m", SqlType::kInteger, 0, true}})),
        pool_(PageMemoryPool::kMinBytes, 8u << 20) {}

  // Both tables use the same layout. The two integers are multiples of the id, so a row mixed up
  // with another would show in more than one column.
  void Put(uint16_t table, uint32_t row, int32_t id, const char* name) {
    RowBuffer buffer(layout_);
    buffer.Column(0).SetInt(id);
    buffer.Column(1).SetText(name);
    buffer.Column(2).SetText("0123456789");
    buffer.Column(3).SetInt(id * 2);
    buffer.Column(4).SetInt(id * 3);
    reader_.rows[{table, row}].assign(buffer.Image().begin(), buffer.Image().end());
  }
  // A row the reader doesn't have gives -1, which no stored test row uses as its id.
  int32_t FetchId(uint16_t table, uint32_t row, size_t columns = RowCache::kAllColumns) {
    RowBuffer buffer(layout_);
    if (!cache_.FetchThrough(table, row, buffer, columns, reader_)) return -1;
    return buffer.Column(0).GetInt();
  }

  int32_t FetchIdFrom(RowCache& cache, uint16_t table, uint32_t row) {
    RowBuffer buffer(layout_);
    if (!cache.FetchThrough(table, row, buffer, RowCache::kAllColumns, reader_)) return -1;
    return buffer.Column(0).GetInt();
  }

  RowLayout layout_;
  PageMemoryPool pool_;
  RowCache cache_;
  MapReader reader_;
};

TEST_F(RowCacheTest, FewerColumnsHitAndMoreColumnsRefetch) {
  ASSERT_TRUE(cache_.Init(&pool_, 1u << 20));
  Put(kTable, 7, 70, "seven");
  // With four columns cached, a request for three is a hit. Asking for all five needs the reader
  // again, and the fuller image then serves the request for two.
  EXPECT_EQ(FetchId(kTable, 7, 4), 70);
  EXPECT_EQ(reader_.reads, 1);
  EXPECT_EQ(FetchId(kTable, 7, 3), 70);
  EXPECT_EQ(reader_.reads, 1);
  EXPECT_EQ(FetchId(kTable, 7), 70);
  EXPECT_EQ(reader_.reads, 2);
  EXPECT_EQ(FetchId(kTable, 7, 2), 70);
  EXPECT_EQ(reader_.reads, 2);
  EXPECT_EQ(cache_.Statistic(24), 2u);
  EXPECT_EQ(cache_.Statistic(25), 2u);
  EXPECT_EQ(cache_.Statistic(26), 1u);
  EXPECT_EQ(cache_.Statistic(27), 16384u);
  EXPECT_EQ(FetchId(kTable, 0), -1);
  RowBuffer buffer(layout_);
  ASSERT_TRUE(cache_.FetchThrough(kTable, 7, buffer, RowCache::kAllColumns, reader_));
  EXPECT_EQ(buffer.Column(1).NewText(), "seven");
  EXPECT_EQ(buffer.Column(2).NewText(), "0123456789");
  // The id is 70 and this column holds three times the id, 210. It lies past the four columns of
  // the first fetch, so it proves the full image replaced the shorter one.
  EXPECT_EQ(buffer.Column(4).GetInt(), 210);
}

TEST_F(RowCacheTest, LongUnusedTailsAreLeftOutOfTheImage) {
  ASSERT_TRUE(cache_.Init(&pool_, 1u << 20));
  Put(kTable, 1, 1, "0123456789");
  FetchId(kTable, 1);
  // The name's 190 unused bytes are not stored; the code's 10 (within 16) are.
  const uint64_t stored = cache_.Statistic(30);
  // The bounds leave some slack around the 190 dropped bytes: at least 150 must be saved overall,
  // yet fewer than 200, since the code column's ten bytes stay.
  EXPECT_LT(stored, layout_.image_size - 150u);
  EXPECT_GT(stored, layout_.image_size - 200u);
}

// Each short text leaves its unused tail out as a piece of its own; past the most pieces an
// entry holds, the rest of the image goes whole.
TEST_F(RowCacheTest, AnImageWithMoreShortTextsThanPiecesIsCachedWhole) {
  constexpr size_t kTexts = 1100;
  std::vector<ColumnSpec> specs = {{"id", SqlType::kInteger, 0, false}};
  for (size_t i = 0; i < kTexts; ++i) {
    specs.push_back({"t" + std::to_string(i), SqlType::kVarchar, 20, false});
  }
  const RowLayout wide = MakeRowLayout("w", kOther, specs);
  RowBuffer row(wide);
  row.Column(0).SetInt(5);
  // Even columns hold one character and odd ones none, so each leaves 19 or 20 of its 20 bytes
  // unused, more than the 16 that would be stored anyway. The last column is overwritten just
  // below.
  for (size_t i = 1; i <= kTexts; ++i) row.Column(i).SetText(i % 2 == 0 ? "x" : "");
  row.Column(kTexts).SetText("last");
  reader_.rows[{kOther, 1}].assign(row.Image().begin(), row.Image().end());
  ASSERT_TRUE(cache_.Init(&pool_, 1u << 20));
  // The first pass fills the cache through the reader and the second must be served from it. The
  // checked columns lie at the end of the image, where the pieces have run out.
  for (int read = 0; read < 2; ++read) {
    RowBuffer out(wide);
    ASSERT_TRUE(cache_.FetchThrough(kOther, 1, out, RowCache::kAllColumns, reader_));
    EXPECT_EQ(out.Column(0).GetInt(), 5);
    EXPECT_EQ(out.Column(kTexts - 2).NewText(), "x");
    EXPECT_EQ(out.Column(kTexts - 1).NewText(), "");
    EXPECT_EQ(out.Column(kTexts).NewText(), "last");
  }
  EXPECT_EQ(reader_.reads, 1);
}

TEST_F(RowCacheTest, StateChangesBypassAndRemovalAreSeenByTheNextRead) {
  ASSERT_TRUE(cache_.Init(&pool_, 1u << 20));
  Put(kTable, 1, 10, "a");
  Put(kOther, 1, 20, "b");
  FetchId(kTable, 1);
  FetchId(kOther, 1);
  // The state is set in the cache alone; the reader's image keeps its old header. The next fetch
  // must show slot 3 in byte 0 and the state in bytes 2 and 3, low byte first.
  cache_.SetRowState(kTable, 1, 3, 0x21);
  RowBuffer buffer(layout_);
  ASSERT_TRUE(cache_.FetchThrough(kTable, 1, buffer, RowCache::kAllColumns, reader_));
  EXPECT_EQ(buffer.Image()[0], 3);
  EXPECT_EQ(buffer.Image()[2] | (buffer.Image()[3] << 8), 0x21);
  const int reads = reader_.reads;
  cache_.BypassTable(kTable);
  EXPECT_TRUE(cache_.Bypassed(kTable));
  // While its table is bypassed, a row is read from the reader on each fetch, hence two more
  // reads. The other table's cached row is still used.
  EXPECT_EQ(FetchId(kTable, 1), 10);
  EXPECT_EQ(FetchId(kTable, 1), 10);
  EXPECT_EQ(reader_.reads, reads + 2);
  EXPECT_EQ(FetchId(kOther, 1), 20);
  EXPECT_EQ(reader_.reads, reads + 2);
  cache_.EndBypass();
  // Changing the map alone would leave 20 in the cache. The removal makes the next fetch read the
  // new 21.
  Put(kOther, 1, 21, "b");
  cache_.Remove(kOther, 1);
  EXPECT_EQ(FetchId(kOther, 1), 21);
}

TEST_F(RowCacheTest, ACacheWithoutArenasIsOffAndReadsStorage) {
  // Init reports that there is no cache, but FetchThrough still works and passes both fetches on
  // to the reader.
  EXPECT_FALSE(cache_.Init(nullptr, 0));
  Put(kTable, 1, 5, "x");
  EXPECT_EQ(FetchId(kTable, 1), 5);
  EXPECT_EQ(FetchId(kTable, 1), 5);
  EXPECT_EQ(reader_.reads, 2);
  EXPECT_EQ(cache_.Statistic(26), 0u);
}

// Far more rows than the arenas hold: every read still gives the right row, and the cache
// evicts inside its arenas instead of growing.
TEST_F(RowCacheTest, EvictionKeepsEveryReadRightWithinTheArenas) {
  // A requested size of 0 still gives the cache arenas from the pool, which the next check
  // confirms.
  ASSERT_TRUE(cache_.Init(&pool_, 0));
  const uint64_t arenas = cache_.Statistic(29);
  ASSERT_GT(arenas, 0u);
  constexpr uint32_t kRows = 20000;
  for (uint32_t r = 1; r <= kRows; ++r) Put(kTable, r, static_cast<int32_t>(r), "row");
  for (int pass = 0; pass < 3; ++pass) {
    // The steps of 1, 2 and 3 give 20000, 10000 and 6667 fetches. Row 1 is fetched again after
    // each of them, which keeps it recently used while the others push each other out.
    for (uint32_t r = 1; r <= kRows; r += (pass + 1)) {
      ASSERT_EQ(FetchId(kTable, r), static_cast<int32_t>(r));
      // A hot row stays cached.
      ASSERT_EQ(FetchId(kTable, 1), 1);
    }
  }
  EXPECT_LE(cache_.Statistic(30), cache_.Statistic(29));
  EXPECT_GT(cache_.Statistic(24), uint64_t{kRows});
  EXPECT_LE(cache_.Statistic(26), uint64_t{kRows});
}

// A cache sized for a large file holds far more rows than the reported bucket count: the chains
// stay short as it fills, and every row is still found after the table has grown.
TEST_F(RowCacheTest, ChainsStayShortWhenTheCacheHoldsManyRows) {
  // The fixture's pool is too small for this many rows, so the test brings its own larger pool and
  // cache.
  PageMemoryPool large_pool(PageMemoryPool::kMinBytes, 64u << 20);
  RowCache cache;
  ASSERT_TRUE(cache.Init(&large_pool, 256u << 20));
  constexpr uint32_t kRows = 200000;
  // If 200000 rows stayed in 16384 buckets, the average chain would have about 12 entries and some
  // chain at least 13. A limit of 8 can only hold if the table has grown.
  constexpr uint64_t kShortChain = 8;
  for (uint32_t r = 1; r <= kRows; ++r) Put(kTable, r, static_cast<int32_t>(r), "row");
  RowBuffer buffer(layout_);
  for (uint32_t r = 1; r <= kRows; ++r) {
    ASSERT_TRUE(cache.FetchThrough(kTable, r, buffer, RowCache::kAllColumns, reader_));
  }
  ASSERT_EQ(cache.Statistic(26), uint64_t{kRows});
  EXPECT_LE(cache.Statistic(28), kShortChain);
  EXPECT_EQ(cache.Statistic(27), 16384u);
  const int reads = reader_.reads;
  // Reading in reverse order must find each row without calling the reader, so no entry was lost
  // when the table grew.
  for (uint32_t r = kRows; r >= 1; --r) {
    ASSERT_TRUE(cache.FetchThrough(kTable, r, buffer, RowCache::kAllColumns, reader_));
    ASSERT_EQ(buffer.Column(0).GetInt(), static_cast<int32_t>(r));
  }
  EXPECT_EQ(reader_.reads, reads);
  // Removal has to find the row in the grown table too; the one extra read shows that it did.
  cache.Remove(kTable, 5);
  EXPECT_EQ(FetchIdFrom(cache, kTable, 5), 5);
  EXPECT_EQ(reader_.reads, reads + 1);
  cache.Release();
}

}  // namespace
}  // namespace zm
