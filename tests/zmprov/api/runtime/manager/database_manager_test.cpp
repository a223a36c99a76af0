/*
 * Drives the manager calls that create, validate and drop a database with no SQLCA of their own,
 * handing back success as a bool and the reason in an ErrorRecord. The first test walks one file
 * through its whole life: refused before EngineInit, created, held open by a connection, then
 * dropped. The second follows the error callback across EngineFini and a new EngineInit. Both
 * collect callback codes in one namespace-level vector, so each has to empty it before a check
 * that relies on its contents.
 */
#include "zmprov/api/runtime/manager/database_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"

namespace zm::runtime {
namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Shared by the tests in this file and filled only by Collect, in the order the failures are
// reported.
std::vector<int32_t> told;
int32_t Collect(const ErrorRecord* record, void*) {
  told.push_back(record->sqlcode);
  return 0;
}

TEST(DatabaseManagerTest, CreateValidateAndDropWithoutAConnection) {
  qv_test::TempHome home;
  const std::string path = home.File("m.zdb").string();
  const std::u16string dbf = Wide("DBF=" + path);
  ErrorRecord record;
  // Before the engine starts every operation answers -739.
  EXPECT_FALSE(ManagerCreateDatabase(dbf.c_str(), nullptr, record));
  EXPECT_EQ(record.sqlcode, ToInt(SqlCode::kNotInitialised));
  EXPECT_FALSE(ManagerValidateDatabase(dbf.c_str(), kValidatePages, nullptr, nullptr, record));
  EXPECT_EQ(record.sqlcode, ToInt(SqlCode::kNotInitialised));

  ASSERT_TRUE(EngineInit());
  ASSERT_TRUE(ManagerCreateDatabase(dbf.c_str(), u"page_size=2048", record)) << record.sqlcode;
  // The same record still held the not-initialised code from the calls above, so a successful call
  // has to reset it to 0.
  EXPECT_EQ(record.sqlcode, 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(ManagerValidateDatabase(dbf.c_str(), kValidatePages | kValidateTables, nullptr,
                                      nullptr, record))
      << record.sqlcode;

  // Held open by a connection: create is -96, drop -651; validation checks it in place.
  SQLCA owner{};
  ASSERT_TRUE(AttachSqlca(owner));
  ASSERT_NE(RuntimeConnect(owner, ("DBF=" + path).c_str(), nullptr, nullptr, nullptr), kNoSlot);
  EXPECT_FALSE(ManagerCreateDatabase(dbf.c_str(), nullptr, record));
  EXPECT_EQ(record.sqlcode, ToInt(SqlCode::kDatabaseAlreadyRunning));
  EXPECT_FALSE(ManagerDropDatabase(dbf.c_str(), record));
  EXPECT_EQ(record.sqlcode, ToInt(SqlCode::kDropRunningDatabase));
  EXPECT_TRUE(ManagerValidateDatabase(dbf.c_str(), kValidatePages | kValidateTables, nullptr,
                                      nullptr, record))
      << record.sqlcode;
  // Detaching closes the owner's connection, the only one on the file; without this the drop
  // further down would be refused as the one above was.
  DetachSqlca(owner);

  // The error callback hears each recorded failure until it is removed.
  SetManagerErrorCallback(Collect, nullptr);
  EXPECT_FALSE(ManagerValidateDatabase(u"DBF=/nonexistent/x.zdb", kValidateTables, nullptr, nullptr,
                                       record));
  EXPECT_NE(record.sqlcode, 0);
  // ASSERT rather than EXPECT, since front() on an empty vector is undefined.
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), record.sqlcode);
  told.clear();
  SetManagerErrorCallback(nullptr, nullptr);
  EXPECT_FALSE(ManagerValidateDatabase(u"DBF=/nonexistent/x.zdb", kValidateTables, nullptr, nullptr,
                                       record));
  EXPECT_TRUE(told.empty());

  EXPECT_TRUE(ManagerDropDatabase(dbf.c_str(), record));
  EXPECT_FALSE(std::filesystem::exists(path));
  EngineFini();
}

// A callback set for one engine is not told of failures after it closes, even while another
// user keeps the engine's globals alive, nor after the manager starts again.
TEST(DatabaseManagerTest, CloseAndRestartRemoveTheErrorCallback) {
  qv_test::TempHome home;
  const std::string missing = "DBF=" + home.File("missing/x.zdb").string();
  ASSERT_TRUE(EngineInit());
  SQLCA owner{};
  ASSERT_TRUE(AttachSqlca(owner));
  told.clear();
  SetManagerErrorCallback(Collect, nullptr);
  EXPECT_EQ(RuntimeConnect(owner, missing.c_str(), nullptr, nullptr, nullptr), kNoSlot);
  EXPECT_FALSE(told.empty());

  told.clear();
  // The owner's attachment still counts as an engine user, so the runtime keeps answering after
  // this call and the next connect can fail in the ordinary way, with only the callback gone.
  EngineFini();
  EXPECT_EQ(RuntimeConnect(owner, missing.c_str(), nullptr, nullptr, nullptr), kNoSlot);
  EXPECT_NE(owner.sqlcode, 0);
  EXPECT_TRUE(told.empty());
  // Starting again must not bring the old callback back: the same failing connect still leaves the
  // vector empty.
  ASSERT_TRUE(EngineInit());
  EXPECT_EQ(RuntimeConnect(owner, missing.c_str(), nullptr, nullptr, nullptr), kNoSlot);
  EXPECT_TRUE(told.empty());
  DetachSqlca(owner);
  EngineFini();
}

}  // namespace
}  // namespace zm::runtime
