// The server version record: parsing, comparison, storing, staleness and a refresh over the
// loopback server, whole or cut.
#include "tests/vexa/client/call/call_fixture.h"
#include "vexa/client/call/object.h"

namespace vexa_call_test {
namespace {

using vo::ServerVersionInfo;
using ServerVersionTest = CallTest;

TEST_F(ServerVersionTest, LinesAreTrimmedSplitOnceAndJvoFollowsTheVersion) {
  ServerVersionInfo::ParseVersionInfo(u"ServerVersionString=2.3.1.0\nVOProtocolVersion=12\n");
  EXPECT_EQ(ServerVersionInfo::GetVersion(), u"2.3.1.0");
  EXPECT_EQ(ServerVersionInfo::GetProtocolVersion(), 12);
  EXPECT_TRUE(ServerVersionInfo::IsServerCapableOf(u"JVO"));
  EXPECT_FALSE(ServerVersionInfo::IsServerCapableOf(u"other"));

  ServerVersionInfo::Reset();
  ServerVersionInfo::ParseVersionInfo(u"ServerVersionString=3.0.0.0\njvo=false");
  EXPECT_FALSE(ServerVersionInfo::IsServerCapableOf(u"jvo"));
  ServerVersionInfo::Reset();
  ServerVersionInfo::ParseVersionInfo(u"ServerVersionString=1.0.0.0\njvo=FALSE");
  EXPECT_TRUE(ServerVersionInfo::IsServerCapableOf(u"jvo"));
  ServerVersionInfo::Reset();
  ServerVersionInfo::ParseVersionInfo(u"  ServerVersionString=2.1.0.0  \na=b=c\nnoequals");
  EXPECT_EQ(ServerVersionInfo::GetVersion(), u"2.1.0.0");
  EXPECT_FALSE(ServerVersionInfo::IsServerCapableOf(u"jvo"));
  EXPECT_EQ(ServerVersionInfo::GetProtocolVersion(), 11);
}

TEST(VersionAtLeastTest, ComparesNumbersNotTexts) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool expected;
  };
  const Case cases[] = {
      {u"2.2.0.1", u"2.2.0.0", true},  {u"2.1.9.9", u"2.2.0.0", false},
      {u"10.0.0.0", u"2.2.0.0", true}, {u"2.2.0.0", u"2.2.0.0", true},
      {u"2.2", u"2.2.0.0", true},      {u"Unknown", u"2.2.0.0", false},
      {u"", u"2.2.0.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vo::VersionAtLeast(c.a, c.b), c.expected)
        << std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a));
  }
  EXPECT_EQ(vo::UrlEncode(u"a b/c=d&\u0141"), u"a%20b/c=d%26%41");
}

TEST_F(ServerVersionTest, ARefreshIsStoredAndAPeriodOfZeroNeverAgesIt) {
  calls_.SetVersionLines("ServerVersionString=2.3.1.0\nVOProtocolVersion=13\n");
  EXPECT_TRUE(ServerVersionInfo::IsStale());
  ServerVersionInfo::RefreshVersionInfo(*connection_);
  EXPECT_EQ(vo::LastErrorCode(), 0);
  EXPECT_EQ(ServerVersionInfo::GetProtocolVersion(), 13);
  EXPECT_EQ(settings_.ReadAdvanced(vo::kServerVersionValue).value_or(u""),
            u"ServerVersionString=2.3.1.0\nVOProtocolVersion=13\n");
  EXPECT_FALSE(settings_.ReadAdvanced(vo::kVersionRefreshTimeValue).value_or(u"").empty());
  ServerVersionInfo::SetRefreshPeriod(-5);
  EXPECT_EQ(ServerVersionInfo::GetRefreshPeriod(), 0);
  EXPECT_FALSE(ServerVersionInfo::IsStale());

  ServerVersionInfo::Reset();
  EXPECT_EQ(settings_.ReadAdvanced(vo::kServerVersionValue).value_or(u"x"), u"");
  EXPECT_EQ(ServerVersionInfo::GetProtocolVersion(), 11);
  EXPECT_EQ(ServerVersionInfo::GetRefreshPeriod(), 86400);
  EXPECT_TRUE(ServerVersionInfo::IsStale());
}

TEST_F(ServerVersionTest, ACutAnswerLeavesTheRecordAsItWas) {
  settings_.WriteAdvanced(vo::kCompressionEnabledValue, u"0");
  // With the keys stored, the version request is the next exchange.
  ASSERT_EQ(connection_->Connect(), 0);
  calls_.SetVersionLines(std::string(3000, ' ') + "ServerVersionString=9.9.9.9\n");
  // The cut falls inside the body, well before its last line.
  qv_peers::ScriptedAnswer cut;
  cut.cut_after = 600;
  server_.Script(cut);
  ServerVersionInfo::RefreshVersionInfo(*connection_);
  EXPECT_EQ(vo::LastErrorCode(), 0);
  EXPECT_TRUE(ServerVersionInfo::IsStale());
  EXPECT_EQ(ServerVersionInfo::GetVersion(), u"");
  EXPECT_EQ(calls_.VersionRequests(), 1);
}

TEST_F(ServerVersionTest, AServerThatCannotTellItsVersionIsRecordedAsUnknown) {
  ASSERT_EQ(connection_->Connect(), 0);
  qv_peers::ScriptedAnswer refused;
  refused.packet_type = 20;  // the status that maps to 563
  server_.Script(refused);
  ServerVersionInfo::RefreshVersionInfo(*connection_);
  EXPECT_EQ(vo::LastErrorCode(), 0);
  EXPECT_EQ(ServerVersionInfo::GetVersion(), u"Unknown");
  EXPECT_FALSE(ServerVersionInfo::IsStale());
  EXPECT_EQ(settings_.ReadAdvanced(vo::kServerVersionValue).value_or(u""),
            u"ServerVersionString=Unknown");
}

TEST_F(ServerVersionTest, AStoredRecordIsReadBackWhenTheVersionIsAsked) {
  settings_.WriteAdvanced(vo::kServerVersionValue, u"ServerVersionString=2.2.2.0");
  settings_.WriteAdvanced(vo::kVersionRefreshTimeValue, u"20260101T000000");
  EXPECT_EQ(ServerVersionInfo::GetVersion(), u"2.2.2.0");
  EXPECT_NE(ServerVersionInfo::GetLastRefresh().GetValue(), 0.0);
}

}  // namespace
}  // namespace vexa_call_test
