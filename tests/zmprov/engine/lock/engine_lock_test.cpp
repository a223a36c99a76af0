#include "zmprov/engine/lock/engine_lock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "zmprov/engine/error/error_state.h"

namespace zm {
namespace {

TEST(EngineLockConcurrentTest, SuspendedCallGetsItsOwnContextBack) {
  SQLCA waiting;
  SQLCA other;
  InitSqlca(waiting);
  InitSqlca(other);
  std::promise<void> suspended;
  std::promise<void> other_done;
  std::thread waiter([&] {
    EnterEngineLock(waiting);
    SetErrorStr(SqlCode::kTableNotFound, "mine");
    EngineContext saved;
    SuspendEngine(saved, false, nullptr);
    suspended.set_value();
    other_done.get_future().wait();
    ResumeEngine(saved, nullptr);
    EXPECT_EQ(engine_context.sqlca, &waiting);
    EXPECT_TRUE(ErrorPending());
    EXPECT_EQ(waiting.Code(), SqlCode::kTableNotFound);
    DiscardPendingError();
    LeaveEngineLock();
  });
  suspended.get_future().wait();
  std::thread intruder([&] {
    EnterEngineLock(other);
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
  int counter = 0;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      SQLCA sqlca;
      InitSqlca(sqlca);
      for (int i = 0; i < kRounds; ++i) {
        EngineLockGuard outer(sqlca);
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
  LeaveEngineLock();
  SetErrorCallback(
      sqlca, [](SQLCA*, void*, void*) { return 0; }, nullptr, nullptr, 0);
  EnterEngineLock(sqlca);
  EngineReleaseUser();
  EXPECT_EQ(EngineUserCount(), before);
  if (before == 0) {
    // With the callback gone, a status reaches nobody.
    EngineLockGuard guard(sqlca);
    EXPECT_EQ(SetError(SqlCode::kTableNotFound), 0);
    DiscardPendingError();
  }
}

}  // namespace
}  // namespace zm
