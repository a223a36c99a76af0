// What the hot paths of a prepared statement allocate, counted over the whole program; it runs
// apart from the other api tests, since counting replaces the global operator new.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quorvane/zmprov.h"
#include "tests/support/alloc/allocation_count.h"
#include "tests/zmprov/api/exports/connection_fixture.h"

namespace zm_test {
namespace {

using qv_test::HeapBlocksGivenBack;
using qv_test::HeapBlocksTaken;
using qv_test::HeapBytesInUse;

constexpr int kRows = 50;
constexpr int kBinds = 1000;
constexpr int kWarmCycles = 1000;
constexpr int kCycles = 1000000;
// What the heap may grow by over the cycles: caches reaching their size, not a leak per cycle.
constexpr size_t kHeapSlack = size_t{256} * 1024;

class StatementAllocTest : public OpenConnectionTest {
 protected:
  void SetUp() override {
    OpenConnectionTest::SetUp();
    if (HasFatalFailure()) return;
    Run("CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(20), c DOUBLE)");
    ZMPrepStmt* insert = Prepare("INSERT INTO t VALUES (?, ?, ?)");
    for (int32_t a = 1; a <= kRows; ++a) {
      const std::u16string b = u"row" + Wide(std::to_string(a));
      ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(insert, 0, a), 1);
      ASSERT_EQ(ZMNativePrepStmtSetParameterString(insert, 1, b.c_str()), 1);
      ASSERT_EQ(ZMNativePrepStmtSetParameterDouble(insert, 2, a * 0.5), 1);
      ASSERT_EQ(ZMNativePrepStmtExecuteStatement(insert), 1) << Code();
    }
    ZMNativePrepStmtClose(insert);
  }
  // Reads every row with three getters; the number of rows read.
  int ReadAll(ZMResultSet* rows) {
    int count = 0;
    uint8_t found = 0;
    int32_t a = 0;
    double c = 0;
    char16_t b[24];
    while (ZMNativeResultSetNext(rows, &found) == 1 && found == 1) {
      EXPECT_EQ(ZMNativeResultSetGetInt32(rows, 0, &a), 1);
      EXPECT_EQ(ZMNativeResultSetGetString(rows, 1, b, 24), 1);
      EXPECT_EQ(ZMNativeResultSetGetDouble(rows, 2, &c), 1);
      ++count;
    }
    return count;
  }
};

TEST_F(StatementAllocTest, BindingNextAndGettersAllocateNothing) {
  ASSERT_TRUE(qv_test::CountingHeapBlocks());
  ZMPrepStmt* select = Prepare("SELECT a, b, c FROM t WHERE a > ? AND b <> ?");
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, 0), 1);
  ASSERT_EQ(ZMNativePrepStmtSetParameterString(select, 1, u"none"), 1);
  const uint64_t before_binds = HeapBlocksTaken();
  for (int i = 0; i < kBinds; ++i) {
    ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, i % 2), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtSetParameterString(select, 1, u"none"), 1) << Code();
  }
  EXPECT_EQ(HeapBlocksTaken() - before_binds, 0u) << "blocks taken by binding";
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, 0), 1);

  ZMResultSet* rows = nullptr;
  const uint64_t before_open = HeapBlocksTaken();
  ASSERT_EQ(ZMNativePrepStmtExecuteQuery(select, &rows), 1) << Code();
  EXPECT_GT(HeapBlocksTaken(), before_open) << "the count misses the result set just made";
  // The first pass may fill what the cursor keeps; the ones after take nothing.
  EXPECT_EQ(ReadAll(rows), kRows);
  ASSERT_EQ(ZMNativeResultSetBeforeFirst(rows), 1);
  const uint64_t before_reads = HeapBlocksTaken();
  EXPECT_EQ(ReadAll(rows), kRows);
  EXPECT_EQ(HeapBlocksTaken() - before_reads, 0u) << "blocks taken by Next and the getters";
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(select);
}

TEST_F(StatementAllocTest, AMillionExecutionsAndClosesDoNotGrowMemory) {
  ZMPrepStmt* select = Prepare("SELECT a, b FROM t WHERE a = ?");
  ASSERT_NE(select, nullptr);
  const auto cycle = [&](int i) {
    ZMNativePrepStmtSetParameterInt32(select, 0, i % kRows + 1);
    ZMResultSet* rows = nullptr;
    if (ZMNativePrepStmtExecuteQuery(select, &rows) != 1) return false;
    uint8_t found = 0;
    const bool ok = ZMNativeResultSetNext(rows, &found) == 1 && found == 1;
    ZMNativeResultSetClose(rows);
    return ok;
  };
  for (int i = 0; i < kWarmCycles; ++i) ASSERT_TRUE(cycle(i)) << Code();
  const uint64_t live_before = HeapBlocksTaken() - HeapBlocksGivenBack();
  const size_t heap_before = HeapBytesInUse();
  for (int i = 0; i < kCycles; ++i) {
    if (!cycle(i)) {
      FAIL() << "cycle " << i << ": " << Code();
    }
  }
  EXPECT_EQ(HeapBlocksTaken() - HeapBlocksGivenBack(), live_before) << "blocks kept by the cycles";
  const size_t heap_after = HeapBytesInUse();
  EXPECT_LE(heap_after, heap_before + kHeapSlack) << "C heap in use grew";
  ZMNativePrepStmtClose(select);
}

}  // namespace
}  // namespace zm_test
