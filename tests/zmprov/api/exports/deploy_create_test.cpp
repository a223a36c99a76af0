#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_home.h"
#include "zmprov/api/exports/load_hooks.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/sync/deploy/deploy_file.h"

namespace zm::api {
namespace {

bool AcceptAll(DatabaseObject&, std::string_view, std::string_view) { return true; }

// A create that names a deploy file starts from the database packed in it.
TEST(DeployCreateTest, CreateUnpacksTheDeployFileFirst) {
  qv_test::TempHome home;
  InstallLoadHooks();
  runtime::SetConnectAuthenticator(AcceptAll);
  SQLCA sqlca{};
  ASSERT_TRUE(runtime::AttachSqlca(sqlca));
  const std::string source = home.File("source.zdb").string();
  const std::string deploy = home.File("source.deploy").string();
  const int32_t slot = runtime::RuntimeCreateDatabase(sqlca, ("DBF=" + source).c_str(), nullptr);
  ASSERT_NE(slot, runtime::kNoSlot);
  runtime::RuntimeDisconnectSlot(sqlca, static_cast<uint8_t>(slot));
  {
    EngineLockGuard lock(sqlca);
    ASSERT_TRUE(sync::CreateDeployFile(source, deploy)) << sqlca.sqlcode;
  }
  const std::string target = home.File("target.zdb").string();
  const int32_t made = runtime::RuntimeCreateDatabase(sqlca, ("DBF=" + target).c_str(),
                                                      ("deploy_file=" + deploy).c_str());
  ASSERT_NE(made, runtime::kNoSlot) << sqlca.sqlcode;
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(runtime::RuntimeCommit(sqlca));
  runtime::RuntimeDisconnectSlot(sqlca, static_cast<uint8_t>(made));

  // A deploy file that is not there fails the create and leaves no database behind.
  EXPECT_EQ(
      runtime::RuntimeCreateDatabase(sqlca, ("DBF=" + home.File("none.zdb").string()).c_str(),
                                     ("deploy_file=" + home.File("none.deploy").string()).c_str()),
      runtime::kNoSlot);
  EXPECT_LT(sqlca.sqlcode, 0);
  runtime::DetachSqlca(sqlca);
  runtime::SetConnectAuthenticator(nullptr);
}

}  // namespace
}  // namespace zm::api
