#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "tests/zmprov/sync/download/download_fixture.h"

namespace zm::sync {
namespace {

constexpr uint32_t kRows = 1000000;
constexpr long kKilobyte = 1024;
// The page cache the database may fill, and what the download may need beyond it.
constexpr long kCacheBytes = 16L * kKilobyte * kKilobyte;
constexpr long kAllowanceBytes = 32L * kKilobyte * kKilobyte;
// The loopback server keeps its own copies of the answer: as framed and as sent.
constexpr long kServerCopies = 3;

long PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * kKilobyte;
}

// The insert of (id, 'x') into t, the id a sign bit (in the flag byte) and LEB128.
void PutRow(std::string& out, uint32_t id) {
  out += '\x01';
  out += '\0';
  do {
    const auto low = static_cast<uint8_t>(id & 0x7F);
    id >>= 7;
    out += static_cast<char>(id != 0 ? (low | 0x80) : low);
  } while (id != 0);
  out += "\x01x";
}

// Rows stream into the database: a million of them need the cache and a bounded amount more,
// not memory in proportion to the download.
TEST_F(DownloadTest, AMillionRowsNeedTheCacheAndLittleMore) {
  db_extra_ = ";cache_max_size=16M";
  MakeDatabase("big.zdb");
  std::string rows;
  for (uint32_t id = 1; id <= kRows; ++id) PutRow(rows, id);
  LoopbackSync peer;
  peer.script->QueueDownload(DownloadData(kRows).Raw(rows).End().End().Text());
  const long payload = static_cast<long>(rows.size());
  std::string().swap(rows);
  const long before = PeakResidentBytes();
  ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
  const long grown = PeakResidentBytes() - before;
  EXPECT_LT(grown, kCacheBytes + kAllowanceBytes + kServerCopies * payload)
      << "grew by " << grown << " bytes for a download of " << payload;
  EXPECT_EQ(LastResult().counters[kInsertsReceived], kRows);
}

}  // namespace
}  // namespace zm::sync
