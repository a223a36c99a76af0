#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/data_protection.h"
#include "tests/vexa/core/settings/settings_test_support.h"
#include "vexa/core/settings/client_settings.h"
#include "vexa/core/settings/settings_keys.h"

namespace vo {
namespace {

struct Notice {
  uint32_t id;
  PropertyType type;
  std::u16string text;
};
std::vector<Notice>* g_notices = nullptr;
void Remember(uint32_t id, PropertyType type, const char16_t* text) {
  if (g_notices != nullptr) g_notices->push_back({id, type, text});
}

struct ClientSettingsTest : testing::Test, test::SettingsFixture {
  std::vector<Notice> notices;
  void SetUp() override {
    g_notices = &notices;
    settings.SetChangeCallback(&Remember);
  }
  void TearDown() override { g_notices = nullptr; }
};

TEST_F(ClientSettingsTest, ApplicationIdBecomesKeyName) {
  EXPECT_EQ(settings.config_path(), test::kConfig);
  EXPECT_EQ(settings.app_name(), u"My_App_1");
  EXPECT_EQ(registry.KeyExists(test::kConfig), platform::SystemError::kSuccess);
}

TEST_F(ClientSettingsTest, SetValueChecksRangesAndTypes) {
  const std::u16string long_user(513, u'u');
  struct Case {
    uint32_t id;
    const char16_t* text;
    uint32_t code;
  } cases[] = {
      {2, u"0", 0x80100000},
      {2, u"65536", 0x80100001},
      {2, u"", 0x80100004},
      {2, u"12a", 13},
      {2, u"4294967295", 0x80100001},
      {2, u"5002", 0},
      {1300, u"29", 0x80100000},
      {1300, u"1800", 0},
      {302, u"0", 0},
      {3, u"", 0},
      {10001, u"", 0x80100004},
      {10001, long_user.c_str(), 0x80100001},
      {10002, u"", 0},
      {10002, u"12345678901", 0x80100001},
      {20, u"true", 0x80100002},
      {20, u"1", 0},
      {2, nullptr, 13},
      {424242, u"1", 2},
      {301, u"101", 0x80100001},
      {1803, u"", 0x80100004},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings.SetValue(c.id, c.text), c.code)
        << c.id << " '"
        << (c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text))
                   : "null")
        << "'";
  }
  EXPECT_EQ(Dword(u"\\Connection", u"ServerPort"), 5002u);
  EXPECT_EQ(Dword(u"\\Connection", u"UseHTTPS"), 1u);
  EXPECT_EQ(settings.GetNumber(1300), 1800u);
}

TEST_F(ClientSettingsTest, ChangesBelowTenThousandAreRecordedForTheServer) {
  ASSERT_EQ(settings.SetValue(3, u"acme"), 0u);
  EXPECT_EQ(Dword(u"\\Modified\\3", u"PropId"), 3u);
  EXPECT_EQ(String(u"\\Modified\\3", u"Value"), u"acme");
  ASSERT_EQ(settings.SetValue(10001, u"joe"), 0u);
  EXPECT_FALSE(KeyExists(u"\\Modified\\10001"));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].id, 3u);
  EXPECT_EQ(notices[0].type, PropertyType::kString);
  EXPECT_EQ(notices[0].text, u"acme");
  EXPECT_EQ(settings.GetText(10001), u"joe");

  // Accepted, never stored.
  EXPECT_EQ(settings.SetValue(11200, u"R1"), 0u);
  std::u16string text;
  EXPECT_NE(settings.ReadText(11200, &text), 0u);
  EXPECT_EQ(settings.GetText(11200), u"");
}

TEST_F(ClientSettingsTest, UnchangedValueWritesNothingButDisplayOnlyStillRefuses) {
  ASSERT_EQ(settings.SetValue(1300, u"60"), 0u);
  settings.ClearModified();
  notices.clear();
  EXPECT_EQ(settings.SetValue(1300, u"60"), 0u);
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(KeyExists(u"\\Modified\\1300"));

  ASSERT_EQ(settings.SetDisplayMode(1300, kDisplayOnly), 0u);
  EXPECT_EQ(settings.GetDisplayMode(1300), kDisplayOnly);
  EXPECT_EQ(settings.SetValue(1300, u"60"), 19u);
  EXPECT_EQ(settings.SetValue(1300, u"90"), 19u);
  EXPECT_EQ(settings.GetNumber(1300), 60u);
}

