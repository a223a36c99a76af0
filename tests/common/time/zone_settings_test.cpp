/*
 * Checks how the values under the server's time zone key override the machine's zone and switch
 * daylight time off. The tests write to the registry through the fixture and then ask for the row
 * or a bias with no reload between, so a changed value has to show at the next lookup. The system
 * zone is Sydney's, far from the pinned row 31, so a result tells which source was used.
 */
#include <gtest/gtest.h>

#include "common/time/time_zone.h"
#include "common/time/zone_settings.h"
#include "platform/registry/registry.h"
#include "tests/common/time/scoped_tz.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Registry;
using platform::RegistryHive;
using platform::SystemError;

constexpr char16_t kKey[] =
    u"software\\Quorvane\\Quorvane Messaging Server\\Server\\TimeZoneInformation";

// A machine in Sydney's zone (row 88) with its own registry.
class ZoneSettingsTest : public testing::Test {
 protected:
  ZoneSettingsTest() : tz_("AEST-10AEDT,M10.1.0,M4.1.0/3") {}

  // CreateKey has to succeed for an existing key too, since some tests call this twice. A failed
  // ASSERT leaves just this helper, not the test.
  void SetDword(const char16_t* name, uint32_t value) {
    ASSERT_EQ(machine_.CreateKey(kKey), SystemError::kSuccess);
    ASSERT_EQ(machine_.SetDword(kKey, name, value), SystemError::kSuccess);
  }

  static int32_t BiasMinutes(const DateTime& when, int zone) {
    TimeSpan bias;
    GetZoneBias(when, &bias, zone);
    return bias.GetTotalSeconds() / 60;
  }

  static DateTime July() {
    DateTime value;
    value.SetDateTime(2024, 7, 1, 12, 0, 0);
    return value;
  }

  // Members are built in this order, so the temporary home is in place before the registry object
  // and outlives it.
  qv_test::TempHome home_;
  qv_time_test::ScopedTz tz_;
  Registry machine_{RegistryHive::kLocalMachine};
};

TEST_F(ZoneSettingsTest, WithoutTheKeyTheSystemZoneHolds) {
  EXPECT_EQ(GetCurrentZoneIndex(), 88);
  const ZoneSettings settings = ReadZoneSettings();
  EXPECT_FALSE(settings.key_present);
  EXPECT_FALSE(settings.daylight_disabled);
}

TEST_F(ZoneSettingsTest, ZoneIndexPinsTheMachineRow) {
  SetDword(u"TZIndex", 31);
  EXPECT_EQ(GetCurrentZoneIndex(), 31);
  EXPECT_EQ(GetCurrentZoneName(), u"(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna");
  EXPECT_EQ(BiasMinutes(July(), DateTime::kMachineZone), -120);
  EXPECT_EQ(July().ToUTC().GetHour(), 10);

  // 120 lies past the last row, 88, and gives row 24 rather than the system's row.
  SetDword(u"TZIndex", 120);
  EXPECT_EQ(GetCurrentZoneIndex(), 24);
}

// Once the key exists the system zone no longer counts: a missing value, a string of digits and an
// out-of-range number each end at row 24.
TEST_F(ZoneSettingsTest, KeyWithoutUsableIndexGivesRow24) {
  ASSERT_EQ(machine_.CreateKey(kKey), SystemError::kSuccess);
  EXPECT_EQ(GetCurrentZoneIndex(), 24);
  ASSERT_EQ(machine_.SetString(kKey, u"TZIndex", u"31"), SystemError::kSuccess);
  EXPECT_EQ(GetCurrentZoneIndex(), 24);
  SetDword(u"TZIndex", 0xFFFFFFFF);
  EXPECT_EQ(GetCurrentZoneIndex(), 24);
}

// The setting also reaches rows passed by number: Sydney's January drops from -660 to -600.
TEST_F(ZoneSettingsTest, DisableDstStopsDaylightTimeInEveryRow) {
  SetDword(u"TZIndex", 31);
  SetDword(u"DisableDST", 1);
  EXPECT_EQ(BiasMinutes(July(), 31), -60);
  EXPECT_EQ(BiasMinutes(July(), DateTime::kMachineZone), -60);
  DateTime january;
  january.SetDateTime(2024, 1, 15, 12, 0, 0);
  EXPECT_EQ(BiasMinutes(january, 67), -600);
  EXPECT_EQ(GetDaylightBiasAt(July()), 0);

  SetDword(u"DisableDST", 0);
  EXPECT_EQ(BiasMinutes(July(), 31), -120);
}

TEST_F(ZoneSettingsTest, LibraryThatIgnoresTheSettingsAlwaysAppliesDaylightTime) {
  SetDword(u"TZIndex", 31);
  SetDword(u"DisableDST", 1);
  // Results are collected before the switch is turned back on, and the checks come after it.
  UseServerZoneSettings(false);
  const int index = GetCurrentZoneIndex();
  const int32_t bias = BiasMinutes(July(), 31);
  DateTime january;
  january.SetDateTime(2024, 1, 15, 12, 0, 0);
  const int32_t sydney_summer = BiasMinutes(january, DateTime::kMachineZone);
  UseServerZoneSettings(true);
  EXPECT_EQ(index, 88);
  EXPECT_EQ(bias, -120);
  EXPECT_EQ(sydney_summer, -660);
}

}  // namespace
