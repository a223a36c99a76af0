// The transport with the client's crypto provider against the loopback messaging server: the
// key exchange, an encrypted and compressed session over several requests, and an encrypted
// error answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quorvane/wayline.h"
#include "tests/peers/messaging/messaging_server.h"
#include "tests/support/wayline_call.h"
#include "vexa/core/crypto/transport_crypto.h"

namespace {

class EncryptedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CryptoInit(), 0);
    ASSERT_EQ(TransportCryptoCallbacks(&provider_), 0);
    ASSERT_EQ(qv_test::OpenFirstConnectMethod(u"127.0.0.1", server_.Port(), &connection_), 0);
    ASSERT_EQ(WLStartup(provider_, 0, 0, &context_), 0);
    WLSetSetting(context_, WLSETTING_Connection, connection_);
    WLSetSetting(context_, WLSETTING_UrlPrefix, const_cast<char16_t*>(u"/"));
    WLSetSetting(context_, WLSETTING_User, const_cast<char16_t*>(u"field"));
    WLSetSetting(context_, WLSETTING_DeviceId, const_cast<char16_t*>(u"dev-1"));
    int32_t type = 10;
    WLSetSetting(context_, WLSETTING_DeviceType, &type);
    WLSetSetting(context_, WLSETTING_Credential, const_cast<char16_t*>(u"pass word"));
    int32_t compression = 3;
    WLSetSetting(context_, WLSETTING_Compression, &compression);
  }

  void TearDown() override {
    WLShutdown(context_);
    CMAClose(connection_);
    WLFree(provider_);
    CryptoShutdown();
  }

  // Starts the session, going through the key exchange.
  void StartWithKeyExchange() {
    int32_t state = -1;
    ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
    ASSERT_EQ(state, WLSESSION_KeyExchange);
    int32_t status = -1;
    ASSERT_EQ(WLGetSessionStatus(context_, &state, &status), 0);
    ASSERT_EQ(state, WLSESSION_Ready);
    ASSERT_EQ(status, WLSTATUS_OK);
  }

  int32_t Call(const std::string& text, std::string* answer) {
    constexpr size_t kPieceSize = 1000;
    return qv_test::CallOverWayline(context_, text, kPieceSize, answer);
  }

  qv_peers::MessagingServer server_;
  CryptoProviderTable* provider_ = nullptr;
  ConnectMethodOps* connection_ = nullptr;
  WLContext* context_ = nullptr;
};

TEST_F(EncryptedSessionTest, KeyExchangeThenEncryptedRequestsEchoInOneSession) {
  StartWithKeyExchange();
  std::string long_text;
  for (int i = 0; i < 3000; ++i) long_text += "row " + std::to_string(i) + ";";
  for (const std::string& text : {std::string("first"), long_text, std::string()}) {
    std::string answer;
    ASSERT_EQ(Call(text, &answer), 0);
    EXPECT_EQ(answer, text);
  }
  const auto exchanges = server_.Exchanges();
  ASSERT_EQ(exchanges.size(), 4u);  // the key request and three calls
  EXPECT_EQ(exchanges[0].packet.type, qv_peers::kWmKeyRequest);
  const auto& first = exchanges[1].packet;
  EXPECT_TRUE(first.encrypted);
  EXPECT_FALSE(first.key_block.empty());                  // the session key under the public key
  EXPECT_EQ(first.extra_text.value_or(""), "pass word");  // the credential, opened
  EXPECT_EQ(first.query.at("devtype"), "android");
  for (size_t i = 2; i < exchanges.size(); ++i) {
    EXPECT_TRUE(exchanges[i].packet.encrypted);
    EXPECT_TRUE(exchanges[i].packet.key_block.empty());
    EXPECT_EQ(exchanges[i].packet.session_id, exchanges[2].packet.session_id);
    EXPECT_TRUE(exchanges[i].packet.extra.empty());
    EXPECT_FALSE(exchanges[i].packet.session_unknown);
  }
}

TEST_F(EncryptedSessionTest, EncryptedErrorAnswerDropsTheSessionWithItsCode) {
  StartWithKeyExchange();
  std::string answer;
  ASSERT_EQ(Call("one", &answer), 0);
  qv_peers::ScriptedAnswer error;
  error.packet_type = qv_peers::kWmError;
  error.error_code = 36;
  server_.Script(error);
  answer.clear();
  EXPECT_EQ(Call("two", &answer), WLERR_Fail);
  int32_t status = -1;
  int32_t connection_status = -1;
  WLGetStatus(context_, &status, &connection_status);
  EXPECT_EQ(status, 36);
  answer.clear();
  ASSERT_EQ(Call("three", &answer), 0);
  EXPECT_EQ(answer, "three");
  const auto exchanges = server_.Exchanges();
  EXPECT_FALSE(exchanges.back().packet.key_block.empty());  // a new server session
  EXPECT_EQ(exchanges.back().packet.sequence, 0u);
}

}  // namespace
