#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "lumtrail/db/builders/sql_builders.h"
#include "lumtrail/db/connection/base_connection.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/exceptions.h"
#include "platform/text/utf.h"
#include "tests/lumtrail/db/test_settings.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/temp_home.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

namespace T = schema::CFG_TEMPLATES;

TEST(PostgresSessionTest, StatementAfterTheServerEndedTheSessionSucceeds) {
  lt_db_test::TestSettings settings;
  lt_db_test::PauseRecorder clock;
  auto& cluster = qv_test::PostgresCluster::Shared();
  const std::u16string where =
      platform::Utf8ToUtf16(cluster.ConnectionString(cluster.CreateDatabase()));
  auto victim = CreateDBConnection(where);
  const int32_t pid = victim->ExecuteScalar(u"SELECT pg_backend_pid()").GetInt();
  auto other = CreateDBConnection(where);
  other->ExecuteScalar(u"SELECT pg_terminate_backend(" + other->FormatValue(SQLValue(pid)) +
                       u", 5000)");

  EXPECT_EQ(victim->ExecuteScalar(u"SELECT 40 + 2").GetInt(), 42);
  EXPECT_EQ(clock.pauses, std::vector<int>{1000});
  EXPECT_NE(victim->ExecuteScalar(u"SELECT pg_backend_pid()").GetInt(), pid);
  EXPECT_EQ(GetConnectionCount(), 2);
}

TEST(PostgresSessionTest, CommandTimeoutEndsALongStatement) {
  lt_db_test::TestSettings settings;
  auto& cluster = qv_test::PostgresCluster::Shared();
  auto c =
      CreateDBConnection(platform::Utf8ToUtf16(cluster.ConnectionString(cluster.CreateDatabase())));
  c->SetCommandTimeout(1);
  try {
    c->ExecuteScalar(u"SELECT pg_sleep(30)");
    FAIL() << "the statement outlived its time-out";
  } catch (const DBException& error) {
    EXPECT_NE(error.GetMessage().find(u"SQLSTATE 57014"), std::u16string::npos);
  }
  c->SetCommandTimeout(0);
  EXPECT_EQ(c->ExecuteScalar(u"SELECT 1").GetInt(), 1);
}

TEST(ConcurrentConnectionTest, ThreadsShareOneConnectionAndEachOpenTheirOwn) {
  qv_test::TempHome home;
  lt_db_test::TestSettings settings;
  const std::u16string where =
      u"Provider=SQLite;Data Source=" + platform::Utf8ToUtf16(home.File("c.db").string());
  auto shared = CreateDBConnection(where);
  constexpr int kThreads = 4;
  constexpr int kInserts = 25;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  std::vector<std::vector<int32_t>> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto own = CreateDBConnection(where);
      for (int i = 0; i < kInserts; ++i) {
        DBConnection& target = i % 2 == 0 ? *shared : *own;
        InsertBuilder insert(target, T::TABLE);
        insert.SetIdentityColumn(T::TEMPLATE_ID);
        insert.AddColumnValue(T::TEMPLATE_NAME, SQLValue(u"n"));
        ids[static_cast<size_t>(t)].push_back(
            static_cast<BaseOLEDBConnection&>(target).ExecuteInsert(insert).GetInt());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<int32_t> unique;
  for (const auto& list : ids) unique.insert(list.begin(), list.end());
  EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kInserts));
  EXPECT_EQ(shared->ExecuteScalar(u"SELECT COUNT(*) FROM CFG_TEMPLATES").GetInt(),
            kThreads * kInserts);
  EXPECT_EQ(GetConnectionCount(), 1);
}

}  // namespace
}  // namespace com_Telmora_Corrowin_dblayer
