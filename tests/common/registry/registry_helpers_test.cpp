#include "common/registry/registry_helpers.h"

#include <string>

#include <gtest/gtest.h>

#include "common/registry/server_settings.h"
#include "common/text/split_join.h"
#include "platform/text/utf.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Registry;
using platform::RegistryType;
using platform::SystemError;

constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
constexpr char16_t kKey[] = u"Software\\Quorvane\\Test";

class RegistryHelpersTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(user_.CreateKey(kKey), SystemError::kSuccess); }

  qv_test::TempHome home_;
  Registry user_{kUser};
  Registry machine_{kMachine};
};

TEST_F(RegistryHelpersTest, ShortStringReaderRefusesLongValuesAndKeepsItsOutput) {
  const std::u16string fits(129, u'f');
  const std::u16string too_long(130, u'x');
  ASSERT_EQ(user_.SetString(kKey, u"Fits", fits), SystemError::kSuccess);
  ASSERT_EQ(user_.SetString(kKey, u"Long", std::u16string(200, u'x')), SystemError::kSuccess);
  ASSERT_EQ(user_.SetString(kKey, u"JustOver", too_long), SystemError::kSuccess);

  CWideString out(u"unchanged");
  EXPECT_TRUE(ReadRegistryString(kKey, u"Fits", out, kUser));
  EXPECT_EQ(std::u16string(out.View()), fits);
  out = u"unchanged";
  EXPECT_FALSE(ReadRegistryString(kKey, u"JustOver", out, kUser));
  EXPECT_FALSE(ReadRegistryString(kKey, u"Long", out, kUser));
  EXPECT_FALSE(ReadRegistryString(kKey, u"Missing", out, kUser));
  EXPECT_FALSE(ReadRegistryString(u"Software\\Missing", u"Fits", out, kUser));
  EXPECT_EQ(out, u"unchanged");

  EXPECT_TRUE(TryReadRegistryString(kUser, kKey, u"Long", out));
  EXPECT_EQ(out.GetLength(), 200);
  ReadRegistryStringValue(out, kUser, kKey, u"Long");
  EXPECT_EQ(out.GetLength(), 200);
  ReadRegistryStringValue(out, kUser, kKey, u"Missing");
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(ReadRegistryStringOrDefault(kUser, kKey, u"Missing", u"fallback"), u"fallback");
  EXPECT_EQ(ReadRegistryStringOrDefault(kUser, kKey, u"Fits", u"fallback").GetLength(), 129);
  EXPECT_FALSE(ReadRegistryStringWithDefault(kUser, kKey, u"Missing", CWideString(u"d"), out));
  EXPECT_EQ(out, u"d");
}

// Data without a terminator ends at the end of the data, not at whatever lies beyond it.
TEST_F(RegistryHelpersTest, StringReadersStopAtTheTerminatorOrTheEndOfTheData) {
  const uint8_t unterminated[] = {'A', 0, 'B', 0};
  const uint8_t odd[] = {'A', 0, 'B', 0, 'C'};
  const uint8_t inner_zero[] = {'A', 0, 0, 0, 'B', 0};
  ASSERT_EQ(user_.SetBinary(kKey, u"Unterminated", unterminated), SystemError::kSuccess);
  ASSERT_EQ(user_.SetBinary(kKey, u"Odd", odd), SystemError::kSuccess);
  ASSERT_EQ(user_.SetBinary(kKey, u"InnerZero", inner_zero), SystemError::kSuccess);
  ASSERT_EQ(user_.SetBinary(kKey, u"Empty", {}), SystemError::kSuccess);
  const struct {
    const char16_t* name;
    const char16_t* text;
  } cases[] = {{u"Unterminated", u"AB"}, {u"Odd", u"AB"}, {u"InnerZero", u"A"}, {u"Empty", u""}};
  for (const auto& c : cases) {
    CWideString out(u"stale");
    EXPECT_TRUE(ReadRegistryString(kKey, c.name, out, kUser)) << platform::Utf16ToUtf8(c.name);
    EXPECT_EQ(std::u16string(out.View()), c.text) << platform::Utf16ToUtf8(c.name);
    EXPECT_TRUE(TryReadRegistryString(kUser, kKey, c.name, out)) << platform::Utf16ToUtf8(c.name);
    EXPECT_EQ(std::u16string(out.View()), c.text) << platform::Utf16ToUtf8(c.name);
  }
}

