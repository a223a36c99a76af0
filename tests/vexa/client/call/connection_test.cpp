// The connection against the loopback server: profile checks, connection ids, URL prefixes,
// the device-id archive, time-outs, failed answers and a stop from another thread.
#include <atomic>
#include <thread>

#include "tests/vexa/client/call/call_fixture.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/call/object.h"

namespace vexa_call_test {
namespace {

using ConnectionTest = CallTest;

TEST_F(ConnectionTest, ProfileFaultsAreRecorded) {
  vo::CvoConnection empty;
  EXPECT_EQ(empty.Connect(), 2907);
  EXPECT_EQ(empty.SetProfile(u"host", 0, nullptr, nullptr, u"u", nullptr), 2908);
  const std::u16string password(256, u'p');
  vo::CvoConnection refused(u"host", 1, nullptr, nullptr, u"u", password.c_str());
  EXPECT_EQ(vo::LastErrorCode(), 2904);
  EXPECT_EQ(refused.GetServer(), nullptr);
  EXPECT_EQ(vo::CvoConnection::setDeviceType(11), 1302);
  EXPECT_EQ(vo::CvoConnection::GetDeviceType(), 5);
}

TEST_F(ConnectionTest, UnnamedConnectionsShareSmallIdsAndNamedOnesUseTheirName) {
  vo::CvoConnection second(u"127.0.0.1", server_.Port(), u"c", nullptr, u"u", u"p");
  ASSERT_EQ(connection_->Connect(), 0);
  ASSERT_EQ(second.Connect(), 0);
  const std::u16string first_id = connection_->connection_id().value_or(u"");
  ASSERT_FALSE(first_id.empty());
  EXPECT_NE(second.connection_id().value_or(u""), first_id);
  connection_->Disconnect();
  vo::CvoConnection third(u"127.0.0.1", server_.Port(), u"c", nullptr, u"u", u"p");
  ASSERT_EQ(third.Connect(), 0);
  EXPECT_EQ(third.connection_id().value_or(u""), first_id);

  vo::CvoConnection named(u"127.0.0.1", server_.Port(), u"c", nullptr, u"u", u"p");
  named.SetConnectionName(u"S2D");
  ASSERT_EQ(named.Connect(), 0);
  EXPECT_FALSE(named.connection_id().has_value());
  vo::CvoObject object(&named);
  object.Execute(nullptr, u"A", u"m");
  ASSERT_EQ(vo::LastErrorCode(), 0);
  EXPECT_EQ(server_.Exchanges().back().packet.query.at("connid"), "S2D");
}

TEST_F(ConnectionTest, StoredPrefixesAreNormalisedAndTheWorkingOneStored) {
  struct Case {
    std::u16string stored;
    std::string tried;
    std::u16string stored_after;
  };
  const Case cases[] = {
      {u"/base", "/base/c/", u"/base/c/"},  // "/" and then the company form are added
      {u"/x/wm", "/x/c/", u"/x/c/"},        // "/wm" at the end is cut
      {u"/kept/", "/kept/", u"/kept/"},     // a prefix that ends in "/" stays
      {u"/x/c", "/x/c/", u"/x/c/"},         // the company id is there already
      // A prefix that begins with "/wm" means the path table; without a key exchange the
      // first form serves and nothing is stored.
      {u"/wm/old", "/", u"/wm/old"},
  };
  qv_peers::MessagingServer::Options options;
  options.accepted_prefixes.clear();
  qv_peers::MessagingServer open_server(options);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored.begin(), c.stored.end()));
    settings_.WriteAdvanced(vo::kUrlPrefixValue, c.stored);
    vo::CvoConnection connection(u"127.0.0.1", open_server.Port(), u"c", nullptr, u"u", u"p");
    ASSERT_EQ(connection.Connect(), 0);
    vo::CvoObject object(&connection);
    vo::ServerVersionInfo::SetRefreshPeriod(0);
    vo::ServerVersionInfo::ParseVersionInfo(u"ServerVersionString=2.0.0.0");
    object.Execute(nullptr, u"A", u"m");
    EXPECT_EQ(open_server.Exchanges().back().prefix, c.tried);
    EXPECT_EQ(settings_.ReadAdvanced(vo::kUrlPrefixValue).value_or(u""), c.stored_after);
    if (c.stored == u"/base") {
      EXPECT_EQ(settings_.Modified(1305).value_or(u""), u"/base/c/");
    }
  }
}

TEST_F(ConnectionTest, AChangedDeviceNameIsAnnouncedAndTheCurrentOneArchived) {
  const std::u16string archive =
      u"DeviceIDArchive:127.0.0.1:" + std::u16string(vo::NumberText(server_.Port())) + u":c:App";
  settings_.WriteArchive(archive, u"olddev");
  ASSERT_EQ(connection_->Connect(), 0);
  vo::CvoObject object(connection_.get());
  object.Execute(nullptr, u"A", u"m");
  ASSERT_EQ(vo::LastErrorCode(), 0);
  const auto exchanges = server_.Exchanges();
  EXPECT_EQ(exchanges.back().packet.query.at("devidarchived"), "olddev");
  EXPECT_EQ(settings_.ReadArchive(archive).value_or(u""), u"dev");
}

