#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tests/support/temp_home.h"
#include "vexa/core/folders/data_folders.h"
#include "vexa/core/folders/device_id.h"
#include "vexa/core/folders/folder_plan.h"
#include "vexa/core/folders/server_keys.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/settings_keys.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// True when the text has the shape: "H" stands for an upper-case hex digit, "h" for a
// lower-case one, any other character for itself.
bool HasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    const bool fits = shape[i] == 'H'   ? digit || (c >= 'A' && c <= 'F')
                      : shape[i] == 'h' ? digit || (c >= 'a' && c <= 'f')
                                        : c == shape[i];
    if (!fits) return false;
  }
  return true;
}

TEST(DataFolderPlanTest, FollowsOverrideThenBasePathThenProgramFolder) {
  FolderInputs in;
  in.executable_name = u"client.exe";
  in.program_folder = u"C:\\Apps";
  in.prefix = u"P";
  FolderPlan plan = PlanDataFolders(in);
  EXPECT_EQ(Narrow(plan.data), "C:/Apps/CWData_P/client");
  EXPECT_EQ(Narrow(plan.temp), "C:/Apps/CWData_P/temp/client");
  EXPECT_EQ(Narrow(plan.queue), "C:/Apps/CWData_P/client/VexaQ/client");

  in.base_path = u"/srv/base/";
  plan = PlanDataFolders(in);
  EXPECT_EQ(Narrow(plan.data), "/srv/base/CWData_P/client");

  in.override_text = u"%APPDATA%\\Corp";
  in.app_data_folder = u"/home/u/.local/share/quorvane";
  in.computer_name = u"PC1";
  plan = PlanDataFolders(in);
  EXPECT_EQ(Narrow(plan.data), "/home/u/.local/share/quorvane/Corp/PC1/client");
  EXPECT_EQ(Narrow(plan.queue), "/home/u/.local/share/quorvane/Corp/PC1/client/VexaQ/client");
  EXPECT_EQ(Narrow(plan.temp), "/home/u/.local/share/quorvane/Corp/PC1/temp/client");

  in.override_text = u"/data/";
  plan = PlanDataFolders(in);
  EXPECT_EQ(Narrow(plan.data), "/data/PC1/client");
  EXPECT_EQ(ExecutableBaseName(u"my.app.exe"), u"my");
}

struct ClientFoldersTest : testing::Test {
  qv_test::TempHome home;
  void TearDown() override {
    SetApplicationId(u"");
    SetApplicationPrefix(u"");
    SetApplicationBasePath(u"");
    ResetCoreFolders();
  }
};

TEST_F(ClientFoldersTest, BuiltFoldersArePrivateAndFeedTheCore) {
  SetApplicationBasePath(home.Path().u16string());
  SetApplicationPrefix(u"P");
  BuildDataFolders();
  ASSERT_TRUE(DataFoldersBuilt());
  const std::string base = ExecutableBaseName(GetExecutableName()).empty()
                               ? ""
                               : Narrow(ExecutableBaseName(GetExecutableName()));
  const std::string expected = home.Path().string() + "/CWData_P/" + base;
  EXPECT_EQ(Narrow(GetDataFolder()), expected);
  EXPECT_EQ(Narrow(GetLibraryTempFolder()), home.Path().string() + "/CWData_P/temp/" + base);
  EXPECT_EQ(Narrow(GetQueueFolder()), expected + "/VexaQ/" + base);
  for (const std::u16string& folder : {GetDataFolder(), GetLibraryTempFolder(), GetQueueFolder()}) {
    struct stat info {};
    ASSERT_EQ(::stat(NativePath(folder).c_str(), &info), 0) << Narrow(folder);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  const std::string temp = Narrow(MakeTempFilePath());
  constexpr std::string_view kTempName = "/VO{HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH}";
  ASSERT_GT(temp.size(), kTempName.size()) << temp;
  const size_t name_at = temp.size() - kTempName.size();
  EXPECT_TRUE(HasShape(std::string_view(temp).substr(name_at), kTempName)) << temp;
  EXPECT_NE(temp.substr(0, name_at).find("/temp/"), std::string::npos) << temp;
}

TEST_F(ClientFoldersTest, DeviceIdIsMadeOnceAndCarriesTheApplication) {
  const std::u16string digits = ComposeDeviceId();
  EXPECT_TRUE(HasShape(Narrow(digits), std::string(32, 'h'))) << Narrow(digits);
  EXPECT_EQ(ComposeDeviceId(), digits);
  std::u16string stored;
  platform::Registry(platform::RegistryHive::kCurrentUser)
      .GetString(kMessagingClientKey, u"DeviceID", &stored);
  EXPECT_EQ(stored, digits);

  SetApplicationId(u"Mail");
  EXPECT_EQ(ComposeDeviceId(), digits + u"__Mail");
  SetApplicationPrefix(u"P");
  SetApplicationId(u"P__Mail");
  EXPECT_EQ(ComposeDeviceId(), digits + u"_P__Mail");
  CvoString id;
  GetDeviceId(&id);
  EXPECT_EQ(id.View(), digits + u"_P__Mail");
}

TEST_F(ClientFoldersTest, ConcurrentFirstCallsMakeOneDeviceId) {
  constexpr int kThreads = 4;
  std::vector<std::u16string> ids(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&ids, i] { ids[static_cast<size_t>(i)] = ComposeDeviceId(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::u16string& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(ids[0].size(), 32u);
}

TEST_F(ClientFoldersTest, ServerKeysLiveInTheApplicationsConfigKey) {
  std::u16string text;
  EXPECT_EQ(SetServerPublicKey(u"PK"), -1);  // no application yet
  SetApplicationId(u"My App");
  EXPECT_EQ(GetServerPublicKey(&text), -1);
  EXPECT_EQ(SetServerPublicKey(u"PK"), 0);
  EXPECT_EQ(SetServerAuthKey(u"AK"), 0);
  EXPECT_EQ(SetServerVerificationKey(u"VK"), 0);
  EXPECT_EQ(SetServerAuthKey(nullptr), -1);
  const platform::Registry registry(platform::RegistryHive::kCurrentUser);
  const std::u16string config = u"Software\\Quorvane\\VexaClientLib\\My_App\\Config";
  registry.GetString(config + u"\\Connection", u"ServerVerificationKey", &text);
  EXPECT_EQ(text, u"VK");
  EXPECT_EQ(GetServerAuthKey(&text), 0);
  EXPECT_EQ(text, u"AK");
  EXPECT_EQ(DeleteServerPublicKey(), 0);
  EXPECT_EQ(GetServerPublicKey(&text), -1);
  EXPECT_EQ(DeleteServerPublicKey(), 0);
  EXPECT_EQ(SetServerAuthKey(u""), 0);
  EXPECT_EQ(GetServerAuthKey(&text), 0);
  EXPECT_EQ(text, u"");
}

}  // namespace
}  // namespace vo
