#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "tests/support/temp_home.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/folders/data_folders.h"
#include "vexa/core/param/params.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/property_table.h"

namespace {

int refreshes = 0;
void CountRefresh() { ++refreshes; }

TEST(RefreshAgent, OnlyInitRefreshesAndKeepsTheConnection) {
  qv_test::TempHome home;
  vo::SetApplicationId(u"App");
  vo::VOInitialize();
  vo::BuildDataFolders();
  vo::CClientApp* app = vo::CClientApp::GetInstance();
  vo::CClientSettings& settings = app->settings();
  ASSERT_EQ(settings.WriteValue(vo::kPropServerName, u"host.example"), 0u);
  ASSERT_EQ(settings.WriteValue(vo::kPropGroupwareType, u"mail"), 0u);
  refreshes = 0;
  app->callbacks().refresh = &CountRefresh;
  const platform::Registry registry(platform::RegistryHive::kCurrentUser);
  uint32_t flag = 0;

  vo::CRefreshDataVexa agent(app);
  vo::CvoParams params;
  // The method's name is compared exactly: another spelling is only logged.
  agent.Invoke(u"init", &params);
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(settings.GetText(vo::kPropGroupwareType), u"mail");
  EXPECT_NE(registry.GetDword(settings.config_path(), vo::kRefreshAllDataValue, &flag),
            platform::SystemError::kSuccess);

  agent.Invoke(u"Init", &params);
  EXPECT_EQ(refreshes, 1);
  ASSERT_EQ(registry.GetDword(settings.config_path(), vo::kRefreshAllDataValue, &flag),
            platform::SystemError::kSuccess);
  EXPECT_EQ(flag, 1u);
  // The data goes back to its defaults, but not the connection, which is reported back.
  std::u16string value;
  EXPECT_NE(settings.ReadText(vo::kPropGroupwareType, &value), 0u);
  EXPECT_EQ(settings.GetText(vo::kPropServerName), u"host.example");
  bool server_reported = false;
  std::vector<vo::ChangeRecord> pending;
  settings.CollectChangeSet(&pending);
  for (const vo::ChangeRecord& record : pending) {
    server_reported |= record.id == vo::kPropServerName && record.value == u"host.example";
  }
  EXPECT_TRUE(server_reported);
  app->callbacks().refresh = nullptr;
}

struct Status {
  int32_t status = -1;
  int32_t kind = -1;
  int32_t code = -1;
  std::u16string text;
};
Status last_status;
void KeepStatus(int32_t status, int32_t kind, int32_t code, const char16_t* text) {
  last_status = {status, kind, code, text != nullptr ? text : u"(none)"};
}

TEST(ClientStatus, EachChangeIsStoredAndReachesTheApplication) {
  qv_test::TempHome home;
  vo::SetApplicationId(u"App");
  vo::VOInitialize();
  vo::BuildDataFolders();
  vo::CClientApp* app = vo::CClientApp::GetInstance();
  app->callbacks().status = &KeepStatus;
  vo::CQuilletVexaClient client(app, u"host.example", 80, u"c", u"user", u"code");
  client.OnConnectionStatus(3, 17, 550, u"no route");
  const platform::Registry registry(platform::RegistryHive::kCurrentUser);
  uint32_t stored = 0;
  ASSERT_EQ(registry.GetDword(vo::kConnectStatusKey, vo::kConnectStatusValue, &stored),
            platform::SystemError::kSuccess);
  EXPECT_EQ(stored, 3u);
  // The seconds stay inside: the application hears the status, the kind and the error.
  EXPECT_EQ(last_status.status, 3);
  EXPECT_EQ(last_status.kind, vo::kStatusKindClient);
  EXPECT_EQ(last_status.code, 550);
  EXPECT_EQ(last_status.text, u"no route");
  app->callbacks().status = nullptr;
}

}  // namespace
