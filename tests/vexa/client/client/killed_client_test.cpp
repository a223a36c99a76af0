// Client processes are killed at random moments while they queue and send calls, over a server
// that cuts connections at random. Every call whose queuing returned reaches the server, in
// order, and a call that goes out again carries the same request id.
//
// The server runs in a process of its own and the test process starts no thread, so that each
// client can be forked safely.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "tests/vexa/client/client/client_fixture.h"
#include "vexa/client/call/object.h"

namespace vexa_client_test {
namespace {

constexpr int kRounds = 5;
constexpr int kCallsPerRound = 40;
constexpr int kCountsPerRound = 1000;
constexpr int kRequestsWithCuts = 150;
constexpr int kCutOneIn = 8;
constexpr int kRunMillisecondsMin = 150;
constexpr int kRunMillisecondsSpread = 500;
constexpr uint8_t kKindAdded = 2;

// The server process: answers "Store" and notes every call it receives, as
// "<request id> <Count>" lines, in the file.
[[noreturn]] void RunServer(int port_pipe, const std::string& record_path) {
  qv_peers::MessagingServer server;
  qv_peers::ObjectCallServer calls(server);
  qv_peers::ServerQueuePeer peer(calls);
  peer.SetHold(std::chrono::milliseconds(20));
  std::mutex lock;
  std::ofstream record(record_path, std::ios::app);
  calls.SetMethodScript("Store", [&](const qv_peers::ObjectCall& call) {
    const qv_peers::CallParam* count = call.Find("Count");
    {
      std::lock_guard guard(lock);
      record << RequestIdOf(call.params).value_or(-1) << ' '
             << (count != nullptr ? count->Number().value_or(-1) : -1) << std::endl;
    }
    return qv_peers::CallAnswerWriter().Int("Total", 1, kKindAdded).Finish(101);
  });
  std::mt19937 random(7);
  for (int i = 0; i < kRequestsWithCuts; ++i) {
    qv_peers::ScriptedAnswer answer;
    if (random() % kCutOneIn == 0) answer.cut_after = random() % 200;
    server.Script(answer);
  }
  const uint16_t port = server.Port();
  if (::write(port_pipe, &port, sizeof(port)) != sizeof(port)) ::_exit(1);
  for (;;) ::pause();
}

class QueueingClient : public vo::CvexaClient {
 public:
  explicit QueueingClient(uint16_t port)
      : CvexaClient(u"127.0.0.1", port, u"c", u"u", u"S2D", u"D2S", u"act") {}
  ~QueueingClient() override { Stop(); }
};

class IgnoringResponse : public vo::CvexaAsyncResponse {
 public:
  IgnoringResponse() : CvexaAsyncResponse(u"resp") {}
  void OnResponse(int32_t, const vo::ThreadErrorState*, const char16_t*, vo::CvoParams*) override {}
};

// A client process: queues calls with Count = first, first + 1, ... and notes "<Count> <id>"
// for each whose queuing returned, then goes on sending until it is killed; with `finish` it
// ends once its store is empty.
[[noreturn]] void RunClient(uint16_t port, int first, bool finish, int note_pipe) {
  vo::VOInitialize();
  vo::MemoryConnectionSettings settings;
  settings.SetApplicationId(u"App");
  settings.SetDeviceId(u"dev");
  vo::SetConnectionSettings(&settings);
  QueueingClient client(port);
  IgnoringResponse response;
  client.RegisterResponseObject(&response);
  client.Start();
  vo::CvoConnection connection(u"127.0.0.1", port, u"c", nullptr, u"u", u"p");
  std::mt19937 random(static_cast<uint32_t>(first));
  for (int i = 0; i < kCallsPerRound; ++i) {
    int32_t count = first + i;
    vo::CvoObject object(&connection);
    object.AddParam(u"Count", vo::kCodeInt, true, &count);
    vo::CvoRequestOptions options;
    options.call_type = vo::kCallQueuedAsync;
    options.response_object_name = u"resp";
    object.Execute(&options, u"Srv", u"Store");
    if (vo::LastErrorCode() == 0) {
      const int32_t note[2] = {count, options.request_id};
      if (::write(note_pipe, note, sizeof(note)) != sizeof(note)) ::_exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 15));
  }
  if (!finish) {
    for (;;) ::pause();  // sending goes on until the process is killed
  }
  {
    Eventually(
        [&] {
          vo::VexaRequestRecord next;
          return client.request_store().ReadNextVEXARequest(&next) == vo::kStoreNoRow;
        },
        std::chrono::seconds(90));
  }
  client.Stop();
  ::_exit(0);
}

TEST(KilledClientTest, KilledClientsLoseNoQueuedCallAndKeepTheOrder) {
  qv_test::TempHome home;
  const std::string record_path = home.File("received.txt").string();
  int port_pipe[2];
  ASSERT_EQ(::pipe(port_pipe), 0);
  const pid_t server = ::fork();
  ASSERT_GE(server, 0);
  if (server == 0) RunServer(port_pipe[1], record_path);
  uint16_t port = 0;
  ASSERT_EQ(::read(port_pipe[0], &port, sizeof(port)), static_cast<ssize_t>(sizeof(port)));

  std::mt19937 random(20261229);
  std::map<int32_t, int32_t> accepted;  // Count to request id
  for (int round = 0; round < kRounds; ++round) {
    const bool finish = round == kRounds - 1;
    int notes[2];
    ASSERT_EQ(::pipe(notes), 0);
    const pid_t client = ::fork();
    ASSERT_GE(client, 0);
    if (client == 0) RunClient(port, (round + 1) * kCountsPerRound, finish, notes[1]);
    ::close(notes[1]);
    int status = 0;
    if (finish) {
      ::waitpid(client, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      ::usleep(static_cast<useconds_t>(
          (kRunMillisecondsMin + static_cast<int>(random() % kRunMillisecondsSpread)) * 1000));
      ::kill(client, SIGKILL);
      ::waitpid(client, &status, 0);
    }
    int32_t note[2];
    while (::read(notes[0], note, sizeof(note)) == sizeof(note)) accepted[note[0]] = note[1];
    ::close(notes[0]);
  }
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);

  std::ifstream in(record_path);
  std::map<int32_t, int32_t> received;  // Count to the request id it arrived with
  std::vector<int32_t> first_arrivals;
  int64_t id = 0;
  int64_t count = 0;
  while (in >> id >> count) {
    const auto [it, fresh] =
        received.emplace(static_cast<int32_t>(count), static_cast<int32_t>(id));
    if (fresh) {
      first_arrivals.push_back(static_cast<int32_t>(id));
    } else {
      EXPECT_EQ(it->second, id) << "a repeat of Count " << count << " changed its request id";
    }
  }
  ASSERT_FALSE(accepted.empty());
  for (const auto& [accepted_count, accepted_id] : accepted) {
    const auto it = received.find(accepted_count);
    ASSERT_NE(it, received.end()) << "lost the call with Count " << accepted_count;
    EXPECT_EQ(it->second, accepted_id);
  }
  // Calls first arrived in the order they were queued.
  for (size_t i = 1; i < first_arrivals.size(); ++i) {
    EXPECT_LT(first_arrivals[i - 1], first_arrivals[i]);
  }
}

}  // namespace
}  // namespace vexa_client_test
