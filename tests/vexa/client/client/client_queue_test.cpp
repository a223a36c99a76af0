// Queued calls through the client object and the loopback messaging server: delivery with the
// request id, survival across a restart of the client, transient failures, retries on the clock.
#include <atomic>
#include <set>

#include "platform/time/clock.h"
#include "tests/vexa/client/client/client_fixture.h"
#include "vexa/client/call/object.h"

namespace vexa_client_test {
namespace {

using qv_peers::CallAnswerWriter;
using qv_peers::ObjectCall;

constexpr int32_t kCount = 5;
// Results that the request did not name come back as kind 2.
constexpr uint8_t kKindAdded = 2;

class ClientQueueTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    connection_ = std::make_unique<vo::CvoConnection>(u"127.0.0.1", server_.Port(), u"c", nullptr,
                                                      u"u", u"p");
  }
  void TearDown() override {
    connection_.reset();
    ClientTest::TearDown();
  }

  // Queues "Store" on "Srv" with Count = n through an object call of type 135.
  int32_t Queue(int32_t n, const char16_t* method = u"Store") {
    vo::CvoObject object(connection_.get());
    object.AddParam(u"Count", vo::kCodeInt, true, &n);
    vo::CvoRequestOptions options;
    options.call_type = vo::kCallQueuedAsync;
    options.response_object_name = u"resp";
    vo::ClearLastError();
    object.Execute(&options, u"Srv", method);
    if (vo::LastErrorCode() != 0) return 0;
    EXPECT_EQ(object.params()->GetCount(), 0);
    return options.request_id;
  }

  std::unique_ptr<vo::CvoConnection> connection_;
  RecordingResponse response_{u"resp"};
};

TEST_F(ClientQueueTest, ACallQueuedBeforeARestartArrivesOnceWithItsIdThread) {
  calls_.SetMethodScript("Store", [](const ObjectCall& call) {
    const qv_peers::CallParam* count = call.Find("Count");
    return CallAnswerWriter()
        .Int("Total", static_cast<int32_t>(count ? count->Number().value_or(0) * 10 : -1),
             kKindAdded)
        .Finish(101);
  });
  {
    // Queued while the client has not started: stored, then the client goes.
    RecordingClient first(server_.Port());
    EXPECT_EQ(Queue(kCount), 1);
    EXPECT_EQ(Queue(kCount + 1), 2);
  }
  EXPECT_EQ(Queue(kCount), 0);
  EXPECT_EQ(vo::LastErrorCode(), 5637);  // no client: nothing is queued

  RecordingClient client(server_.Port());
  client.RegisterResponseObject(&response_);
  client.Start();
  ASSERT_TRUE(Eventually([&] { return response_.Got().size() == 2; }));
  const auto got = response_.Got();
  EXPECT_EQ(got[0].request_id, 1);
  EXPECT_EQ(got[0].error_code, 0);
  EXPECT_EQ(got[0].method, u"Store");
  EXPECT_EQ(got[0].total, 50);
  EXPECT_EQ(got[1].request_id, 2);
  EXPECT_EQ(got[1].total, 60);
  ASSERT_TRUE(Eventually([&] {
    vo::VexaRequestRecord next;
    return client.request_store().ReadNextVEXARequest(&next) == vo::kStoreNoRow;
  }));
  const std::vector<ObjectCall> sent = CallsOf("Store");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].address, "Srv");
  EXPECT_EQ(sent[0].call_type, 101);
  EXPECT_EQ(RequestIdOf(sent[0].params), 1);
  EXPECT_EQ(RequestIdOf(sent[1].params), 2);
  EXPECT_EQ(sent[0].Find("MIF^MRC"), nullptr);
  // The queue's connection names itself.
  bool named = false;
  for (const qv_peers::RecordedExchange& e : server_.Exchanges()) {
    const auto id = e.packet.query.find("connid");
    named = named || (id != e.packet.query.end() && id->second == "D2S");
  }
  EXPECT_TRUE(named);

  // A call queued while the client runs goes out at once.
  EXPECT_EQ(Queue(kCount + 2), 3);
  ASSERT_TRUE(Eventually([&] { return response_.Got().size() == 3; }));
  EXPECT_EQ(response_.Got()[2].total, 70);
}

