#include "common/lock/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(LockThreadTest, NestedLocksFreeTheSectionOnlyWhenBothAreGone) {
  CCriticalSection section;
  std::atomic<int> phase{0};
  int seen_phase = -1;
  std::thread other;
  {
    CAutoLock outer(section);
    {
      CScopeLock inner(section);  // re-entered by the same thread
      other = std::thread([&] {
        CAutoLock lock(section);
        seen_phase = phase.load();
      });
    }
    // Still held by `outer`: the other thread must not get in before phase 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    phase = 1;
  }
  other.join();
  EXPECT_EQ(seen_phase, 1);
}

TEST(LockThreadTest, UnlockLetsOthersInAndTheDestructorDoesNotLeaveAgain) {
  CCriticalSection section;
  int entries = 0;
  {
    CAutoLock lock(section);
    lock.Unlock();
    std::thread([&] {
      CAutoLock other(section);
      ++entries;
    }).join();
    lock.Unlock();
  }
  std::thread([&] {
    CScopeLock other(section);
    ++entries;
  }).join();
  EXPECT_EQ(entries, 2);
}

TEST(LockThreadTest, ConcurrentIncrementsUnderTheLockAreNotLost) {
  CCriticalSection section;
  constexpr int kThreads = 4;
  constexpr int kIncrements = 20000;
  int counter = 0;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIncrements; ++i) {
        CScopeLock lock(section);
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, kThreads * kIncrements);
}

}  // namespace
