// The client object's life: one instance, start and stop with their errors and status events,
// a hook that hangs while the client stops, the reconnect back-off and low storage.
#include <atomic>

#include "platform/time/clock.h"
#include "tests/vexa/client/client/client_fixture.h"
#include "vexa/client/queue/connection_conditions.h"

namespace vexa_client_test {
namespace {

class ClientObjectTest : public ClientTest {};

TEST_F(ClientObjectTest, StartAndStopReportTheirErrorsAndStatusesThread) {
  RecordingClient client(server_.Port());
  EXPECT_EQ(vo::LastErrorCode(), 0);
  EXPECT_EQ(vo::CvexaClient::Current(), &client);
  {
    RecordingClient second(server_.Port());
    EXPECT_EQ(vo::LastErrorCode(), 5625);
    EXPECT_EQ(vo::CvexaClient::Current(), &client);
  }
  vo::ClearLastError();
  // Never started: the client queue's 5622 is cleared by the server queue's stop.
  client.Stop();
  EXPECT_EQ(vo::LastErrorCode(), 0);
  EXPECT_TRUE(client.IsStopped());
  EXPECT_TRUE(client.Events().empty());

  client.Start();
  EXPECT_EQ(vo::LastErrorCode(), 0);
  EXPECT_FALSE(client.IsStopped());
  client.Start();
  EXPECT_EQ(vo::LastErrorCode(), 5621);
  ASSERT_TRUE(Eventually([&] { return client.status() == vo::kStatusConnected; }));
  const size_t before = client.CountStatus(vo::kStatusNotConnected);
  vo::ClearLastError();
  client.Stop();
  EXPECT_TRUE(client.IsStopped());
  EXPECT_EQ(vo::LastErrorCode(), 0);
  // Each queue thread reports status 2 once as it ends.
  EXPECT_EQ(client.CountStatus(vo::kStatusNotConnected), before + 2);
  EXPECT_EQ(client.Events().back().code, 0);
  EXPECT_EQ(client.status(), vo::kStatusNotConnected);

  // And it starts again.
  client.Start();
  ASSERT_TRUE(Eventually([&] { return client.CountStatus(vo::kStatusConnected) == 2; }));
  client.Stop();
}

// A status hook that blocks while the client stops: the stop gives up after its limit and marks
// the queue stopped; the client starts again while the old thread still hangs, and that thread
// is waited for, not abandoned, before the client goes.
class HangingClient : public RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  // Released first: a test that stops early must fail, not wait for the hook for ever.
  ~HangingClient() override {
    Release();
    Stop();
  }

  void OnConnectionStatus(int32_t status, int32_t seconds, int32_t code,
                          const char16_t* text) override {
    RecordingClient::OnConnectionStatus(status, seconds, code, text);
    if (status == vo::kStatusNotConnected && hang_.exchange(false)) {
      std::unique_lock guard(lock_);
      released_changed_.wait(guard, [this] { return released_; });
    }
  }
  void HangOnce() { hang_ = true; }
  void Release() {
    std::lock_guard guard(lock_);
    released_ = true;
    released_changed_.notify_all();
  }

 private:
  std::atomic<bool> hang_{false};
  std::mutex lock_;
  std::condition_variable released_changed_;
  bool released_ = false;
};

TEST_F(ClientObjectTest, AStopThatHangsInTheStatusHookGivesUpAndStartsAgainThread) {
  vo::CvexaProcessQueue::SetStopWaitLimit(300ms);
  HangingClient client(server_.Port());
  client.Start();
  ASSERT_TRUE(Eventually([&] { return client.status() == vo::kStatusConnected; }));
  client.HangOnce();
  client.Stop();
  EXPECT_TRUE(client.IsStopped());
  std::ifstream log(platform::NativePath(vo::CvexaLog::Get()->path()));
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("WaitForStop timed out inside application OnConnectionStatus callback"),
            std::string::npos);
  vo::CvexaProcessQueue::SetStopWaitLimit(20s);
  client.Start();
  ASSERT_TRUE(Eventually([&] { return client.CountStatus(vo::kStatusConnected) == 2; }));
  client.Release();
  client.Stop();
  EXPECT_TRUE(client.IsStopped());
}

class BackoffTest : public ClientTest {
 protected:
  // A port where nothing answers.
  static uint16_t DeadPort() {
    qv_peers::MessagingServer gone;
    return gone.Port();
  }
};

TEST_F(BackoffTest, FailedConnectsBackOffOnTheClockUntilReset) {
  platform::ManualClock clock(std::chrono::system_clock::now());
  platform::ScopedClock use(clock);
  RecordingClient client(DeadPort());
  client.Start();
  // At once after the first two failures, then 10 seconds: status 5 announces the wait.
  ASSERT_TRUE(Eventually([&] { return client.CountStatus(vo::kStatusWaitingToReconnect) == 1; }));
  EXPECT_EQ(client.CountStatus(vo::kStatusNotConnected), 3u);
  const std::vector<StatusEvent> events = client.Events();
  EXPECT_NE(events[0].code, 0);
  EXPECT_FALSE(events[0].text.empty());
  EXPECT_EQ(events.back().seconds, 10);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(client.CountStatus(vo::kStatusNotConnected), 3u);
  // The clock moves on: the next attempt, and another wait.
  clock.Advance(10s);
  ASSERT_TRUE(Eventually([&] { return client.CountStatus(vo::kStatusWaitingToReconnect) == 2; }));
  EXPECT_EQ(client.CountStatus(vo::kStatusNotConnected), 4u);
  // A reset ends the wait at once and brings back immediate attempts.
  client.ResetBackoff();
  ASSERT_TRUE(Eventually([&] { return client.CountStatus(vo::kStatusWaitingToReconnect) == 3; }));
  EXPECT_EQ(client.CountStatus(vo::kStatusNotConnected), 7u);
  client.Stop();
}

std::atomic<uint64_t> fake_free_bytes{0};
bool FakeFreeSpace(const std::u16string&, uint64_t* free_bytes, int32_t*) {
  *free_bytes = fake_free_bytes;
  return true;
}

TEST_F(BackoffTest, LowStorageKeepsTheClientFromConnectingThread) {
  platform::ManualClock clock(std::chrono::system_clock::now());
  platform::ScopedClock use(clock);
  fake_free_bytes = vo::CvoConnectionConditions::kLowStorageThreshold - 1;
  vo::SetFreeSpaceQuery(&FakeFreeSpace);
  RecordingClient client(server_.Port());
  client.Start();
  ASSERT_TRUE(Eventually([&] { return client.CountStatus(vo::kStatusLowStorage) >= 1; }));
  for (const StatusEvent& e : client.Events()) {
    if (e.status == vo::kStatusLowStorage) {
      EXPECT_EQ(e.seconds, 3600);
    }
  }
  EXPECT_TRUE(client.IsLowStorage());
  EXPECT_EQ(client.CountStatus(vo::kStatusConnected), 0u);
  // Recovery is seen by the checker within its 30 seconds and ends the long wait.
  fake_free_bytes = vo::CvoConnectionConditions::kLowStorageRecovery;
  ASSERT_TRUE(Eventually([&] {
    clock.Advance(31s);
    std::this_thread::sleep_for(20ms);
    return client.CountStatus(vo::kStatusConnected) == 1;
  }));
  EXPECT_FALSE(vo::IsLowStorageFlagSet());
  client.Stop();
  vo::SetFreeSpaceQuery(nullptr);
}

}  // namespace
}  // namespace vexa_client_test
