#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <string>

#include "tests/zmprov/sync/download/download_fixture.h"
#include "zmprov/sync/entry/sync_status.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef QV_ADDRESS_SANITIZER
// The sanitizer's run time has it under either compiler; only clang ships the header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zm::sync {
namespace {

constexpr uint32_t kRows = 1000000;
constexpr size_t kMegabyte = size_t{1024} * 1024;
// The page cache the database may fill, and what the download may need beyond it.
constexpr size_t kCacheBytes = 16 * kMegabyte;
constexpr size_t kAllowanceBytes = 32 * kMegabyte;
// The loopback server, in the same process, keeps its own copies of the answer: as queued,
// as framed and as sent.
constexpr size_t kServerCopies = 3;

// The bytes the process has allocated and not freed (the sanitizer's count when it runs, since
// its quarantine keeps freed memory from the allocator).
size_t LiveHeapBytes() {
#ifdef QV_ADDRESS_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

size_t peak = 0;
void SampleHeap(SyncStatus*) { peak = std::max(peak, LiveHeapBytes()); }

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
// not memory in proportion to the download. The heap is sampled at every progress report.
TEST_F(DownloadTest, AMillionRowsNeedTheCacheAndLittleMore) {
  db_extra_ = ";cache_max_size=16M";
  MakeDatabase("big.zdb");
  std::string rows;
  for (uint32_t id = 1; id <= kRows; ++id) PutRow(rows, id);
  LoopbackSync peer;
  peer.script->QueueDownload(DownloadData(kRows).Raw(rows).End().End().Text());
  const size_t payload = rows.size();
  std::string().swap(rows);
  const size_t before = LiveHeapBytes();
  peak = before;
  observer_ = SampleHeap;
  ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
  const size_t grown = peak - before;
  EXPECT_LT(grown, kCacheBytes + kAllowanceBytes + kServerCopies * payload)
      << "grew by " << grown << " bytes for a download of " << payload;
  EXPECT_EQ(LastResult().counters[kInsertsReceived], kRows);
}

}  // namespace
}  // namespace zm::sync
