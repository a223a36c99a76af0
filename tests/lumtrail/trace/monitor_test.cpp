/*
 * Covers the monitor that polls the configuration version and reloads when it changes. The poll
 * interval is itself stored in the database, so tests write it before Start. One shared check then
 * runs on SQLite and on PostgreSQL, using the manager's load count to tell one reload from
 * several. The last test starts a manager whose database cannot be reached.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "lumtrail/trace/config/poll_interval.h"
#include "tests/lumtrail/trace/trace_fixture.h"
#include "tests/support/postgres_cluster.h"

namespace lumtrail {
namespace {

// Short enough that several polls fit into the wait of a test.
constexpr int32_t kFastPollMs = 10;

// Counts the rows that hold the poll interval, which shows whether a write updated a row or added
// one.
int32_t CountIntervalRows(lt_trace_test::TraceEnvironment& env) {
  return env.Connect()
      ->ExecuteScalar(u"SELECT COUNT(*) FROM CFG_SYS_PROP_VALUES WHERE SYS_PROP_ID = 6")
      .GetInt();
}

TEST(TracePollIntervalTest, StoredIntervalsAndTheirFallback) {
  lt_trace_test::TraceEnvironment env;
  EXPECT_EQ(ReadTracePollInterval(), kDefaultPollIntervalMs);
  WriteTracePollInterval(15000);
  EXPECT_EQ(ReadTracePollInterval(), 15000);
  EXPECT_EQ(CountIntervalRows(env), 1);
  WriteTracePollInterval(0);  // a monitor must never spin
  EXPECT_EQ(ReadTracePollInterval(), kDefaultPollIntervalMs);
  // Leading blanks and trailing text are tolerated: " 250ms" reads as 250. Text without a leading
  // number, such as "abc" below, falls back to the default.
  env.Sql(u"UPDATE CFG_SYS_PROP_VALUES SET PROP_VALUE = CAST(' 250ms' AS BLOB)");
  EXPECT_EQ(ReadTracePollInterval(), 250);
  env.Sql(u"UPDATE CFG_SYS_PROP_VALUES SET PROP_VALUE = CAST('abc' AS BLOB)");
  EXPECT_EQ(ReadTracePollInterval(), kDefaultPollIntervalMs);

  // Two rows already: both are updated and none is added.
  env.Sql(u"INSERT INTO CFG_SYS_PROP_VALUES (SYS_PROP_ID, PROP_TYPE) VALUES (6, 2)");
  WriteTracePollInterval(500);
  EXPECT_EQ(CountIntervalRows(env), 2);
  EXPECT_EQ(ReadTracePollInterval(), 500);
}

// Needs a fast poll interval stored beforehand, and the database already chosen, since it starts
// the manager itself.
void ExpectOneReloadPerVersion(lt_trace_test::TraceEnvironment& env) {
  CTraceManager& manager = env.Start();
  // The first poll always reloads, even after the load at creation.
  ASSERT_TRUE(lt_trace_test::Eventually([&] { return manager.LoadCount() >= 2; }));
  env.SetProperty(u"Live", u"Level", u"Debug");
  // Taken after the first poll's reload and before the version changes, so the only load that can
  // follow is the one the new version causes.
  const uint64_t loads = manager.LoadCount();
  env.Sql(u"UPDATE CFG_TRACE_VERSION SET CUR_VERSION = 5");
  ASSERT_TRUE(lt_trace_test::Eventually([&] { return manager.GetLevel(u"Live") == kLevelDebug; }));
  // Several polls later the unchanged version has brought no further load.
  std::this_thread::sleep_for(std::chrono::milliseconds(kFastPollMs * 10));
  // The wait covers 10 intervals of 10 ms. A monitor that failed to remember the version would
  // have loaded several times by now.
  EXPECT_EQ(manager.LoadCount(), loads + 1);
}

TEST(TraceMonitorThreadTest, AChangedVersionReloadsOnceOnSqlite) {
  lt_trace_test::TraceEnvironment env;
  WriteTracePollInterval(kFastPollMs);
  ExpectOneReloadPerVersion(env);
}

TEST(TraceMonitorThreadTest, AChangedVersionReloadsOnceOnPostgres) {
  lt_trace_test::TraceEnvironment env;
  auto& cluster = qv_test::PostgresCluster::Shared();
  // The database is switched before the interval is written, so that the interval lands in the
  // database the monitor will read.
  env.UsePostgres(cluster);
  WriteTracePollInterval(kFastPollMs);
  ExpectOneReloadPerVersion(env);
  // Guards against a false pass on the default SQLite file.
  EXPECT_EQ(dblayer::GetTrelmConnectionString().rfind(u"Provider=PostgreSQL", 0), 0u);
}

// Without a database the defaults hold and Error records are still written.
TEST(TraceMonitorThreadTest, WithoutADatabaseTracingGoesOn) {
  lt_trace_test::TraceEnvironment env;
  // The data source does not exist, so connecting fails. The cache reset below makes the new
  // string take effect.
  lt_trace_test::SetMachineText(lt_trace_test::kServerKey, u"TrelmConnectionString",
                                u"Provider=PostgreSQL;Data Source=/nonexistent;Port=1;"
                                u"Initial Catalog=x;User ID=x;Password=");
  dblayer::ResetDbSettingsCache();
  CTraceManager& manager = env.Start();
  EXPECT_EQ(manager.GetLevel(u"Any"), kLevelError);
  EXPECT_EQ(manager.WriteRecord(u"Any", kLevelError, u"", 0, u"still here", u""), 1);
  EXPECT_EQ(manager.WriteRecord(u"Any", kLevelWarn, u"", 0, u"filtered", u""), 0);
  EXPECT_EQ(lt_trace_test::FilesIn(env.Logs() / "Any").size(), 1u);
  EXPECT_NE(env.DebugText().find("LumtrailConfig: All module using default trace configuration"),
            std::string::npos)
      << env.DebugText();
}

}  // namespace
}  // namespace lumtrail