TEST_F(ConnectionTest, PathFormsAreTriedInOrderAndTheWorkingOneStored) {
  qv_peers::MessagingServer::Options options;
  options.accepted_prefixes.clear();
  qv_peers::MessagingServer open_server(options);
  qv_peers::ScriptedAnswer not_found;
  not_found.http_status = 404;
  qv_peers::ScriptedAnswer forbidden;
  forbidden.http_status = 403;
  open_server.Script(not_found);
  open_server.Script(forbidden);
  vo::CvoConnection connection(u"127.0.0.1", open_server.Port(), u"c", nullptr, u"u", u"p");
  ASSERT_EQ(connection.Connect(), 0);
  const auto exchanges = open_server.Exchanges();
  ASSERT_EQ(exchanges.size(), 3u);
  EXPECT_EQ(exchanges[0].prefix, "/");
  EXPECT_EQ(exchanges[1].prefix, "/zqv_relay_server/client/gw_client.dll/c/");
  EXPECT_EQ(exchanges[2].prefix, "/cli/zqrelayserver/c/");
  EXPECT_EQ(settings_.ReadAdvanced(vo::kUrlPrefixValue).value_or(u""), u"/cli/zqrelayserver/c/");
  EXPECT_EQ(settings_.Modified(1305).value_or(u""), u"/cli/zqrelayserver/c/");
  using Key = vo::ConnectionSettings::Key;
  EXPECT_FALSE(settings_.ReadKey(Key::kServerPublic).value_or(u"").empty());
  EXPECT_EQ(settings_.ReadKey(Key::kServerVerification), settings_.ReadKey(Key::kServerPublic));
}

TEST_F(ConnectionTest, HttpErrorsInTheKeyExchangeGive552) {
  qv_peers::ScriptedAnswer unauthorized;
  unauthorized.http_status = 401;
  unauthorized.realm = "r";
  server_.Script(unauthorized);
  server_.Script(unauthorized);
  EXPECT_EQ(connection_->Connect(), 552);
  // The same form was tried twice.
  EXPECT_EQ(server_.Exchanges().size(), 2u);

  qv_peers::ScriptedAnswer not_found;
  not_found.http_status = 404;
  for (int i = 0; i < 4; ++i) server_.Script(not_found);
  EXPECT_EQ(connection_->Connect(), 552);
  EXPECT_EQ(server_.Exchanges().size(), 6u);
  EXPECT_EQ(server_.Exchanges().back().prefix, "/");
}

TEST_F(ConnectionTest, AfterAnOldKeyAnswerADifferentServerKeyIsRefused) {
  ASSERT_EQ(connection_->Connect(), 0);
  vo::CvoObject object(connection_.get());
  object.Execute(nullptr, u"A", u"m");
  ASSERT_EQ(vo::LastErrorCode(), 0);
  using Key = vo::ConnectionSettings::Key;
  const auto pinned = settings_.ReadKey(Key::kServerVerification);
  qv_peers::ScriptedAnswer old_key;
  old_key.packet_type = 22;
  server_.Script(old_key);
  object.Execute(nullptr, u"A", u"m");
  EXPECT_EQ(vo::LastErrorCode(), 565);
  EXPECT_EQ(settings_.ReadKey(Key::kServerPublic).value_or(u"x"), u"");
  server_.RotateKeys();
  connection_->Disconnect();
  EXPECT_EQ(connection_->Connect(), 584);
  EXPECT_EQ(settings_.ReadKey(Key::kServerVerification), pinned);
  EXPECT_EQ(settings_.ReadKey(Key::kServerPublic).value_or(u"x"), u"");
}

uint32_t fake_seconds = 0;
uint32_t JumpingClock() { return fake_seconds += 10; }

TEST_F(ConnectionTest, ATimeOutFiresTwoSecondsEarlyAndAnHttpErrorOnACallGives516) {
  ASSERT_EQ(connection_->Connect(), 0);
  vo::CvoObject object(connection_.get());
  object.Execute(nullptr, u"A", u"warm");
  ASSERT_EQ(vo::LastErrorCode(), 0);
  vo::CvoConnection::SetSecondsClock(&JumpingClock);
  vo::CvoRequestOptions options;
  options.timeout_seconds = 10;
  object.Execute(&options, u"A", u"m");
  vo::CvoConnection::SetSecondsClock(nullptr);
  EXPECT_EQ(vo::LastErrorCode(), 571);

  qv_peers::ScriptedAnswer missing;
  missing.http_status = 404;
  server_.Script(missing);
  vo::ClearLastError();
  object.Execute(nullptr, u"A", u"m");
  EXPECT_EQ(vo::LastErrorCode(), 516);
  EXPECT_FALSE(connection_->IsConnected());
  // A later connect starts afresh and works.
  ASSERT_EQ(connection_->Connect(), 0);
  object.Execute(nullptr, u"A", u"m");
  EXPECT_EQ(vo::LastErrorCode(), 0);
}

TEST_F(ConnectionTest, StopFromAnotherThreadEndsAWaitingCall) {
  ASSERT_EQ(connection_->Connect(), 0);
  vo::CvoObject object(connection_.get());
  object.Execute(nullptr, u"A", u"warm");
  ASSERT_EQ(vo::LastErrorCode(), 0);
  qv_peers::ScriptedAnswer slow;
  slow.delay = std::chrono::seconds(20);
  server_.Script(slow);
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    while (!done.load()) {
      connection_->StopOutstandingRequest();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  object.Execute(nullptr, u"A", u"slow");
  const int32_t result = vo::LastErrorCode();
  done = true;
  stopper.join();
  // Stopped inside the send (516) or in the wait (6600).
  EXPECT_TRUE(result == 516 || result == 6600) << result;
}

}  // namespace
}  // namespace vexa_call_test
