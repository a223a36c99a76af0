// The reconnect back-off and the low-storage watch of the connection conditions, with the free
// space and the clock replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/time/clock.h"
#include "tests/support/temp_home.h"
#include "vexa/client/queue/connection_conditions.h"
#include "vexa/client/queue/queue_errors.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

using namespace std::chrono_literals;
using Conditions = CvoConnectionConditions;

std::atomic<uint64_t> free_bytes{0};
std::atomic<bool> query_fails{false};

bool FakeFreeSpace(const std::u16string&, uint64_t* out, int32_t* error) {
  if (query_fails.load()) {
    *error = 5;
    return false;
  }
  *out = free_bytes.load();
  return true;
}

class ConditionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFreeSpaceQuery(&FakeFreeSpace);
    ClearLowStorageFlag();
    free_bytes = Conditions::kLowStorageThreshold;
    query_fails = false;
    ClearLastError();
  }
  void TearDown() override {
    SetFreeSpaceQuery(nullptr);
    ClearLowStorageFlag();
  }
  static void Record(int32_t code, void* context) {
    auto* self = static_cast<ConditionsTest*>(context);
    std::lock_guard guard(self->lock_);
    self->codes_.push_back(code);
  }
  std::vector<int32_t> Codes() {
    std::lock_guard guard(lock_);
    return codes_;
  }

  qv_test::TempHome home_;
  std::mutex lock_;
  std::vector<int32_t> codes_;
};

TEST_F(ConditionsTest, FailedAttemptsWaitNothingTwiceThenTenSeconds) {
  Conditions conditions(&Record, this);
  const int32_t expected[] = {0, 0, 10, 10, 10};
  for (const int32_t delay : expected) {
    conditions.NextReconnectDelay();
    EXPECT_EQ(conditions.GetRetryConnectionDelay(), delay);
  }
  conditions.Reset();
  EXPECT_EQ(conditions.GetRetryConnectionDelay(), 0);
  conditions.NextReconnectDelay();
  EXPECT_EQ(conditions.GetRetryConnectionDelay(), 0);
  EXPECT_TRUE(conditions.CanConnect());
  EXPECT_EQ(LastErrorCode(), 0);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(ConditionsTest, LowStorageStopsConnectingUntilTheCheckerSeesRecoveryThread) {
  platform::ManualClock clock(std::chrono::system_clock::now());
  platform::ScopedClock use(clock);
  Conditions conditions(&Record, this);
  EXPECT_FALSE(conditions.IsLowStorage());
  free_bytes = Conditions::kLowStorageThreshold - 1;
  EXPECT_TRUE(conditions.IsLowStorage());
  EXPECT_TRUE(conditions.IsLowStorage());
  EXPECT_EQ(Codes(), std::vector<int32_t>{CC_CANNOT_CONNECT});
  EXPECT_TRUE(conditions.checker_running());
  EXPECT_EQ(conditions.GetRetryConnectionDelay(), 3600);
  EXPECT_EQ(LastErrorCode(), kErrLowStorage);
  EXPECT_FALSE(conditions.CanConnect());
  // Between the threshold and the recovery mark nothing changes.
  free_bytes = Conditions::kLowStorageThreshold + 100;
  clock.Advance(31s);
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(conditions.checker_running());
  EXPECT_TRUE(IsLowStorageFlagSet());
  free_bytes = Conditions::kLowStorageRecovery;
  for (int i = 0; i < 200 && conditions.checker_running(); ++i) {
    clock.Advance(31s);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(conditions.checker_running());
  EXPECT_EQ(Codes(), (std::vector<int32_t>{CC_CANNOT_CONNECT, CC_READY_TO_CONNECT}));
  EXPECT_TRUE(conditions.CanConnect());
  // Low again: a new checker; the destructor ends it.
  free_bytes = 0;
  EXPECT_TRUE(conditions.IsLowStorage());
  EXPECT_TRUE(conditions.checker_running());
}

TEST_F(ConditionsTest, AFailingFreeSpaceQueryCountsAsEnoughStorage) {
  Conditions conditions(&Record, this);
  query_fails = true;
  EXPECT_FALSE(conditions.IsLowStorage());
  EXPECT_TRUE(conditions.CanConnect());
  EXPECT_FALSE(conditions.checker_running());
  // A free space beyond 32 bits is still enough.
  query_fails = false;
  free_bytes = uint64_t{1} << 40;
  EXPECT_FALSE(conditions.IsLowStorage());
  EXPECT_TRUE(Codes().empty());
}

}  // namespace
}  // namespace vo
