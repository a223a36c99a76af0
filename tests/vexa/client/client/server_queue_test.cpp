// The server's calls on objects of the device, through the server queue and the loopback
// server's polls: results stored and sent with the next poll, repeats answered from the store,
// running requests marked, unknown objects answered with an error, malformed answers.
#include <atomic>

#include "platform/time/clock.h"
#include "tests/vexa/client/client/client_fixture.h"
#include "vexa/client/queue/server_connected_event.h"

namespace vexa_client_test {
namespace {

using qv_peers::CallAnswerWriter;
using qv_peers::PollResult;
using qv_peers::ServerQueuePeer;
using qv_peers::ServerRequest;

// "Add" sums the arguments "A" and "B" into "Sum"; "Hold" waits until it is released.
class CalcObject : public vo::CvexaObject {
 public:
  CalcObject() : CvexaObject(u"Calc") {}

  void Invoke(const char16_t* method, vo::CvoParams* params) override {
    ++invocations_;
    if (std::u16string(method) == u"Hold") {
      std::unique_lock guard(lock_);
      released_changed_.wait(guard, [this] { return released_; });
    }
    vo::CvoParam* a = params->Find(u"A", false);
    vo::CvoParam* b = params->Find(u"B", false);
    vo::CvoParam* sum = params->AddParam();
    sum->set_name(u"Sum");
    sum->set_kind(vo::kKindInput);
    sum->SetInt((a != nullptr ? a->GetInt() : 0) + (b != nullptr ? b->GetInt() : 0));
  }
  void Release() {
    std::lock_guard guard(lock_);
    released_ = true;
    released_changed_.notify_all();
  }
  int invocations() const { return invocations_.load(); }

 private:
  std::atomic<int> invocations_{0};
  std::mutex lock_;
  std::condition_variable released_changed_;
  bool released_ = false;
};

ServerRequest Add(int32_t id, int32_t a, int32_t b, const char* object = "Calc") {
  return {id, object, "Add", [a, b](CallAnswerWriter& w) { w.Int("A", a).Int("B", b); }};
}

std::optional<int64_t> NumberOf(const PollResult& result, const std::string& name) {
  const qv_peers::CallParam* p = result.Find(name);
  return p != nullptr ? p->Number() : std::nullopt;
}

class ServerQueueTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    peer_.SetHold(20ms);
  }
  static constexpr auto kLimit = 20s;
  CalcObject calc_;
};

TEST_F(ServerQueueTest, ResultsGoBackWithTheNextPollAndRepeatsRunOnceThread) {
  RecordingClient client(server_.Port());
  client.RegisterObject(&calc_);
  // The server sends the same id twice in a row: answered from the store the second time.
  peer_.Push(Add(7, 2, 3));
  peer_.Push(Add(7, 2, 3));
  client.Start();
  ASSERT_TRUE(peer_.WaitForResults(7, 2, kLimit));
  // The first poll carries nothing.
  const auto polls = peer_.Polls();
  EXPECT_EQ(polls.front().announced_count, 0);
  EXPECT_TRUE(polls.front().results.empty());
  const PollResult first = peer_.ResultsFor(7).front();
  EXPECT_EQ(NumberOf(first, "Sum"), 5);
  EXPECT_EQ(NumberOf(first, "A"), 2);
  EXPECT_EQ(first.params.back().kind, 5);  // the request id ends the result
  EXPECT_EQ(client.CountStatus(vo::kStatusConnected), 1u);
  EXPECT_EQ(NumberOf(peer_.ResultsFor(7)[1], "Sum"), 5);
  EXPECT_EQ(calc_.invocations(), 1);

  // An object the device does not have, and two requests in one answer.
  peer_.PushBatch({Add(8, 0, 0, "Nobody"), Add(9, 1, 1), Add(10, 2, 2)});
  ASSERT_TRUE(peer_.WaitForResults(10, 1, kLimit));
  ASSERT_TRUE(peer_.WaitForResults(8, 1, kLimit));
  EXPECT_EQ(NumberOf(peer_.ResultsFor(8)[0], "EC"), 5616);
  EXPECT_EQ(NumberOf(peer_.ResultsFor(9)[0], "Sum"), 2);
  EXPECT_EQ(NumberOf(peer_.ResultsFor(10)[0], "Sum"), 4);
  // The batch's three results travelled in one poll.
  bool together = false;
  for (const auto& poll : peer_.Polls()) together = together || poll.results.size() == 3;
  EXPECT_TRUE(together);
  // A new id without a stored result cleared the results the server had seen.
  EXPECT_FALSE(client.request_store().IsVEXAResponseInDB(7));
  EXPECT_EQ(calc_.invocations(), 3);
  client.Stop();
  EXPECT_EQ(vo::LastErrorCode(), 0);
}