TEST_F(ClientSettingsTest, FailedWriteLeavesModifiedEntryAsItWasAndCallsNoOne) {
  // PeakFreq has no range, so the overflowing number passes the checks and fails the write.
  ASSERT_EQ(settings.SetValue(2501, u"5"), 0u);
  notices.clear();
  EXPECT_EQ(settings.SetValue(2501, u"99999999999"), 0x80100001u);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(String(u"\\Modified\\2501", u"Value"), u"5");
  EXPECT_EQ(settings.GetNumber(2501), 5u);

  EXPECT_EQ(settings.SetValue(2502, u"4294967295"), 0x80100001u);
  EXPECT_FALSE(KeyExists(u"\\Modified\\2502"));
  EXPECT_TRUE(notices.empty());
}

TEST_F(ClientSettingsTest, WriteValueConvertsAsTheRunTimeDoes) {
  EXPECT_EQ(settings.WriteValue(2503, u"12abc"), 0u);
  EXPECT_EQ(settings.GetNumber(2503), 12u);
  EXPECT_EQ(settings.WriteValue(2503, u"x"), 0u);
  EXPECT_EQ(settings.GetNumber(2503), 0u);
  EXPECT_EQ(settings.WriteValue(100, u"7"), 0u);
  EXPECT_EQ(settings.GetText(100), u"1");
  EXPECT_EQ(settings.WriteValue(100, u"10"), 0x80100002u);
  // A stored boolean of 5 reads as it is.
  registry.SetDword(test::kConfig + u"\\Calendar", u"Enabled", 5);
  EXPECT_EQ(settings.GetText(100), u"5");
}

TEST_F(ClientSettingsTest, ServerChangesGoToSubfoldersAndTimestampOnlyMovesForward) {
  ASSERT_EQ(settings.ApplyServerChange(601, u"sig", u"a\\b%", u"20240102T030405", 1), 0u);
  EXPECT_EQ(String(u"\\Outbox\\a%5Cb%25", u"Signature"), u"sig");
  EXPECT_EQ(Dword(u"\\Outbox\\a%5Cb%25", u"Signature_DisplayMode"), 1u);
  EXPECT_EQ(settings.GetDisplayMode(601), 0);  // the folder key's mode only
  std::u16string text;
  EXPECT_EQ(settings.ReadText(601, &text, u"a\\b%"), 0u);
  EXPECT_EQ(text, u"sig");
  EXPECT_EQ(settings.ReadTimestamp(), u"20240102T030405");

  ASSERT_EQ(settings.ApplyServerChange(1300, u"100", u"", u"20230101T000000", 1), 0u);
  EXPECT_EQ(settings.ReadTimestamp(), u"20240102T030405");
  EXPECT_EQ(settings.GetNumber(1300), 100u);
  EXPECT_EQ(settings.GetDisplayMode(1300), 1);
  EXPECT_FALSE(KeyExists(u"\\Modified\\1300"));
  EXPECT_EQ(EncodeSubfolder(u"%5C"), u"%255C");
}

