// Connections kept between requests, against servers that close them: after every answer, just
// as the next request arrives, or at random. Every request must still get its own answer, and a
// server must never be handed a request twice.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quorvane/wayline.h"
#include "tests/peers/http/http_request.h"
#include "tests/peers/loopback/loopback_server.h"
#include "tests/support/string_body.h"
#include "tests/support/wayline_call.h"

namespace {

using qv_peers::PeerConnection;

enum class Closing : uint8_t {
  kNever,
  kAfterEveryAnswer,    // without saying so in the answer
  kWhenTheNextArrives,  // as an idle connection is closed just when a request comes
  kWithoutAnswering,    // the first request of a connection is read and never answered
  kAtRandom,            // after an answer, at once or a moment later, or not at all
};

constexpr int kHttpOk = 200;
constexpr int kLingerMaxMicroseconds = 2000;

// Answers each request with its own body and counts, per body, how often it was taken in.
class ClosingServer {
 public:
  explicit ClosingServer(Closing closing)
      : closing_(closing), server_([this](PeerConnection& c) { Serve(c); }) {}

  uint16_t Port() const { return server_.Port(); }
  int Connections() const { return server_.ConnectionsAccepted(); }
  std::map<std::string, int> Seen() {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
  }

 private:
  void Serve(PeerConnection& connection) {
    std::string pending;
    std::minstd_rand random;
    {
      std::lock_guard<std::mutex> guard(lock_);
      random.seed(static_cast<unsigned>(++served_));
    }
    for (int answered = 0;; ++answered) {
      if (closing_ == Closing::kWhenTheNextArrives && answered > 0) {
        // The request's first bytes are here: close without taking it in.
        connection.ReadSome(pending, 1);
        return;
      }
      qv_peers::ReceivedHttpRequest request;
      if (qv_peers::ReadHttpRequest(connection, pending, request) !=
          qv_peers::HttpReadResult::kOk) {
        return;
      }
      {
        std::lock_guard<std::mutex> guard(lock_);
        ++seen_[request.body];
      }
      if (closing_ == Closing::kWithoutAnswering) return;
      if (!connection.WriteAll(qv_peers::HttpAnswer(kHttpOk, "OK", "", request.body))) return;
      if (closing_ == Closing::kAfterEveryAnswer) return;
      if (closing_ == Closing::kAtRandom && random() % 2 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % kLingerMaxMicroseconds));
        return;
      }
    }
  }

  Closing closing_;
  std::mutex lock_;
  int served_ = 0;
  std::map<std::string, int> seen_;
  qv_peers::LoopbackServer server_;
};

// One request through a connect method of its own, as each object call makes one; the answer's
// body, or "failed".
std::string Post(uint16_t port, const std::string& body) {
  ConnectMethodOps* connection = nullptr;
  if (qv_test::OpenFirstConnectMethod(u"127.0.0.1", port, &connection) != 0) return "not opened";
  qv_test::StringBody stream{body};
  std::string answer = "failed";
  if (CMASendRequest(connection, u"wm", &qv_test::ReadStringBody, &stream) == 0 &&
      CMASelect(connection) == 1) {
    answer.clear();
    char buffer[4096];
    int32_t got = 0;
    while (CMAReadResponse(connection, buffer, sizeof buffer, &got) == 0 && got > 0) {
      answer.append(buffer, static_cast<size_t>(got));
    }
  }
  CMAClose(connection);
  return answer;
}

std::string Body(int number, size_t size = 0) {
  std::string text = "request " + std::to_string(number) + ";";
  if (text.size() < size) text.resize(size, 'x');
  return text;
}

TEST(KeptConnectionTest, EveryRequestIsAnsweredOnceWhateverTheServerCloses) {
  constexpr int kRequests = 6;
  struct Case {
    Closing closing;
    int connections;  // what the server accepts for the requests
  };
  const Case cases[] = {
      {Closing::kNever, 1},
      {Closing::kAfterEveryAnswer, kRequests},
      {Closing::kWhenTheNextArrives, kRequests},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.closing));
    ClosingServer server(c.closing);
    for (int i = 0; i < kRequests; ++i) ASSERT_EQ(Post(server.Port(), Body(i)), Body(i));
    const auto seen = server.Seen();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kRequests));
    for (const auto& [body, times] : seen) EXPECT_EQ(times, 1) << body;
    EXPECT_EQ(server.Connections(), c.connections);
  }
}

TEST(KeptConnectionTest, ALongBodyGoesOnANewConnection) {
  // Past what is held for a second try, the body could not go out again.
  constexpr size_t kLong = size_t{64} * 1024 + 1;
  ClosingServer server(Closing::kWhenTheNextArrives);
  ASSERT_EQ(Post(server.Port(), Body(1)), Body(1));
  ASSERT_EQ(Post(server.Port(), Body(2, kLong)), Body(2, kLong));
  EXPECT_EQ(server.Seen().size(), 2u);
  EXPECT_EQ(server.Connections(), 2);
}

TEST(KeptConnectionTest, ARequestOnANewConnectionIsNeverSentAgain) {
  ClosingServer server(Closing::kWithoutAnswering);
  EXPECT_EQ(Post(server.Port(), Body(1)), "failed");
  EXPECT_EQ(server.Seen().at(Body(1)), 1);
  EXPECT_EQ(server.Connections(), 1);
}

TEST(KeptConnectionThreadTest, ThreadsShareKeptConnectionsWithAServerThatClosesAtRandom) {
  constexpr int kThreads = 4;
  constexpr int kRequestsEach = 40;
  ClosingServer server(Closing::kAtRandom);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        const std::string body = Body(t * kRequestsEach + i);
        if (Post(server.Port(), body) != body) ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  const auto seen = server.Seen();
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRequestsEach));
  for (const auto& [body, times] : seen) EXPECT_EQ(times, 1) << body;
  EXPECT_LT(server.Connections(), kThreads * kRequestsEach);
}

}  // namespace
