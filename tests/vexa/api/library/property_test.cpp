#include "tests/vexa/api/library/library_fixture.h"

namespace vexa_library_test {
namespace {

constexpr int32_t kServerName = 1;
constexpr int32_t kServerPort = 2;
constexpr int32_t kUseHttps = 20;
constexpr int32_t kActivationCode = 10002;
constexpr int32_t kServerVerificationKey = 10004;
constexpr int32_t kUnknownId = 999999;

TEST_F(LibraryTest, PropertiesReadStoredValuesDefaultsAndRefuseUnknownIds) {
  StartAs(u"App");
  char16_t* value = nullptr;
  int32_t type = -1;
  ASSERT_EQ(DLL_getProperty(kUseHttps, &value, &type), 0);
  EXPECT_EQ(Take(value), u"0");
  EXPECT_EQ(type, VXTYPE_Boolean);
  ASSERT_EQ(DLL_setProperty(kServerName, u"host.example"), 0);
  ASSERT_EQ(DLL_getProperty(kServerName, &value, &type), 0);
  EXPECT_EQ(Take(value), u"host.example");
  EXPECT_EQ(type, VXTYPE_String);

  EXPECT_EQ(DLL_getProperty(kUnknownId, &value, &type), VXERR_ImportFailed);
  EXPECT_EQ(LastError().second, u"VexaLibrary: getProperty FAILED -- id=999999 error=2");
}

TEST_F(LibraryTest, BadPortValuesNameTheStoresReason) {
  StartAs(u"App");
  const struct {
    const char16_t* value;
    int32_t native;
  } cases[] = {
      {u"0", VXPROP_BelowMinimum}, {u"65536", VXPROP_AboveMaximum}, {u"", VXPROP_ValueRequired}};
  for (const auto& c : cases) {
    EXPECT_EQ(DLL_setProperty(kServerPort, c.value), VXERR_SetProperty);
    const auto [code, message] = LastError();
    EXPECT_EQ(code, VXERR_SetProperty);
    EXPECT_EQ(
        message, u"VexaLibrary: setProperty FAILED - error=" + [](uint32_t n) {
          const std::string s = std::to_string(n);
          return std::u16string(s.begin(), s.end());
        }(static_cast<uint32_t>(c.native)));
  }
}

TEST_F(LibraryTest, TheActivationCodeNeverReachesTheLog) {
  StartAs(u"App");
  ASSERT_EQ(DLL_setProperty(kActivationCode, u"Sec-4711"), 0);
  EXPECT_EQ(Property(kActivationCode), u"Sec-4711");
  char16_t* path = nullptr;
  ASSERT_EQ(DLL_getVexaLogPath(&path), 0);
  const std::string log = ReadFile(Take(path));
  EXPECT_NE(log.find("id=10002 Value='XXXXX'"), std::string::npos);
  EXPECT_EQ(log.find("Sec-4711"), std::string::npos);
}

TEST_F(LibraryTest, ConnectionPropertiesReportAChangedServerOnlyOnceConfigured) {
  StartAs(u"App");
  // The first configuration is new but changes nothing that was known.
  EXPECT_EQ(DLL_setConnectionProperties2(u"a.example", 80, u"c", u"u", u"code", 1, u"/"), 0);
  EXPECT_EQ(Property(kUseHttps), u"1");
  EXPECT_EQ(LastError(), std::make_pair(int32_t{0}, std::u16string()));
  EXPECT_EQ(DLL_setConnectionProperties2(u"a.example", 80, u"c", u"u", u"code", 1, u"/"), 0);
  EXPECT_EQ(DLL_setConnectionProperties2(u"b.example", 80, u"c", u"u", u"code", 1, u"/"),
            VX_ServerSettingsChanged);
  EXPECT_EQ(Property(kServerName), u"b.example");
  int32_t protocol = 0;
  EXPECT_EQ(DLL_ServerVersionInfo_getVoProtocolVersion(&protocol), 0);
  EXPECT_EQ(protocol, 11);
  // The short form keeps the stored HTTPS switch.
  EXPECT_EQ(DLL_setConnectionProperties(u"b.example", 80, u"c", u"u", u"code"), 0);
  EXPECT_EQ(Property(kUseHttps), u"1");
  // The first value that fails stops the group; what came before stays stored.
  EXPECT_EQ(DLL_setConnectionProperties2(u"c.example", 0, u"c", u"u", u"code", 1, u"/"),
            VXERR_SetProperty);
  EXPECT_EQ(Property(kServerName), u"c.example");
  EXPECT_EQ(Property(kServerPort), u"80");
}

TEST_F(LibraryTest, ThePinnedServerKeyCanBeForgotten) {
  StartAs(u"App");
  ASSERT_EQ(DLL_setProperty(kServerVerificationKey, u"ABCDEF"), 0);
  EXPECT_EQ(DLL_clearVerificationKey(), 0);
  EXPECT_EQ(Property(kServerVerificationKey), u"");
  EXPECT_EQ(DLL_clearVerificationKey(), 0);
}

TEST_F(LibraryTest, VersionRecordStartsEmpty) {
  StartAs(u"App");
  int32_t parts[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_EQ(DLL_ServerVersionInfo_getLastRefreshTime(&parts[0], &parts[1], &parts[2], &parts[3],
                                                     &parts[4], &parts[5]),
            0);
  for (int32_t part : parts) EXPECT_EQ(part, 0);
  EXPECT_EQ(DLL_ServerVersionInfo_setRefreshPeriod(-5), 0);
  int32_t period = -1;
  EXPECT_EQ(DLL_ServerVersionInfo_getRefreshPeriod(&period), 0);
  EXPECT_EQ(period, 0);
  char16_t* text = nullptr;
  EXPECT_EQ(DLL_ServerVersionInfo_getClientVersionString(&text), 0);
  EXPECT_EQ(Take(text), u"3.0.13.8778");
  int32_t capable = -1;
  EXPECT_EQ(DLL_IsServerCapableOf(0, u"jvo", &capable), VXERR_NotConfigured);
  // A reset that succeeds does not hand back an earlier call's error.
  EXPECT_EQ(DLL_ServerVersionInfo_reset(), 0);
}

}  // namespace
}  // namespace vexa_library_test