// A transport failure sends the call again unchanged and unseen; an error that the response
// object answers with a delay sends it again after that delay, counted in "MIF^MRC".
TEST_F(ClientQueueTest, RetriesWaitOnTheClockAndCarryTheirCountThread) {
  platform::ManualClock clock(std::chrono::system_clock::now());
  platform::ScopedClock use(clock);
  std::atomic<int> answers{0};
  calls_.SetMethodScript("Flaky", [&](const ObjectCall&) {
    switch (answers++) {
      case 0:  // announces a parameter that never comes
        return CallAnswerWriter().Finish(101, "", 1);
      case 1:
      case 2:
        return CallAnswerWriter().Int("EC", 1234).Text("DET", "busy").Finish(108);
      default:
        return CallAnswerWriter().Int("Total", 1, kKindAdded).Finish(101);
    }
  });
  response_.SetRetries({5, 10});
  RecordingClient client(server_.Port());
  client.RegisterResponseObject(&response_);
  ASSERT_EQ(Queue(kCount, u"Flaky"), 1);
  client.Start();

  ASSERT_TRUE(Eventually([&] { return response_.Got().size() == 1; }));
  EXPECT_EQ(CallsOf("Flaky").size(), 2u);
  // The next attempt waits until the clock has moved on by the delay.
  const auto advance_until = [&](size_t calls) {
    int seconds = 0;
    while (CallsOf("Flaky").size() < calls && seconds < 60) {
      std::this_thread::sleep_for(50ms);
      if (CallsOf("Flaky").size() >= calls) break;
      clock.Advance(1s);
      ++seconds;
    }
    return seconds;
  };
  EXPECT_GE(advance_until(3), 5);
  ASSERT_TRUE(Eventually([&] { return response_.Got().size() == 2; }));
  EXPECT_GE(advance_until(4), 10);
  ASSERT_TRUE(Eventually([&] { return response_.Got().size() == 3; }));

  const std::vector<ObjectCall> sent = CallsOf("Flaky");
  ASSERT_EQ(sent.size(), 4u);
  const auto retry_count = [](const ObjectCall& call) -> int64_t {
    const qv_peers::CallParam* p = call.Find("MIF^MRC");
    return p != nullptr ? p->Number().value_or(-1) : 0;
  };
  EXPECT_EQ(retry_count(sent[0]), 0);
  EXPECT_EQ(retry_count(sent[1]), 0);  // the transport failure is not counted
  EXPECT_EQ(retry_count(sent[2]), 1);
  EXPECT_EQ(retry_count(sent[3]), 2);
  for (const ObjectCall& call : sent) EXPECT_EQ(RequestIdOf(call.params), 1);
  const auto got = response_.Got();
  EXPECT_EQ(got[0].error_code, 1234);
  EXPECT_EQ(got[1].error_code, 1234);
  EXPECT_EQ(got[2].error_code, 0);
  EXPECT_EQ(got[2].total, 1);
  client.Stop();
}

// A call that fails for good is delivered with its error and removed, as are one whose response
// object is not registered and one whose stored bytes cannot be read; the calls behind them go on.
TEST_F(ClientQueueTest, FailedAndUnclaimedCallsLeaveTheQueueThread) {
  calls_.SetMethodScript(
      "Refused", [](const ObjectCall&) { return CallAnswerWriter().Int("EC", 4321).Finish(108); });
  RecordingClient client(server_.Port());
  client.RegisterResponseObject(&response_);
  ASSERT_EQ(Queue(1, u"Refused"), 1);
  {
    vo::CvoObject object(connection_.get());
    vo::CvoRequestOptions options;
    options.call_type = vo::kCallQueuedAsync;
    options.response_object_name = u"nobody";
    object.Execute(&options, u"Srv", u"Store");
    EXPECT_EQ(options.request_id, 2);
  }
  // Stored bytes that are no parameter list: delivered as a failed call, never sent.
  vo::VexaRequestRecord broken;
  broken.object_name = u"Srv";
  broken.method_name = u"Broken";
  broken.param_count = 2;
  broken.response_name = u"resp";
  broken.data = {0xEE, 0x01, 0x02};
  int32_t broken_id = 0;
  ASSERT_EQ(client.request_store().InsertVEXARequest(broken, &broken_id), vo::kStoreOk);
  EXPECT_EQ(broken_id, 3);
  ASSERT_EQ(Queue(4), 4);
  client.Start();
  ASSERT_TRUE(Eventually([&] { return response_.Got().size() == 3; }));
  const auto got = response_.Got();
  EXPECT_EQ(got[0].error_code, 4321);
  EXPECT_EQ(got[1].request_id, 3);
  EXPECT_NE(got[1].error_code, 0);
  EXPECT_EQ(got[2].request_id, 4);
  EXPECT_EQ(got[2].error_code, 0);
  ASSERT_TRUE(Eventually([&] {
    vo::VexaRequestRecord next;
    return client.request_store().ReadNextVEXARequest(&next) == vo::kStoreNoRow;
  }));
  EXPECT_EQ(CallsOf("Store").size(), 2u);
  EXPECT_TRUE(CallsOf("Broken").empty());
}

// The application queues from its own thread while the client is started and stopped again and
// again, as suspend and resume do; every accepted call arrives once it runs for good.
TEST_F(ClientQueueTest, QueuingWhileTheClientStartsAndStopsLosesNothingThread) {
  constexpr int kCycles = 6;
  constexpr int kCalls = 60;
  calls_.SetMethodScript("Store", [](const ObjectCall&) {
    return CallAnswerWriter().Int("Total", 1, kKindAdded).Finish(101);
  });
  RecordingClient client(server_.Port());
  client.RegisterResponseObject(&response_);
  std::atomic<int> accepted{0};
  std::thread application([&] {
    for (int i = 0; i < kCalls; ++i) {
      if (Queue(i) > 0) ++accepted;
      std::this_thread::sleep_for(2ms);
    }
  });
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    client.Start();
    std::this_thread::sleep_for(20ms);
    client.Stop();
  }
  application.join();
  client.Start();
  ASSERT_TRUE(Eventually([&] { return response_.Got().size() >= size_t(accepted.load()); }));
  EXPECT_EQ(accepted.load(), kCalls);
  std::set<int32_t> ids;
  for (const auto& got : response_.Got()) ids.insert(got.request_id);
  EXPECT_EQ(ids.size(), size_t(kCalls));
  client.Stop();
}

}  // namespace
}  // namespace vexa_client_test