TEST_F(ServerQueueTest, ARunningRequestIsAnsweredWithTheMarkerThread) {
  platform::ManualClock clock(std::chrono::system_clock::now());
  platform::ScopedClock use(clock);
  RecordingClient client(server_.Port());
  client.RegisterObject(&calc_);
  client.server_queue()->SetWorkerThreadCount(1);
  peer_.Push({20, "Calc", "Hold", nullptr});
  client.Start();
  ASSERT_TRUE(Eventually([&] { return calc_.invocations() == 1; }));
  // With the worker busy and nothing finished, the next poll waits for 5 seconds to pass.
  const size_t polls = peer_.Polls().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(peer_.Polls().size(), polls);
  clock.Advance(6s);
  ASSERT_TRUE(peer_.WaitForResults(20, 1, kLimit));
  const PollResult marker = peer_.ResultsFor(20).front();
  EXPECT_EQ(NumberOf(marker, "VEXA^PROC"), 87876);
  EXPECT_EQ(marker.params.size(), 2u);
  calc_.Release();
  // The server asks again; now the stored result answers.
  peer_.Push({20, "Calc", "Hold", nullptr});
  ASSERT_TRUE(Eventually([&] {
    for (const PollResult& r : peer_.ResultsFor(20)) {
      if (r.Find("Sum") != nullptr) return true;
    }
    return false;
  }));
  EXPECT_EQ(calc_.invocations(), 1);
  client.Stop();
}

// An answer without an object, a method or a request id ends the session like a lost
// connection: status 2 with the code, then a new connect.
TEST_F(ServerQueueTest, AMalformedAnswerEndsTheSessionThread) {
  struct Case {
    const char* name;
    std::string answer;
    int32_t code;
  };
  const Case cases[] = {
      {"no object", CallAnswerWriter().Text("", "Add", 4).Int("", 30, 5).Finish(134), 5651},
      {"no method", CallAnswerWriter().Text("", "Calc", 3).Int("", 31, 5).Finish(134), 5652},
      {"no id", CallAnswerWriter().Text("", "Calc", 3).Text("", "Add", 4).Finish(134), 5653},
  };
  RecordingClient client(server_.Port());
  client.RegisterObject(&calc_);
  client.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t connects = client.CountStatus(vo::kStatusConnected);
    peer_.PushRaw(c.answer);
    ASSERT_TRUE(Eventually([&] {
      for (const StatusEvent& e : client.Events()) {
        if (e.status == vo::kStatusNotConnected && e.code == c.code) return true;
      }
      return false;
    }));
    ASSERT_TRUE(Eventually([&] { return client.CountStatus(vo::kStatusConnected) > connects; }));
  }
  EXPECT_EQ(calc_.invocations(), 0);
  client.Stop();
  // A poll that announces nothing carries nothing, also right after a failed one.
  for (const qv_peers::PollRecord& poll : peer_.Polls()) {
    if (poll.announced_count == 0) {
      EXPECT_TRUE(poll.results.empty());
    }
  }
}

// The network's own news: a dropped connection while connected ends the poll at once and
// reconnects; while not connected it changes nothing. Workers are set only while stopped.
TEST_F(ServerQueueTest, ADroppedConnectionEndsThePollAndReconnectsThread) {
  RecordingClient client(server_.Port());
  peer_.SetHold(30s);
  client.Start();
  client.server_queue()->SetWorkerThreadCount(2);
  EXPECT_EQ(vo::LastErrorCode(), 5645);
  ASSERT_TRUE(Eventually([&] { return client.status() == vo::kStatusConnected; }));
  ASSERT_TRUE(peer_.WaitForPolls(1, kLimit));
  vo::CvexaProcessServerQueue::ConnectionConditionChange(vo::CC_CONNECTION_MGR_DROPPED_CONN,
                                                         client.server_queue());
  ASSERT_TRUE(Eventually([&] { return client.CountStatus(vo::kStatusConnected) == 2; }));
  EXPECT_GE(client.CountStatus(vo::kStatusNotConnected), 1u);
  client.Stop();
  peer_.SetHold(20ms);
  for (int i = 0; i < 4; ++i) {
    peer_.Push({ServerQueuePeer::kIdleRequestId, "VOInternal_Obj", "Ping", nullptr});
  }
}

// A poll that the server holds past its time-out is a lost session that is no error of the
// application's: status 2 with the time-out's own text, then a new connect.
TEST_F(ServerQueueTest, APollThatTimesOutReconnectsThread) {
  constexpr uint16_t kShortPollSeconds = 3;
  RecordingClient client(server_.Port());
  client.server_queue()->request_options().timeout_seconds = kShortPollSeconds;
  peer_.SetHold(30s);
  client.Start();
  ASSERT_TRUE(Eventually([&] {
    for (const StatusEvent& e : client.Events()) {
      if (e.status == vo::kStatusNotConnected && e.code == 571) return true;
    }
    return false;
  }));
  std::u16string text;
  for (const StatusEvent& e : client.Events()) {
    if (e.code == 571) text = e.text;
  }
  EXPECT_NE(text.find(u"Socket timed out. This is usually normal and the client will reconnect."),
            std::u16string::npos);
  ASSERT_TRUE(Eventually([&] { return client.CountStatus(vo::kStatusConnected) >= 2; }));
  client.Stop();
  // Let the held polls go.
  peer_.SetHold(20ms);
  for (int i = 0; i < 4; ++i)
    peer_.Push({ServerQueuePeer::kIdleRequestId, "VOInternal_Obj", "Ping", nullptr});
}

}  // namespace
}  // namespace vexa_client_test
