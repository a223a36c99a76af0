/*
 * Checks how connections behave when statements fail, sessions are lost, limits are reached or
 * statements run slowly, all without a real database. Each scenario queues steps in a
 * ScriptedDatabase, runs statements through an ordinary connection, and then looks at the recorded
 * statements, opens and pauses. TestSettings supplies the settings and PauseRecorder keeps the
 * pauses between attempts. A step is used up by one attempt, so the number of queued failures
 * decides whether a retry succeeds.
 */
#include <gtest/gtest.h>

#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/connection/environment.h"
#include "lumtrail/db/connection/product_connections.h"
#include "lumtrail/db/value/exceptions.h"
#include "platform/text/utf.h"
#include "tests/lumtrail/db/scripted_driver.h"
#include "tests/lumtrail/db/test_settings.h"
#include "tests/support/temp_home.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

using lt_db_test::kScriptedConnectionString;

constexpr int kLost = -308;

// The connections are locals of the tests, so they are destroyed before these members, while the
// script and the settings still exist.
class RetryTest : public ::testing::Test {
 protected:
  lt_db_test::TestSettings settings_;
  lt_db_test::PauseRecorder clock_;
  lt_db_test::ScriptedDatabase db_;
};

TEST_F(RetryTest, LostConnectionIsRetriedWithDoublingPausesAndRenewal) {
  auto c = CreateDBConnection(kScriptedConnectionString);
  // Four failures leave the script empty, so the fifth attempt succeeds. That gives five
  // statements, four pauses that double from 1000, and five opens: the first one and four
  // renewals.
  db_.FailWith(kLost, 4);
  c->ExecuteCommand(u"UPDATE T SET A = 1");
  EXPECT_EQ(clock_.pauses, (std::vector<int>{1000, 2000, 4000, 8000}));
  EXPECT_EQ(db_.statements.size(), 5u);
  EXPECT_EQ(db_.opens, 5);  // every failed attempt renewed the session
  // The first renewal closed the old session; the later ones parked it and counted it.
  ASSERT_EQ(settings_.written.size(), 3u);
  EXPECT_EQ(settings_.written[0].first,
            std::u16string(kDbErrorsKey) + u"|" + GetProcessModuleNames());
  EXPECT_EQ(settings_.written[1].second, settings_.written[0].second + 1);
  EXPECT_EQ(settings_.written[2].second, settings_.written[0].second + 2);
  // Renewing replaces the session inside the same connection, so the count stays at 1.
  EXPECT_EQ(GetConnectionCount(), 1);
}

TEST_F(RetryTest, FifthFailureReachesTheCallerWithTheProductsCode) {
  auto c = CreateDBConnection(kScriptedConnectionString);
  // Five attempts are the limit, so a fifth failure is thrown to the caller.
  db_.FailWith(kLost, 5);
  try {
    c->ExecuteQuery(u"SELECT A FROM T");
    FAIL() << "the last failure was swallowed";
  } catch (const DBException& error) {
    // The exception carries the driver's native error, not the general COM code, which appears
    // only in the message.
    EXPECT_EQ(error.GetCode(), kLost);
    EXPECT_EQ(error.GetMessage(),
              u"Create Cursor, Com Error Code:  -2147467259, Native Error:  -308, Com Error "
              u"Desc:  scripted failure");
  }
  EXPECT_EQ(db_.statements.size(), 5u);
  EXPECT_EQ(c->GetDBType(), kTrelmDBType);
}

