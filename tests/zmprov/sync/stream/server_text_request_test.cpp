/*
 * Runs RequestServerText against a scripted sync server on the local machine and checks both the
 * answer and the records the server received. Ask turns a stream word and the server's port into
 * the connection text; AnswerWith supplies the replies once the request is complete. The tests
 * hold the engine lock, as the request expects to give it up while it waits and to have it back on
 * return.
 */
#include "zmprov/sync/stream/server_text_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/sync/sync_server.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::sync {
namespace {

using qv_peers::SyncRecord;

std::string Text16(std::string_view text) {
  std::string out;
  // Two length bytes, low byte first: "ask" becomes 3, 0 and the three letters.
  out.push_back(static_cast<char>(text.size() & 0xff));
  out.push_back(static_cast<char>(text.size() >> 8));
  return out + std::string(text);
}

// Answers the end of the request (record 24) with the records given.
qv_peers::SyncServer::Script AnswerWith(const std::vector<SyncRecord>& answers) {
  // The answers are captured by copy, since the script is called after the argument may be gone.
  return [answers](const SyncRecord& record) {
    return record.type == 24 ? answers : std::vector<SyncRecord>{};
  };
}

SyncRecord TextAnswer(std::string_view first, std::string_view second) {
  return {10002, 18, "\xc9" + Text16(first) + Text16(second)};
}

class ServerTextRequestThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
    context_.RegisterBuiltIns(true);
  }
  void TearDown() override { LeaveEngineLock(); }

  bool Ask(const qv_peers::SyncServer& server, const char* word, size_t capacity,
           std::string& answer) {
    const std::string text = std::string("stream=") + word +
                             "(host=127.0.0.1;url_suffix=t;port=" + std::to_string(server.Port()) +
                             ")";
    return RequestServerText(context_, text, "ask", "remote", capacity, answer, hooks_);
  }

  SQLCA sqlca_;
  StreamContext context_;
  ServerTextHooks hooks_;
};

TEST_F(ServerTextRequestThreadTest, AnswerIsBracketedFirstTextThenSecond) {
  // The one-byte record of type 36 ahead of the answer is passed over. The null that ends the
  // first text is dropped before the brackets are added.
  qv_peers::SyncServer server(
      AnswerWith({{10002, 36, std::string(1, '\x01')}, TextAnswer(std::string("x\0", 2), "hi")}));
  std::string answer;
  ASSERT_TRUE(Ask(server, "tcpip", 256, answer)) << static_cast<int>(PendingErrorCode());
  EXPECT_EQ(answer, "[x]hi");
  const auto received = server.Received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].type, 59);
  EXPECT_EQ(received[0].payload.substr(0, 14),
            std::string("\x01\0\0\0\0\0\0\0\x04\x10\0\0\x10\x09", 14));
  EXPECT_EQ(received[1].type, 47);
  EXPECT_EQ(received[1].payload,
            "\xc8" + std::string("\x08US-ASCII") + Text16("ask") + Text16("remote"));
  EXPECT_EQ(received[2].type, 24);
}

TEST_F(ServerTextRequestThreadTest, HttpCarriesTheRequestWithoutResumption) {
  qv_peers::SyncServerOptions options;
  options.http = true;
  // A first text of just a null counts as empty, so the answer has no brackets.
  qv_peers::SyncServer server(AnswerWith({TextAnswer(std::string("\0", 1), "only")}), options);
  std::string answer;
  ASSERT_TRUE(Ask(server, "http", 256, answer));
  EXPECT_EQ(answer, "only");
}

TEST_F(ServerTextRequestThreadTest, TooLongAnswerIsFalseWithoutError) {
  qv_peers::SyncServer server(AnswerWith({TextAnswer("", std::string(300, 'a'))}));
  std::string answer;
  // 300 characters do not fit a capacity of 256. Callers must not take false to mean that an error
  // is pending.
  EXPECT_FALSE(Ask(server, "tcpip", 256, answer));
  EXPECT_FALSE(ErrorPending());
}

TEST_F(ServerTextRequestThreadTest, UnexpectedRecordAndClosedPortRaiseStreamFailures) {
  {
    qv_peers::SyncServer server(AnswerWith({{10002, 99, ""}}));
    std::string answer;
    EXPECT_FALSE(Ask(server, "tcpip", 256, answer));
    EXPECT_EQ(PendingErrorCode(), SqlCode::kCommunicationsError);
    DiscardPendingError();
  }
  std::string answer;
  // This failure comes from the stream word, which names no known stream, so no server is needed.
  EXPECT_FALSE(RequestServerText(context_, "stream=ftp", "ask", "remote", 256, answer, hooks_));
  EXPECT_EQ(PendingErrorCode(), SqlCode::kCommunicationsError);
  DiscardPendingError();
}

TEST_F(ServerTextRequestThreadTest, OtherThreadsEnterTheEngineWhileTheServerIsSilent) {
  qv_peers::SyncServerOptions options;
  options.fault = {qv_peers::SyncFault::Kind::kStallSend, 3, std::chrono::seconds(1)};
  qv_peers::SyncServer server(AnswerWith({TextAnswer("", "late")}), options);
  std::atomic<bool> request_done{false};
  std::atomic<bool> entered_during{false};
  // The test already holds the lock, so this thread waits in EnterEngineLock until the request
  // lets go of it. It brings its own SQLCA.
  std::thread other([&] {
    SQLCA sqlca;
    InitSqlca(sqlca);
    EnterEngineLock(sqlca);
    entered_during = !request_done.load();
    LeaveEngineLock();
  });
  std::string answer;
  const bool ok = Ask(server, "tcpip", 256, answer);
  // Must be set before the lock is released; otherwise a thread that got in only now could read
  // false and pass as having entered during the request.
  request_done = true;
  // The lock is ours again: the other thread has come and gone, or waits for the test's end.
  LeaveEngineLock();
  // Joining before taking the lock again avoids a deadlock with a thread still waiting for it. The
  // lock is then retaken because TearDown leaves it.
  other.join();
  EnterEngineLock(sqlca_);
  EXPECT_TRUE(ok);
  EXPECT_EQ(answer, "late");
  EXPECT_TRUE(entered_during.load());
}

}  // namespace
}  // namespace zm::sync
