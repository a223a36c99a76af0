/*
 * Checks how the layer reads its settings from the machine's registry and from a settings file,
 * and how a CRC-64 is compared. The tests write values into the registry of a temporary home
 * folder and read them through the layer's getters. The getters cache what they read, so
 * ResetDbSettingsCache has to run between a change and the next read of a setting already asked
 * for.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/connection/db_settings.h"
#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/db/value/text_functions.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tests/support/temp_home.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

// The machine's registry hive of a fresh home folder, with the layer's caches forgotten.
class MachineSettingsTest : public ::testing::Test {
 protected:
  // The cache outlives a single test, so it is dropped before and after: old values cannot reach
  // this test, and its own cannot leak into the next.
  MachineSettingsTest() { ResetDbSettingsCache(); }
  ~MachineSettingsTest() override { ResetDbSettingsCache(); }

  // A failed ASSERT leaves only this helper, and the calling test goes on.
  void Set(const char16_t* key, const char16_t* name, const std::u16string& text) {
    ASSERT_EQ(machine_.CreateKey(key), platform::SystemError::kSuccess);
    ASSERT_EQ(machine_.SetString(key, name, text), platform::SystemError::kSuccess);
  }

  qv_test::TempHome home_;
  platform::Registry machine_{platform::RegistryHive::kLocalMachine};
};

TEST_F(MachineSettingsTest, ThrottlesAndCodesComeFromTheRegistry) {
  // With nothing in the registry the getters return their defaults.
  EXPECT_EQ(GetConnectionThrottle(), 2000);
  EXPECT_EQ(GetCursorThrottle(), 47);
  EXPECT_EQ(GetConnectionFailureCodes(kTrelmDBType), u"-308");
  EXPECT_EQ(GetConnectionFailureCodes(kVescorDBType), u"");

  ASSERT_EQ(machine_.CreateKey(kClientLibDbKey), platform::SystemError::kSuccess);
  ASSERT_EQ(machine_.SetDword(kClientLibDbKey, kCursorThrottleValue, 3),
            platform::SystemError::kSuccess);
  Set(kServerDbKey, kTrelmFailureCodesValue, u"-308,-85");
  ResetDbSettingsCache();
  EXPECT_EQ(GetCursorThrottle(), 3);
  EXPECT_EQ(GetConnectionFailureCodes(kTrelmDBType), u"-308,-85");

  Set(kServerKey, kTrelmConnectionStringValue, u"UAByAG8AdgBpAGQAZQByAD0AWAA=");
  EXPECT_EQ(GetTrelmConnectionString(), u"Provider=X");
}

TEST_F(MachineSettingsTest, VescorStringComesFromItsSettingsFile) {
  EXPECT_THROW(GetVescorConnectionString(), DBException);  // no server name anywhere
  const std::string bin = home_.Path().string();
  Set(kServerRootKey, kBinPathValue, platform::Utf8ToUtf16(bin));
  {
    // The inner block closes the stream, so the text is on disk before the settings are read.
    std::ofstream ini(home_.File("vxbsettings.ini"));
    // Only the [cwrt] section counts: the name under [Other] must be ignored, and the spaces
    // around db7 are dropped.
    ini << "[Other]\nSERVER_NAME=wrong\n[cwrt]\n server_type = 2\nSERVER_NAME = db7\n";
  }
  ResetDbSettingsCache();
  EXPECT_EQ(GetVescorConnectionString(),
            u"Provider=Vescor.OLEDB.1;User ID=vxbsys;Persist Security Info=False;Vescor Security "
            u"Mode=VXB_IGNORERIGHTS;Vescor Filter Options=RESPECT_WHEN_COUNTING;Vescor Server "
            u"Type=VXB_REMOTE_SERVER;Data Source=db7\\CRW\\CRW.dct");
}

TEST(Crc64MatchesTest, ComparesBothHalves) {
  const char* check = "123456789";
  // The length 9 leaves out the string's closing zero, which would change the checksum.
  const CByteArray bytes(9, reinterpret_cast<const uint8_t*>(check));
  EXPECT_TRUE(Crc64Matches(0x62EC59E3u, 0xF1A4F00Au, bytes));
  EXPECT_FALSE(Crc64Matches(0xF1A4F00Au, 0x62EC59E3u, bytes));
}

}  // namespace
}  // namespace com_Telmora_Corrowin_dblayer