TEST_F(RetryTest, OnlyWholeListedCodesCountAsLostConnections) {
  struct Case {
    const char16_t* list;
    int32_t code;
    bool lost;
  };
  // Codes are compared as whole numbers, sign included: a list with -308 does not match -30, 3, 8
  // or 308. Other characters only separate, so "x-5y" still holds -5.
  const Case cases[] = {{u"-308", -308, true},   {u"-308", -30, false}, {u"-308", 3, false},
                        {u"-308", 8, false},     {u"-308", 308, false}, {u"1;-308, 7", -308, true},
                        {u"1;-308, 7", 7, true}, {u"", -308, false},    {u"x-5y", -5, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(FailureCodesContain(c.list, c.code), c.lost) << c.code;
  }
  auto c = CreateDBConnection(kScriptedConnectionString);
  db_.FailWith(-30, 1);
  EXPECT_THROW(c->ExecuteCommand(u"UPDATE T SET A = 1"), DBException);
  EXPECT_TRUE(clock_.pauses.empty());

  // The new list applies to the connection that is already open, so -30, which was thrown at once
  // before, now causes one pause and a retry.
  settings_.strings[{kServerDbKey, kTrelmFailureCodesValue}] = u"-1; -30";
  db_.FailWith(-30, 1);
  c->ExecuteCommand(u"UPDATE T SET A = 1");
  EXPECT_EQ(clock_.pauses, std::vector<int>{1000});
}

TEST_F(RetryTest, TransactionIsNotRetriedAndItsRollbackRenews) {
  auto c = CreateDBConnection(kScriptedConnectionString);
  c->BeginTransaction();
  // A retry in a new session would run without the transaction's earlier work, so the failure is
  // thrown at once, with no pause and no reopen.
  db_.FailWith(kLost, 1, /*lose_session=*/true);
  EXPECT_THROW(c->ExecuteCommand(u"UPDATE T SET A = 1"), DBException);
  EXPECT_TRUE(clock_.pauses.empty());
  EXPECT_EQ(db_.opens, 1);
  // The lost session has nothing left to roll back, so the driver's Rollback is not called. A new
  // session is opened instead, and the next statement runs in it.
  c->RollbackTransaction();
  EXPECT_EQ(db_.rollbacks, 0);
  EXPECT_EQ(db_.opens, 2);
  c->ExecuteCommand(u"UPDATE T SET A = 2");
  EXPECT_EQ(db_.statements.back(), "UPDATE T SET A = 2");
}

TEST_F(RetryTest, FailedReopenThrowsAndTheNextStatementRenewsAgain) {
  auto c = CreateDBConnection(kScriptedConnectionString);
  db_.FailWith(kLost, 1, /*lose_session=*/true);
  // Set after the first connection is open, so it is the renewal that fails.
  db_.fail_opens = 1;
  try {
    c->ExecuteCommand(u"UPDATE T SET A = 1");
    FAIL() << "a failed reopen passed";
  } catch (const DBException& error) {
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the message.
    EXPECT_EQ(error.GetMessage().rfind(u"Create Connection ( RenewConnection )", 0), 0u);
    // The code is that of the failed open, -100, and not the -308 that led to it.
    EXPECT_EQ(error.GetCode(), -100);
  }
  EXPECT_EQ(GetConnectionCount(), 1);  // still counted while renewal failed
  c->ExecuteCommand(u"UPDATE T SET A = 2");
  EXPECT_EQ(db_.statements.back(), "UPDATE T SET A = 2");
  c.reset();
  EXPECT_EQ(GetConnectionCount(), 0);
}

TEST_F(RetryTest, VescorRetriesItsMessagesWithoutRenewal) {
  // The Vescor part of the string decides the product, although the provider is the scripted one.
  // The code -308 then no longer counts as a lost connection.
  auto c = CreateDBConnection(u"Provider=Scripted;Vescor Server Type=x");
  EXPECT_EQ(c->GetDBType(), kVescorDBType);
  c->BeginTransaction();
  db_.FailWith(kLost, 1);
  EXPECT_THROW(c->ExecuteCommand(u"UPDATE T SET A = 1"), DBException);  // not its message
  EXPECT_TRUE(clock_.pauses.empty());
  EXPECT_EQ(db_.opens, 1);
}

TEST_F(RetryTest, ThrottlesRefuseTheConnectionAndCursorPastTheirLimits) {
  settings_.dwords[{kClientLibDbKey, kConnectionThrottleValue}] = 1;
  auto first = CreateDBConnection(kScriptedConnectionString);
  try {
    CreateDBConnection(kScriptedConnectionString);
    FAIL() << "a second connection passed a throttle of 1";
  } catch (const ExceededThrottleException& error) {
    EXPECT_EQ(error.GetMessage(), u"Connection count is at throttle limit");
  }
  // The refused connection must not stay in the count, or the limit would remain used up.
  EXPECT_EQ(GetConnectionCount(), 1);

  std::vector<std::unique_ptr<Cursor>> cursors;
  cursors.reserve(47);
  // 47 is the default cursor limit, so these all open and the next one is refused.
  for (int i = 0; i < 47; ++i) cursors.push_back(first->ExecuteQuery(u"SELECT A FROM T"));
  try {
    first->ExecuteQuery(u"SELECT A FROM T");
    FAIL() << "the 48th cursor opened";
  } catch (const ExceededThrottleException& error) {
    EXPECT_EQ(error.GetMessage(), u"Cursor count is at throttle limit");
  }
  EXPECT_THROW(first->Close(), DBException);  // cursors still open
  cursors.back()->Close();
  cursors.back()->Close();
  // Closing one cursor twice frees one place: 47 becomes 46.
  EXPECT_EQ(static_cast<BaseOLEDBConnection&>(*first).GetOpenCursorCount(), 46);
  cursors.clear();
  first->Close();
  EXPECT_EQ(GetConnectionCount(), 0);
  // The first object still exists, but its Close gave the place back, so another connection fits
  // under the limit of 1.
  auto second = CreateDBConnection(kScriptedConnectionString);
  EXPECT_EQ(GetConnectionCount(), 1);
}

// RecordWarning is a plain function without state of its own, so it collects into this variable,
// which the test has to clear first.
std::vector<std::u16string> warnings;
void RecordWarning(const std::u16string& text) { warnings.push_back(text); }

TEST_F(RetryTest, StatementsOverFiveSecondsAreReported) {
  warnings.clear();
  SetDbWarningSinkForTests(RecordWarning);
  auto c = CreateDBConnection(kScriptedConnectionString);
  lt_db_test::ScriptStep exact;
  // Exactly 5000 ms is not reported, while 5001 ms is.
  exact.advance_ms = 5000;
  db_.Add(exact);
  c->ExecuteCommand(u"UPDATE T SET A = 1");
  EXPECT_TRUE(warnings.empty());
  lt_db_test::ScriptStep slow;
  slow.advance_ms = 5001;
  db_.Add(slow);
  c->ExecuteQuery(u"SELECT A FROM T");
  // The sink is removed before the ASSERT, which would leave the test early on failure and keep
  // the sink installed.
  SetDbWarningSinkForTests(nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], u"SQL statement took longer than 5000 MS (5001 MS):  SELECT A FROM T");
}

