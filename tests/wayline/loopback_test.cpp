// The transport against the loopback messaging server over real sockets: a clear session
// end to end, and one sweep that cuts the answer at every byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "quorvane/wayline.h"
#include "tests/peers/messaging/messaging_server.h"
#include "tests/support/wayline_call.h"

namespace {

using qv_peers::MessagingServer;
using qv_peers::ScriptedAnswer;

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qv_test::OpenFirstConnectMethod(u"127.0.0.1", server_.Port(), &connection_), 0);
    ASSERT_EQ(WLStartup(nullptr, 0, 0, &context_), 0);
    WLSetSetting(context_, WLSETTING_Connection, connection_);
    WLSetSetting(context_, WLSETTING_UrlPrefix, const_cast<char16_t*>(u"/"));
    WLSetSetting(context_, WLSETTING_User, const_cast<char16_t*>(u"u"));
    WLSetSetting(context_, WLSETTING_DeviceId, const_cast<char16_t*>(u"d"));
    int32_t type = 5;
    WLSetSetting(context_, WLSETTING_DeviceType, &type);
    WLSetSetting(context_, WLSETTING_Credential, const_cast<char16_t*>(u"p"));
    int32_t compression = 6;
    WLSetSetting(context_, WLSETTING_Compression, &compression);
    int32_t state = -1;
    ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
  }

  void TearDown() override {
    WLShutdown(context_);
    CMAClose(connection_);
  }

  // Sends the body and reads the answer: the echoed body, or the first failure.
  int32_t Call(const std::string& text, std::string* answer) {
    constexpr size_t kPieceSize = 97;  // odd and small, so that answers span many reads
    return qv_test::CallOverWayline(context_, text, kPieceSize, answer);
  }

  MessagingServer server_;
  ConnectMethodOps* connection_ = nullptr;
  WLContext* context_ = nullptr;
};

TEST_F(LoopbackTest, CompressedClearSessionEchoesAndContinues) {
  const std::string text(10000, 'q');
  std::string answer;
  ASSERT_EQ(Call(text, &answer), 0);
  EXPECT_EQ(answer, text);
  answer.clear();
  ASSERT_EQ(Call("second", &answer), 0);
  EXPECT_EQ(answer, "second");

  // An answer that deflate cannot shrink spans many of the reader's pieces, and its chunks are
  // read both through the reader's piece and straight into the body's buffer.
  std::mt19937 random(7);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  answer.clear();
  ASSERT_EQ(Call(noise, &answer), 0);
  EXPECT_EQ(answer, noise);

  const auto exchanges = server_.Exchanges();
  ASSERT_EQ(exchanges.size(), 3u);
  EXPECT_EQ(exchanges[0].packet.query.at("devid"), "d");
  EXPECT_EQ(exchanges[0].packet.query.at("devtype"), "windows");
  EXPECT_EQ(exchanges[0].packet.extra_text.value_or(""), "p");
  // The second request continues the session the first answer opened.
  EXPECT_TRUE(exchanges[0].packet.session_id.empty());
  EXPECT_FALSE(exchanges[1].packet.session_id.empty());
  EXPECT_EQ(exchanges[1].packet.query.count("devid"), 0u);
  EXPECT_EQ(exchanges[0].packet.sequence, 0u);
  EXPECT_NE(exchanges[1].packet.sequence, 0u);
}

TEST_F(LoopbackTest, AnswerCutAtAnyByteIsAFailureAndTheContextGoesOn) {
  std::string whole;
  ASSERT_EQ(Call("measure", &whole), 0);
  // Past the answer's last byte the cut no longer matters; the loop ends there.
  bool reached_whole = false;
  for (size_t cut = 0; cut < 4096 && !reached_whole; ++cut) {
    SCOPED_TRACE(cut);
    ScriptedAnswer script;
    script.cut_after = cut;
    server_.Script(script);
    std::string answer;
    const int32_t result = Call("payload", &answer);
    if (result == 0) {
      // Only a cut beyond the end of the answer lets it through, and then it is whole.
      EXPECT_EQ(answer, "payload");
      EXPECT_GT(cut, 20u);
      reached_whole = true;
      continue;
    }
    EXPECT_LT(result, 0);
    WLCancelRequest(context_);
  }
  EXPECT_TRUE(reached_whole);
  std::string answer;
  ASSERT_EQ(Call("after", &answer), 0);
  EXPECT_EQ(answer, "after");
}

}  // namespace
