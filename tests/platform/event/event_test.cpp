#include "platform/event.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kNoWait{0};

TEST(EventTest, ZeroWaitOnlyLooks) {
  Event manual(Event::Mode::kManualReset, false);
  EXPECT_EQ(manual.Wait(kNoWait), Event::WaitResult::kTimeout);
  manual.Set();
  EXPECT_EQ(manual.Wait(kNoWait), Event::WaitResult::kSignalled);
  EXPECT_EQ(manual.Wait(kNoWait), Event::WaitResult::kSignalled) << "manual stays set";
  manual.Reset();
  EXPECT_EQ(manual.Wait(kNoWait), Event::WaitResult::kTimeout);

  Event automatic(Event::Mode::kAutoReset, true);
  EXPECT_EQ(automatic.Wait(kNoWait), Event::WaitResult::kSignalled);
  EXPECT_EQ(automatic.Wait(kNoWait), Event::WaitResult::kTimeout) << "the wait took it";
  EXPECT_FALSE(automatic.IsSet());
}

TEST(EventThreadTest, ManualEventReleasesEveryWaiter) {
  Event event(Event::Mode::kManualReset, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  waiters.reserve(4);
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      event.WaitForever();
      ++released;
    });
  }
  event.Set();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 4);
  EXPECT_TRUE(event.IsSet());
}

TEST(EventThreadTest, AutoEventReleasesOneWaiterForEachSet) {
  Event event(Event::Mode::kAutoReset, false);
  Event done(Event::Mode::kAutoReset, false);
  std::atomic<int> released{0};
  constexpr int kWaiters = 3;
  std::vector<std::thread> waiters;
  waiters.reserve(kWaiters);
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      event.WaitForever();
      ++released;
      done.Set();
    });
  }
  for (int i = 1; i <= kWaiters; ++i) {
    event.Set();
    done.WaitForever();
    // Each set is taken by exactly one waiter, so the count never runs ahead.
    EXPECT_EQ(event.Wait(kNoWait), Event::WaitResult::kTimeout);
    EXPECT_GE(released.load(), i);
  }
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), kWaiters);
}

TEST(EventThreadTest, TimedWaitSeesASetFromAnotherThread) {
  Event event(Event::Mode::kAutoReset, false);
  std::thread setter([&] { event.Set(); });
  EXPECT_EQ(event.Wait(milliseconds(60000)), Event::WaitResult::kSignalled);
  setter.join();
}

}  // namespace
}  // namespace platform
