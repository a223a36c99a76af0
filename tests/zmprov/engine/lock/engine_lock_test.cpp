/*
 * Checks the engine lock from several threads: a call that suspends itself hands the lock over and
 * later finds its own status, settings and long values again, nested guards keep a shared counter
 * exact, and releasing the last engine user drops the error callback. Two promises fix the order
 * in which the suspended call and the second thread run, so the result does not depend on the
 * scheduler.
 */
#include "zmprov/engine/lock/engine_lock.h"

#include <gtest/gtest.h>

#include <future>
#include <span>
#include <thread>
#include <vector>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm {
namespace {

// Long values of no storage: only its address is looked at.
class NoLongValues : public LongValueAccess {
 public:
  uint64_t Length(const ValueRef&) override { return 0; }
  bool Write(ValueRef&, std::span<const uint8_t>, bool) override { return false; }
  size_t Read(const ValueRef&, uint64_t, std::span<uint8_t>) override { return 0; }
  bool Truncate(ValueRef&, uint64_t) override { return false; }
  bool Finish(ValueRef&) override { return false; }
};

// The call comes back with its status, and with its database's settings and long values
// although the other call installed those of another database.
TEST(EngineLockConcurrentTest, SuspendedCallGetsItsOwnContextBack) {
  SQLCA waiting;
  SQLCA other;
  InitSqlca(waiting);
  InitSqlca(other);
  DatabaseSettings my_settings;
  DatabaseSettings other_settings;
  NoLongValues my_long_values;
  NoLongValues other_long_values;
  std::promise<void> suspended;
  std::promise<void> other_done;
  std::thread waiter([&] {
    EnterEngineLock(waiting);
    SetCurrentDatabaseSettings(&my_settings);
    SetLongValueAccess(&my_long_values);
    SetErrorStr(SqlCode::kTableNotFound, "mine");
    EngineContext saved;
    SuspendEngine(saved, false, nullptr);
    suspended.set_value();
    // The wait runs with the lock given up; were it still held, the intruder could not enter and
    // neither thread would finish.
    other_done.get_future().wait();
    ResumeEngine(saved, nullptr);
    EXPECT_EQ(engine_context.sqlca, &waiting);
    EXPECT_TRUE(ErrorPending());
    EXPECT_EQ(waiting.Code(), SqlCode::kTableNotFound);
    EXPECT_EQ(&CurrentDatabaseSettings(), &my_settings);
    EXPECT_EQ(CurrentLongValueAccess(), &my_long_values);
    DiscardPendingError();
    // Both objects live on the test's stack, so the engine must stop pointing to them before the
    // call leaves.
    SetCurrentDatabaseSettings(nullptr);
    SetLongValueAccess(nullptr);
    LeaveEngineLock();
  });
  // Without this wait the intruder could come and go before the waiter has installed anything to
  // be restored.
  suspended.get_future().wait();
  std::thread intruder([&] {
    EnterEngineLock(other);
    SetCurrentDatabaseSettings(&other_settings);
    SetLongValueAccess(&other_long_values);
    SetError(SqlCode::kOutOfMemory);
    EXPECT_EQ(engine_context.sqlca, &other);
    LeaveEngineLock();
    other_done.set_value();
  });
  intruder.join();
  waiter.join();
  EXPECT_EQ(other.Code(), SqlCode::kOutOfMemory);
  EXPECT_EQ(engine_context.lock_nesting, 0);
}

TEST(EngineLockConcurrentTest, ThreadsSerialiseOnTheLock) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  // A plain int: only the engine lock keeps the increments from racing, so 4 threads of 2000
  // rounds must give exactly 8000.
  int counter = 0;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      SQLCA sqlca;
      InitSqlca(sqlca);
      for (int i = 0; i < kRounds; ++i) {
        EngineLockGuard outer(sqlca);
        // The same thread enters a second time, which must nest and not block.
        EngineLockGuard inner(sqlca);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(EngineLockTest, LastUserClearsTheCallback) {
  SQLCA sqlca;
  InitSqlca(sqlca);
  const uint32_t before = EngineUserCount();
  ASSERT_TRUE(EngineAddUser(sqlca));
  // A successful EngineAddUser returns with the lock held, so it is left here.
  LeaveEngineLock();
  SetErrorCallback(
      sqlca, [](SQLCA*, void*, void*) { return 0; }, nullptr, nullptr, 0);
  EnterEngineLock(sqlca);
  EngineReleaseUser();
  EXPECT_EQ(EngineUserCount(), before);
  // With earlier users still registered this release was not the last one, and the callback is not
  // expected to be gone.
  if (before == 0) {
    // With the callback gone, a status reaches nobody.
    EngineLockGuard guard(sqlca);
    EXPECT_EQ(SetError(SqlCode::kTableNotFound), 0);
    DiscardPendingError();
  }
}

}  // namespace
}  // namespace zm
