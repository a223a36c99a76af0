#include "tests/vexa/api/library/library_fixture.h"

namespace vexa_library_test {
namespace {

TEST_F(LibraryTest, AnEmptyApplicationIdIsRefusedAndRecorded) {
  for (const char16_t* id : {static_cast<const char16_t*>(nullptr), u""}) {
    EXPECT_EQ(DLL_initInstance(id), VXERR_ClientInit);
    EXPECT_EQ(LastError(),
              std::make_pair(int32_t{VXERR_ClientInit}, std::u16string(u"App ID empty.")));
  }
}

TEST_F(LibraryTest, TheApplicationIdIsSetOnce) {
  EXPECT_EQ(DLL_initInstance(u"Mail"), 0);
  EXPECT_EQ(DLL_initInstance(u"Mail"), 0);
  EXPECT_EQ(DLL_initInstance(u"Other"), VXERR_ClientInit);
  EXPECT_EQ(LastError().second, u"App ID cannot be modified.");
  char16_t* id = nullptr;
  EXPECT_EQ(DLL_getAppId(&id), 0);
  EXPECT_EQ(Take(id), u"Mail");
  char16_t* path = nullptr;
  ASSERT_EQ(DLL_getVexaLogPath(&path), 0);
  const std::string log = ReadFile(Take(path));
  EXPECT_NE(log.find("CVexaPort: initInstance called AGAIN with same app ID"), std::string::npos);
}

TEST_F(LibraryTest, TheSecondFormJoinsPrefixAndInstance) {
  EXPECT_EQ(DLL_initInstance2(u"P", u"Mail"), 0);
  char16_t* id = nullptr;
  EXPECT_EQ(DLL_getAppId(&id), 0);
  EXPECT_EQ(Take(id), u"P__Mail");
  char16_t* path = nullptr;
  ASSERT_EQ(DLL_getVexaLogPath(&path), 0);
  const std::u16string log_path = Take(path);
  EXPECT_NE(log_path.find(u"CWData_P/"), std::u16string::npos)
      << std::string(log_path.begin(), log_path.end());
  EXPECT_EQ(log_path.substr(log_path.size() - 20), u"/P__Mail_vexaLog.txt");
}

TEST_F(LibraryTest, TheThirdFormPutsTheDataFoldersBelowTheBasePath) {
  const std::string base = home_.File("base").string();
  const std::u16string wide_base(base.begin(), base.end());
  EXPECT_EQ(DLL_initInstance3(u"P", wide_base.c_str(), u"Mail"), 0);
  char16_t* path = nullptr;
  ASSERT_EQ(DLL_getVexaLogPath(&path), 0);
  const std::u16string log_path = Take(path);
  EXPECT_EQ(log_path.rfind(wide_base + u"/CWData_P/", 0), 0u)
      << std::string(log_path.begin(), log_path.end());
  EXPECT_TRUE(std::filesystem::exists(std::string(log_path.begin(), log_path.end())));
}

TEST_F(LibraryTest, ProvisioningIsRefusedOnceConfiguredAndNeedsItsFile) {
  StartAs(u"App");
  EXPECT_EQ(DLL_isConfigured(), 0);
  const std::u16string missing = u"/nonexistent/provisioning.cfg";
  EXPECT_EQ(DLL_provisionApplicationIfRequired(missing.c_str(), 1), VXERR_ProvisionFileMissing);
  const std::string file = home_.File("setup.cfg").string();
  std::ofstream(file) << "servername=relay.example\nserverport=8443\ncompanyid=acme\n"
                         "username=inspector\nactivationcode=A1B2C3\n";
  const std::u16string wide_file(file.begin(), file.end());
  EXPECT_EQ(DLL_provisionApplicationIfRequired(wide_file.c_str(), 1), 0);
  EXPECT_NE(DLL_isConfigured(), 0);
  EXPECT_EQ(Property(2), u"8443");
  EXPECT_EQ(DLL_provisionApplicationIfRequired(missing.c_str(), 1), VXERR_AlreadyProvisioned);
  EXPECT_EQ(DLL_provisionApplicationIfRequired(nullptr, 0), VXERR_ReprovisionRefused);
  EXPECT_EQ(LastError().first, VXERR_ReprovisionRefused);
}

TEST_F(LibraryTest, UnconfiguredClientAndBinaryAreRefused) {
  StartAs(u"App");
  EXPECT_EQ(DLL_initClient(), VXERR_NotConfigured);
  EXPECT_EQ(LastError().second, u"Connection not configured.");
  VXHandle binary = 0;
  EXPECT_EQ(DLL_createVOBinary(u"cookie^10", 0, &binary), VXERR_NotConfigured);
  EXPECT_EQ(binary, 0u);
  // Without a client these do nothing.
  EXPECT_EQ(DLL_suspendConnection(), 0);
  EXPECT_EQ(DLL_resumeConnection(), 0);
  EXPECT_EQ(DLL_resetBackoff(), 0);
}

TEST_F(LibraryTest, PlatformTypesOutsideTheRangeAreRefused) {
  StartAs(u"App");
  EXPECT_EQ(DLL_setPlatform(11), VXERR_ParamWrongType);
  EXPECT_EQ(DLL_setPlatform(10), 0);
  EXPECT_EQ(DLL_isFullZarnInstalled(), 0);
}

TEST_F(LibraryTest, TraceFilesNeedBothNames) {
  StartAs(u"App");
  EXPECT_EQ(DLL_addTraceFileForUpload(u"/tmp", nullptr), VXERR_NullArgument);
  EXPECT_EQ(DLL_addTraceFileForUpload(nullptr, u"a.txt"), VXERR_NullArgument);
  EXPECT_EQ(DLL_addTraceFileForUpload(u"/tmp", u"a.txt"), 0);
}

TEST_F(LibraryTest, FreeSpaceIsThatOfTheNamedOrTheCurrentFolder) {
  const std::string here = std::filesystem::current_path().string();
  for (const std::u16string& folder :
       {std::u16string(here.begin(), here.end()), std::u16string()}) {
    uint64_t available = 0, total = 0, free = 0;
    ASSERT_EQ(DLL_GetDiskFreeSpaceEx(folder.empty() ? nullptr : folder.c_str(), &available, &total,
                                     &free),
              1);
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, free);
    EXPECT_LE(free, total);
  }
  EXPECT_EQ(DLL_GetDiskFreeSpaceEx(u"/no/such/folder", nullptr, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace vexa_library_test