TEST_F(RegistryHelpersTest, DwordReadersTakeUpToFourBytesOfAnyType) {
  ASSERT_EQ(user_.SetDword(kKey, u"Zero", 0), SystemError::kSuccess);
  ASSERT_EQ(user_.SetDword(kKey, u"Two", 2), SystemError::kSuccess);
  ASSERT_EQ(user_.SetString(kKey, u"Seven", u"7"), SystemError::kSuccess);  // 37 00 00 00
  ASSERT_EQ(user_.SetQword(kKey, u"Wide", 5), SystemError::kSuccess);
  const uint8_t two_bytes[] = {0x34, 0x12};
  ASSERT_EQ(user_.SetBinary(kKey, u"Short", two_bytes), SystemError::kSuccess);

  EXPECT_EQ(ReadRegistryDwordOrDefault(kUser, kKey, u"Zero", 99), 0u);
  EXPECT_EQ(ReadRegistryDwordOrDefault(kUser, u"Software\\Missing", u"Zero", 99), 99u);
  EXPECT_EQ(ReadRegistryDwordOrDefault(kUser, kKey, u"Wide", 99), 99u) << "8 bytes do not fit";
  uint32_t value = 0;
  EXPECT_TRUE(ReadRegistryDword(kKey, u"Seven", &value, kUser));
  EXPECT_EQ(value, 0x37u);
  EXPECT_TRUE(TryReadRegistryDword(kUser, kKey, u"Short", &value));
  EXPECT_EQ(value, 0x1234u);
  EXPECT_FALSE(ReadRegistryDwordWithDefault(kUser, kKey, u"Missing", 42, &value));
  EXPECT_EQ(value, 42u);
  EXPECT_TRUE(ReadRegistryDwordWithDefault(kUser, kKey, u"Two", 42, &value));
  EXPECT_EQ(value, 2u);

  bool flag = false;
  EXPECT_TRUE(ReadRegistryBoolWithDefault(kUser, kKey, u"Two", false, &flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(ReadRegistryBoolWithDefault(kUser, kKey, u"Missing", true, &flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(ReadRegistryBoolOrDefault(kUser, kKey, u"Zero", true));
  EXPECT_TRUE(ReadRegistryBoolOrDefault(kUser, kKey, u"Missing", true));
  EXPECT_TRUE(TryReadRegistryBool(kUser, kKey, u"Zero", &flag));
  EXPECT_FALSE(flag);
}

TEST_F(RegistryHelpersTest, WritersNeedAnExistingKeyAndWriteWindowsTypes) {
  EXPECT_FALSE(WriteRegistryDword(kUser, u"Software\\Quorvane\\Absent", u"V", 1));
  EXPECT_FALSE(RegistryKeyExists(kUser, u"Software\\Quorvane\\Absent"));

  EXPECT_TRUE(WriteRegistryDword(kUser, kKey, u"D", 0x0A0B0C0D));
  EXPECT_TRUE(WriteRegistryBool(kUser, kKey, u"B", true));
  EXPECT_TRUE(WriteRegistryString(kUser, kKey, u"S", CWideString(u"hi")));
  const struct {
    const char16_t* name;
    RegistryType type;
    std::vector<uint8_t> data;
  } cases[] = {{u"D", RegistryType::kDword, {0x0D, 0x0C, 0x0B, 0x0A}},
               {u"B", RegistryType::kDword, {1, 0, 0, 0}},
               {u"S", RegistryType::kString, {'h', 0, 'i', 0, 0, 0}}};
  for (const auto& c : cases) {
    platform::RegistryValue value;
    ASSERT_EQ(user_.QueryValue(kKey, c.name, &value), SystemError::kSuccess);
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.data, c.data);
  }
  EXPECT_TRUE(DeleteRegistryValue(kUser, kKey, u"d"));
  EXPECT_FALSE(DeleteRegistryValue(kUser, kKey, u"d"));
}

TEST_F(RegistryHelpersTest, KeysAreCreatedListedAndDeleted) {
  EXPECT_FALSE(CreateRegistrySubKey(kUser, u"Software\\Nowhere", u"Child"));
  EXPECT_FALSE(RegistryKeyExists(kUser, u"Software\\Nowhere"));
  for (const char16_t* child : {u"Modified", u"Advanced", u"connection"}) {
    EXPECT_TRUE(CreateRegistrySubKey(kUser, kKey, child));
  }
  EXPECT_TRUE(CreateRegistrySubKey(kUser, kKey, u"Modified"));  // opens the existing one
  EXPECT_TRUE(CreateRegistrySubKey(kUser, u"Software\\Quorvane\\Test\\Modified", u"3"));
  EXPECT_TRUE(CreateRegistrySubKey(kUser, u"Software\\Quorvane\\Test\\Modified\\3", u"Deep"));

  CWideStringList names = EnumRegistrySubKeys(kUser, kKey);
  CWideString joined;
  ASSERT_EQ(JoinWideStrings(names, u",", joined), 0);
  EXPECT_EQ(joined, u"Advanced,connection,Modified");
  EXPECT_EQ(EnumRegistrySubKeys(kUser, u"Software\\Nowhere").GetCount(), 0);

  const char16_t modified[] = u"Software\\Quorvane\\Test\\Modified";
  EXPECT_FALSE(DeleteRegistryKey(kUser, modified)) << "it has sub-keys";
  EXPECT_FALSE(DeleteRegistryKeyTree(kUser, u""));
  EXPECT_FALSE(DeleteRegistryKeyTree(kUser, nullptr));
  EXPECT_TRUE(DeleteRegistryKeyTree(kUser, modified));
  EXPECT_FALSE(RegistryKeyExists(kUser, modified));
  EXPECT_FALSE(RegistryKeyExists(kUser, u"Software\\Quorvane\\Test\\Modified\\3\\Deep"));
  EXPECT_TRUE(RegistryKeyExists(kUser, u"Software\\Quorvane\\Test\\Advanced"));
  EXPECT_FALSE(DeleteRegistryKeyTree(kUser, modified));
  EXPECT_TRUE(DeleteRegistryKey(kUser, u"Software\\Quorvane\\Test\\Advanced"));
}

TEST_F(RegistryHelpersTest, ServerSettingsAndTheirDefaults) {
  EXPECT_EQ(GetSyncTimeout(), 0u);
  EXPECT_EQ(GetAuthTimeout(), 120000u);
  EXPECT_EQ(GetInstallationMode(), 0u);
  EXPECT_FALSE(IsNotesDetected());
  EXPECT_FALSE(IsExchangeDetected());

  ASSERT_EQ(machine_.CreateKey(kServerSettingsKey), SystemError::kSuccess);
  ASSERT_EQ(machine_.CreateKey(kInstallationSettingsKey), SystemError::kSuccess);
  EXPECT_EQ(GetAuthTimeout(), 120000u) << "a key without the value";
  ASSERT_EQ(machine_.SetDword(kServerSettingsKey, u"SyncTimeout", 30), SystemError::kSuccess);
  ASSERT_EQ(machine_.SetDword(kServerSettingsKey, u"AuthTimeout", 0), SystemError::kSuccess);
  ASSERT_EQ(machine_.SetDword(kInstallationSettingsKey, u"Mode", 3), SystemError::kSuccess);
  ASSERT_EQ(machine_.SetDword(kInstallationSettingsKey, u"Notes Detected", 2),
            SystemError::kSuccess);
  ASSERT_EQ(machine_.SetDword(kInstallationSettingsKey, u"Exchange Detected", 0),
            SystemError::kSuccess);
  EXPECT_EQ(GetSyncTimeout(), 30000u);
  EXPECT_EQ(GetAuthTimeout(), 0u);
  EXPECT_EQ(GetInstallationMode(), 3u);
  EXPECT_TRUE(IsNotesDetected());
  EXPECT_FALSE(IsExchangeDetected());

  // Seconds beyond what 32 bits of milliseconds hold do not wrap round to a short time.
  ASSERT_EQ(machine_.SetDword(kServerSettingsKey, u"SyncTimeout", 5000000), SystemError::kSuccess);
  EXPECT_EQ(GetSyncTimeout(), 0xFFFFFFFFu);
}

}  // namespace
