#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quorvane/zmprov.h"
#include "tests/support/temp_home.h"
#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"

namespace {

bool AcceptAll(zm::DatabaseObject&, std::string_view, std::string_view) { return true; }

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(ManagerExportsTest, DropRefusesARunningDatabaseAndDeletesAStoppedOne) {
  qv_test::TempHome home;
  int32_t code = 1;
  char16_t text[ZM_ERROR_TEXT_CHARS] = u"stale";
  const std::string path = home.File("d.zdb").string();
  const std::u16string dbf = Wide("DBF=" + path);
  // Before the engine starts the manager answers -739.
  EXPECT_EQ(ZMNativeDBMgrDropDatabase(dbf.c_str(), &code, text), 0);
  EXPECT_EQ(code, ZM_SQLE_NOT_INITIALISED);
  EXPECT_EQ(text[0], u'\0');

  ASSERT_TRUE(zm::runtime::EngineInit());
  zm::runtime::SetConnectAuthenticator(AcceptAll);
  zm::SQLCA owner{};
  ASSERT_TRUE(zm::runtime::AttachSqlca(owner));
  ASSERT_NE(zm::runtime::RuntimeCreateDatabase(owner, ("DBF=" + path).c_str(), nullptr),
            zm::runtime::kNoSlot);
  EXPECT_EQ(ZMNativeDBMgrDropDatabase(dbf.c_str(), &code, text), 0);
  EXPECT_EQ(code, ZM_SQLE_DROP_RUNNING_DATABASE);
  EXPECT_EQ(std::u16string(text), Wide(path));
  EXPECT_TRUE(std::filesystem::exists(path));

  zm::runtime::DetachSqlca(owner);
  EXPECT_EQ(ZMNativeDBMgrDropDatabase(dbf.c_str(), &code, text), 1);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  zm::runtime::SetConnectAuthenticator(nullptr);
  zm::runtime::EngineFini();
}

// A connection is refused while the engine is down, though its database is there to open: it
// must not become the engine's first user itself.
TEST(ManagerExportsTest, OpenIsRefusedBeforeTheEngineStartsAndAfterItCloses) {
  qv_test::TempHome home;
  const std::u16string dbf = Wide("DBF=" + home.File("o.zdb").string());
  int32_t code = 1;
  char16_t text[ZM_ERROR_TEXT_CHARS] = u"stale";
  ASSERT_TRUE(zm::runtime::EngineInit());
  ASSERT_EQ(ZMNativeDBMgrCreateDatabase(dbf.c_str(), nullptr, &code, text), 1) << code;
  zm::runtime::EngineFini();

  int32_t status = -1;
  ZMConnString* list = ZMNativeConnStringCreate(dbf.c_str(), &status);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ZMNativeConnOpen(list, &code, text), nullptr);
  EXPECT_EQ(code, ZM_SQLE_NOT_INITIALISED);
  EXPECT_EQ(text[0], u'\0');

  ASSERT_TRUE(zm::runtime::EngineInit());
  ZMConnection* connection = ZMNativeConnOpen(list, &code, text);
  ASSERT_NE(connection, nullptr) << code;
  ZMNativeConnClose(connection, &code, nullptr);
  EXPECT_EQ(code, 0);
  ZMNativeConnStringDestroy(list);
  zm::runtime::EngineFini();
}

}  // namespace