TEST_F(RetryTest, TrelmConnectionStringIsPlainOrBase64OrTheDefaultFile) {
  qv_test::TempHome home;
  const std::pair<std::u16string, std::u16string> value{kServerKey, kTrelmConnectionStringValue};
  settings_.strings[value] = u"UAByAG8AdgBpAGQAZQByAD0AWAA=";
  EXPECT_EQ(GetTrelmConnectionString(), u"Provider=X");
  ResetDbSettingsCache();
  settings_.strings[value] = u"Provider=SQLite;Data Source=/x";
  EXPECT_EQ(GetTrelmConnectionString(), u"Provider=SQLite;Data Source=/x");
  ResetDbSettingsCache();
  // Five characters cannot be valid Base64, which comes in groups of four.
  settings_.strings[value] = u"AAAAA";
  try {
    GetTrelmConnectionString();
    FAIL() << "broken Base64 decoded";
  } catch (const DBException& error) {
    EXPECT_EQ(error.GetMessage(), u"Failed to decode the TrelmConnectionString.");
  }
  ResetDbSettingsCache();
  settings_.strings.erase(value);
  const std::u16string fallback = GetTrelmConnectionString();
  EXPECT_EQ(fallback.rfind(
                u"Provider=SQLite;Data Source=\"" + platform::Utf8ToUtf16(home.Path().string()), 0),
            0u);
}

}  // namespace
}  // namespace com_Telmora_Corrowin_dblayer