TEST_F(ClientSettingsTest, ChangeSetSkipsDomainAndDropsEntriesWithoutId) {
  ASSERT_EQ(settings.SetValue(7, u"corp"), 0u);
  ASSERT_EQ(settings.SetValue(1, u"srv"), 0u);
  registry.CreateKey(test::kConfig + u"\\Modified\\99");
  std::vector<ChangeRecord> records;
  ASSERT_TRUE(settings.CollectChangeSet(&records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, 1u);
  EXPECT_EQ(records[0].value, u"srv");
  EXPECT_EQ(records[0].subfolder, u"");
  EXPECT_TRUE(KeyExists(u"\\Modified\\7"));
  EXPECT_FALSE(KeyExists(u"\\Modified\\99"));
  settings.ClearModified();
  EXPECT_FALSE(KeyExists(u"\\Modified\\7"));
  EXPECT_FALSE(KeyExists(u"\\Modified\\1"));
}

TEST_F(ClientSettingsTest, ResetToDefaultsKeepsConnectionAndReportsVersionAndModel) {
  ASSERT_EQ(settings.SetValue(1, u"srv"), 0u);
  ASSERT_EQ(settings.SetValue(10001, u"joe"), 0u);
  ASSERT_EQ(settings.SetValue(10004, u"KEY"), 0u);
  ASSERT_EQ(settings.SetValue(2000, u"notes"), 0u);
  ASSERT_EQ(settings.WriteValue(1200, u"Workstation 6.1"), 0u);
  registry.SetString(test::kConfig, u"SERVER PUBLIC KEY", u"PK");
  ASSERT_EQ(settings.ApplyServerChange(1300, u"100", u"", u"20240101T000000", 0), 0u);

  EXPECT_TRUE(settings.ResetToDefaults());
  std::u16string text;
  EXPECT_NE(settings.ReadText(2000, &text), 0u);
  EXPECT_EQ(settings.GetText(1), u"srv");
  EXPECT_EQ(settings.GetText(10001), u"joe");
  EXPECT_EQ(settings.GetText(10004), u"KEY");
  EXPECT_EQ(settings.GetText(1401), u"3.0.13.8778");
  EXPECT_EQ(settings.GetText(1200), u"Workstation 6.1");
  EXPECT_EQ(settings.GetNumber(1300), 240u);
  EXPECT_EQ(settings.ReadTimestamp(), u"");
  EXPECT_TRUE(KeyExists(u"\\Modified\\1401"));
  EXPECT_TRUE(KeyExists(u"\\Modified\\1200"));
  EXPECT_FALSE(KeyExists(u"\\Modified\\1"));
  EXPECT_EQ(String(u"", u"SERVER PUBLIC KEY"), u"PK");
}

TEST_F(ClientSettingsTest, DefaultsAndRowsWithoutDefault) {
  std::u16string text;
  EXPECT_EQ(settings.GetNumber(3102), 0u);
  EXPECT_EQ(settings.DefaultText(3102, &text), 13u);
  EXPECT_EQ(settings.GetNumber(2), 5001u);
  EXPECT_EQ(settings.GetNumber(1304), 1u);
  EXPECT_EQ(settings.GetNumber(1), 0u);
  EXPECT_EQ(settings.GetText(3001), u"http://<host>:<port>/KDQ/ZarnNotification");
  EXPECT_EQ(settings.DefaultText(424242, &text), 2u);
}

TEST_F(ClientSettingsTest, ConfiguredOnlyWhenConnectionValuesAreStoredAndNotEmpty) {
  EXPECT_FALSE(settings.IsConfigured());
  ASSERT_EQ(settings.SetValue(1, u"srv"), 0u);
  ASSERT_EQ(settings.SetValue(10001, u"joe"), 0u);
  ASSERT_EQ(settings.SetValue(10002, u"abc"), 0u);
  EXPECT_FALSE(settings.IsConfigured());  // the port is only a default
  ASSERT_EQ(settings.SetValue(2, u"5001"), 0u);
  EXPECT_TRUE(settings.IsConfigured());
  ASSERT_EQ(settings.SetValue(10002, u""), 0u);
  EXPECT_FALSE(settings.IsConfigured());
}

TEST_F(ClientSettingsTest, CredentialsAreSealedInTheHiveAndReadInTheClear) {
  ASSERT_EQ(settings.SetValue(10002, u"ZQ7WX3PK9A"), 0u);
  ASSERT_EQ(settings.SetValue(1804, u"Hunter2Pass"), 0u);
  const std::u16string stored = String(u"\\Connection", u"ActivationCode");
  EXPECT_TRUE(platform::IsProtectedText(stored));
  EXPECT_TRUE(platform::IsProtectedText(String(u"\\Modified\\1804", u"Value")));
  EXPECT_EQ(settings.GetText(10002), u"ZQ7WX3PK9A");
  std::vector<ChangeRecord> records;
  settings.CollectChangeSet(&records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value, u"Hunter2Pass");

  const std::filesystem::path hive =
      platform::Registry::HivePath(platform::RegistryHive::kCurrentUser);
  for (const std::string suffix : {"", "-wal", "-journal"}) {
    std::ifstream file(hive.string() + suffix, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    for (const std::u16string_view secret :
         {std::u16string_view(u"ZQ7WX3PK9A"), std::u16string_view(u"Hunter2Pass")}) {
      const std::string wide(reinterpret_cast<const char*>(secret.data()), secret.size() * 2);
      EXPECT_EQ(bytes.find(wide), std::string::npos) << suffix;
      EXPECT_EQ(bytes.find(std::string(secret.begin(), secret.end())), std::string::npos);
    }
  }

  // A value written in the clear earlier still reads.
  registry.SetString(test::kConfig + u"\\Credentials", u"IMAPPassword", u"plain");
  EXPECT_EQ(settings.GetText(1705), u"plain");
  EXPECT_FALSE(settings.Differs(1705, u"plain"));
}

TEST_F(ClientSettingsTest, ClearAllKeepsValuesOfConfigItself) {
  ASSERT_EQ(settings.SetValue(1, u"srv"), 0u);
  registry.SetDword(test::kConfig, u"RefreshAllData", 1);
  EXPECT_TRUE(settings.ClearAll());
  EXPECT_FALSE(KeyExists(u"\\Connection"));
  EXPECT_FALSE(KeyExists(u"\\Modified"));
  EXPECT_EQ(Dword(u"", u"RefreshAllData"), 1u);
}

}  // namespace
}  // namespace vo
