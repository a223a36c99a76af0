#include "platform/time/posix_zone_rule.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct ChangeCase {
  uint16_t month;
  uint16_t week;
  uint16_t day_of_week;
  uint16_t hour;
};

void ExpectChange(const ZoneChange& actual, const ChangeCase& expected, const char* what) {
  EXPECT_EQ(actual.year, 0) << what;
  EXPECT_EQ(actual.month, expected.month) << what;
  EXPECT_EQ(actual.week, expected.week) << what;
  EXPECT_EQ(actual.day_of_week, expected.day_of_week) << what;
  EXPECT_EQ(actual.hour, expected.hour) << what;
  EXPECT_EQ(actual.minute, 0) << what;
}

TEST(PosixZoneRuleTest, ReadsZonesAsBiasesAndChanges) {
  const struct {
    const char* rule;
    int32_t bias;
    int32_t daylight_bias;
    ChangeCase standard_start;
    ChangeCase daylight_start;
    const char* standard_name;
    const char* daylight_name;
  } cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", 300, -60, {11, 1, 0, 2}, {3, 2, 0, 2}, "EST", "EDT"},
      {"CST6CDT", 360, -60, {11, 1, 0, 2}, {3, 2, 0, 2}, "CST", "CDT"},  // default rules
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, -60, {4, 1, 0, 3}, {10, 1, 0, 2}, "AEST", "AEDT"},
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", -720, -60, {4, 1, 0, 3}, {9, 5, 0, 2}, "NZST", "NZDT"},
      // Dublin: the rule's standard time is the summer clock and its "daylight" time, one hour
      // behind, the winter clock. Turned around: winter is standard, summer daylight time.
      {"IST-1GMT0,M10.5.0,M3.5.0/1", 0, -60, {10, 5, 0, 2}, {3, 5, 0, 1}, "GMT", "IST"},
      {"<+0330>-3:30<+0430>,J79/24,J263/24", -210, -60, {}, {}, "+0330", "+0430"},
      {"<+0545>-5:45", -345, 0, {}, {}, "+0545", "+0545"},
      {"UTC0", 0, 0, {}, {}, "UTC", "UTC"},
      {"<-03>3", 180, 0, {}, {}, "-03", "-03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const auto zone = ParsePosixZoneRule(c.rule, 2024);
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(zone->bias, c.bias);
    EXPECT_EQ(zone->standard_bias, 0);
    EXPECT_EQ(zone->daylight_bias, c.daylight_bias);
    EXPECT_EQ(zone->standard_name, c.standard_name);
    EXPECT_EQ(zone->daylight_name, c.daylight_name);
    if (c.standard_start.month != 0) {
      ExpectChange(zone->standard_start, c.standard_start, "standard start");
      ExpectChange(zone->daylight_start, c.daylight_start, "daylight start");
    }
  }
}

TEST(PosixZoneRuleTest, DaysOfTheYearBecomeFixedDatesOfTheYearGiven) {
  // J counts without February 29, a bare number from 0 with it.
  const auto julian = ParsePosixZoneRule("AAA3BBB,J60/0,J365/23:30", 2024);
  ASSERT_TRUE(julian.has_value());
  EXPECT_EQ(julian->daylight_start.year, 2024);
  EXPECT_EQ(julian->daylight_start.month, 3);
  EXPECT_EQ(julian->daylight_start.day, 1);
  EXPECT_EQ(julian->daylight_start.hour, 0);
  EXPECT_EQ(julian->standard_start.month, 12);
  EXPECT_EQ(julian->standard_start.day, 31);
  EXPECT_EQ(julian->standard_start.hour, 23);
  EXPECT_EQ(julian->standard_start.minute, 30);

  const auto zero_based = ParsePosixZoneRule("AAA3BBB,59,365", 2024);
  ASSERT_TRUE(zero_based.has_value());
  EXPECT_EQ(zero_based->daylight_start.month, 2);
  EXPECT_EQ(zero_based->daylight_start.day, 29);
  EXPECT_EQ(zero_based->standard_start.month, 12);
  EXPECT_EQ(zero_based->standard_start.day, 31);
}

TEST(PosixZoneRuleTest, ChangeTimesOutsideTheDayAreHeldToIt) {
  const auto zone = ParsePosixZoneRule("<-02>2<-01>,M3.5.0/-1,M10.5.0/25", 2024);
  ASSERT_TRUE(zone.has_value());
  EXPECT_EQ(zone->daylight_start.hour, 0);
  EXPECT_EQ(zone->daylight_start.minute, 0);
  EXPECT_EQ(zone->standard_start.hour, 23);
  EXPECT_EQ(zone->standard_start.minute, 59);
  EXPECT_EQ(zone->standard_start.second, 59);
}

TEST(PosixZoneRuleTest, RejectsMalformedRules) {
  for (const char* rule :
       {"", "E5", "EST", "EST5EDT,M13.1.0,M1.1.0", "EST5EDT,M3.0.0,M11.1.0",
        "EST5EDT,M3.2.7,M11.1.0", "EST5EDT,M3.2.0", "EST5EDT,M3.2.0,M11.1.0x", "EST25", "<EST5",
        "<>5", "EST5EDT,J0,J100", "EST5EDT,366,1", "EST5EDT,M3.2.0/168,M11.1.0", "EST5:60"}) {
    EXPECT_FALSE(ParsePosixZoneRule(rule, 2024).has_value()) << rule;
  }
}

TEST(PosixZoneRuleTest, FormatsOffsetsAsRulesWriteThem) {
  EXPECT_EQ(FormatPosixOffset(18000), "5");
  EXPECT_EQ(FormatPosixOffset(-3600), "-1");
  EXPECT_EQ(FormatPosixOffset(-20700), "-5:45");
  EXPECT_EQ(FormatPosixOffset(12615), "3:30:15");
  EXPECT_EQ(FormatPosixOffset(0), "0");
}

}  // namespace
}  // namespace platform
