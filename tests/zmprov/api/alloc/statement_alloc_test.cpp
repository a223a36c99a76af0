// What the hot paths of a prepared statement allocate. The program counts the blocks taken and
// given back: a sanitizer's allocator reports them through its hooks, otherwise the program
// replaces the global operator new, so it runs apart from the other tests.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef QV_SANITIZER_ALLOCATOR
// The sanitizer runtimes of both compilers export these; only one of them ships the header.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_current_allocated_bytes();
}
#endif

namespace {

std::atomic<uint64_t> taken{0};
std::atomic<uint64_t> given_back{0};

#ifdef QV_SANITIZER_ALLOCATOR

void OnTake(const volatile void*, size_t) { taken.fetch_add(1, std::memory_order_relaxed); }
void OnGiveBack(const volatile void*) { given_back.fetch_add(1, std::memory_order_relaxed); }

const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(OnTake, OnGiveBack) != 0;

size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }

#else

const bool hooks_installed = true;

void* Take(size_t size) {
  taken.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void GiveBack(void* block) {
  if (block == nullptr) return;
  given_back.fetch_add(1, std::memory_order_relaxed);
  std::free(block);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

#endif

}  // namespace

#ifndef QV_SANITIZER_ALLOCATOR
void* operator new(size_t size) { return Take(size); }
void* operator new[](size_t size) { return Take(size); }
void operator delete(void* block) noexcept { GiveBack(block); }
void operator delete[](void* block) noexcept { GiveBack(block); }
void operator delete(void* block, size_t) noexcept { GiveBack(block); }
void operator delete[](void* block, size_t) noexcept { GiveBack(block); }
#endif

namespace zm_test {
namespace {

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
  ASSERT_TRUE(hooks_installed);
  ZMPrepStmt* select = Prepare("SELECT a, b, c FROM t WHERE a > ? AND b <> ?");
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, 0), 1);
  ASSERT_EQ(ZMNativePrepStmtSetParameterString(select, 1, u"none"), 1);
  const uint64_t before_binds = taken.load();
  for (int i = 0; i < kBinds; ++i) {
    ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, i % 2), 1) << Code();
    ASSERT_EQ(ZMNativePrepStmtSetParameterString(select, 1, u"none"), 1) << Code();
  }
  EXPECT_EQ(taken.load() - before_binds, 0u) << "blocks taken by binding";
  ASSERT_EQ(ZMNativePrepStmtSetParameterInt32(select, 0, 0), 1);

  ZMResultSet* rows = nullptr;
  const uint64_t before_open = taken.load();
  ASSERT_EQ(ZMNativePrepStmtExecuteQuery(select, &rows), 1) << Code();
  EXPECT_GT(taken.load(), before_open) << "the count misses the result set just made";
  // The first pass may fill what the cursor keeps; the ones after take nothing.
  EXPECT_EQ(ReadAll(rows), kRows);
  ASSERT_EQ(ZMNativeResultSetBeforeFirst(rows), 1);
  const uint64_t before_reads = taken.load();
  EXPECT_EQ(ReadAll(rows), kRows);
  EXPECT_EQ(taken.load() - before_reads, 0u) << "blocks taken by Next and the getters";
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
  const uint64_t live_before = taken.load() - given_back.load();
  const size_t heap_before = HeapInUse();
  for (int i = 0; i < kCycles; ++i) {
    if (!cycle(i)) {
      FAIL() << "cycle " << i << ": " << Code();
    }
  }
  EXPECT_EQ(taken.load() - given_back.load(), live_before) << "blocks kept by the cycles";
  const size_t heap_after = HeapInUse();
  EXPECT_LE(heap_after, heap_before + kHeapSlack) << "C heap in use grew";
  ZMNativePrepStmtClose(select);
}

}  // namespace
}  // namespace zm_test
