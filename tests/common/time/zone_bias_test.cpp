/*
 * Checks the bias and daylight flag of given zone rows, the conversions of DateTime between local
 * time, UTC and other zones, and the row picked for the machine from its TZ string. The fixture
 * switches the server's settings off around each test, so that the rows' own rules decide. Tests
 * that depend on the machine's zone set it through ScopedTz, while the others pass a row number.
 * The chosen machine row is kept between lookups, so the order of the machine-row cases matters.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/text/wide_string.h"
#include "common/time/time_zone.h"
#include "common/time/zone_settings.h"
#include "tests/common/time/scoped_tz.h"

namespace {

using qv_time_test::ScopedTz;

DateTime Local(int year, int month, int day, int hour, int minute, int second) {
  DateTime value;
  EXPECT_EQ(value.SetDateTime(year, month, day, hour, minute, second), 0);
  return value;
}

// The detour through ToUTC keeps the clock reading and marks the value as UTC, which makes the
// lookup read it in standard time.
DateTime Utc(int year, int month, int day, int hour, int minute, int second) {
  return Local(year, month, day, hour, minute, second).ToUTC(24);  // row 24: bias 0, no rules
}

// The minutes are what must be added to local time to reach UTC, so zones east of Greenwich are
// negative: at -120, 12:00 in Berlin is 10:00 UTC.
struct Bias {
  int32_t minutes;
  bool daylight;
};

Bias BiasOf(const DateTime& when, int zone) {
  TimeSpan span;
  // Starts as true so that a lookup that never writes the flag fails the standard-time cases.
  bool daylight = true;
  EXPECT_EQ(GetZoneBias(when, &span, zone, &daylight), 0);
  return {span.GetTotalSeconds() / 60, daylight};
}

// The rows' own rules, without the server's settings.
class ZoneBiasTest : public testing::Test {
 protected:
  // The switch outlives the fixture, so the destructor has to turn it back on for later tests in
  // the same process.
  ZoneBiasTest() { UseServerZoneSettings(false); }
  ~ZoneBiasTest() override { UseServerZoneSettings(true); }
};

// A local reading equal to the daylight start still counts as standard time, but a UTC reading
// equal to it is already daylight time. In row 11, 07:00 UTC less 300 minutes is 02:00, the hour
// of change; on the last day 06:30 UTC becomes 01:30 and is still daylight time. Southern rows
// have daylight time across the new year, hence the January and December cases.
TEST_F(ZoneBiasTest, NorthernAndSouthernRules) {
  const struct {
    const char* what;
    DateTime when;
    int zone;
    int32_t minutes;
    bool daylight;
  } cases[] = {
      {"Berlin in July", Local(2024, 7, 1, 12, 0, 0), 31, -120, true},
      {"Berlin in January", Local(2024, 1, 15, 12, 0, 0), 31, -60, false},
      {"Berlin just before the change", Local(2024, 3, 31, 1, 59, 59), 31, -60, false},
      {"Berlin at the change", Local(2024, 3, 31, 2, 0, 0), 31, -60, false},
      {"Berlin just after the change", Local(2024, 3, 31, 2, 0, 1), 31, -120, true},
      {"Berlin's last daylight second", Local(2024, 10, 27, 2, 59, 59), 31, -120, true},
      {"Sydney in January", Local(2024, 1, 15, 12, 0, 0), 67, -660, true},
      {"Sydney in June", Local(2024, 6, 15, 12, 0, 0), 67, -600, false},
      {"Sydney in late December", Local(2024, 12, 31, 23, 0, 0), 67, -660, true},
      {"Auckland in March", Local(2024, 3, 1, 0, 0, 0), 74, -780, true},
      {"Santiago in January", Local(2024, 1, 10, 0, 0, 0), 16, 180, true},
      {"Santiago in July", Local(2024, 7, 10, 0, 0, 0), 16, 240, false},
      {"Cairo in May", Local(2024, 5, 1, 0, 0, 0), 34, -180, true},
      {"Hawaii has no rules", Local(2024, 7, 1, 0, 0, 0), 2, 600, false},
      {"no daylight time in row 27", Local(2024, 7, 1, 0, 0, 0), 27, 0, false},
      {"row 27 in January", Local(2024, 1, 1, 0, 0, 0), 27, 0, false},
      {"Eastern, new rules, in March", Local(2024, 3, 20, 12, 0, 0), 80, 240, true},
      {"Eastern, old rules, in March", Local(2024, 3, 20, 12, 0, 0), 11, 300, false},
      // UTC readings are taken in standard time, also against the change to standard time.
      {"Eastern UTC in July", Utc(2024, 7, 1, 12, 0, 0), 11, 240, true},
      {"Eastern UTC at daylight start", Utc(2024, 4, 7, 7, 0, 0), 11, 240, true},
      {"Eastern UTC a second earlier", Utc(2024, 4, 7, 6, 59, 59), 11, 300, false},
      {"Eastern UTC 06:30 on the last day", Utc(2024, 10, 27, 6, 30, 0), 11, 240, true},
      {"Eastern UTC 07:00 on the last day", Utc(2024, 10, 27, 7, 0, 0), 11, 300, false},
  };
  for (const auto& c : cases) {
    const Bias bias = BiasOf(c.when, c.zone);
    EXPECT_EQ(bias.minutes, c.minutes) << c.what;
    EXPECT_EQ(bias.daylight, c.daylight) << c.what;
  }
}

// With no date there is no month to hold against the rules, so the standard bias applies.
TEST_F(ZoneBiasTest, TimeWithoutDateIsAlwaysStandardTime) {
  DateTime time;
  time.SetTime(12, 0, 0);
  EXPECT_EQ(BiasOf(time, 31).minutes, -60);
  EXPECT_EQ(BiasOf(time, 67).minutes, -600);
}

TEST_F(ZoneBiasTest, ConversionsBetweenLocalUtcAndOtherZones) {
  ScopedTz tz(qv_time_test::kCentralEurope);
  const DateTime summer = Local(2024, 7, 1, 12, 0, 0);
  const DateTime utc = summer.ToUTC();
  EXPECT_TRUE(utc.IsUTC());
  EXPECT_EQ(utc.GetHour(), 10);
  // A value already in the wanted form comes back unchanged; shifting it a second time would give
  // 08:00.
  EXPECT_EQ(utc.ToUTC(), utc);
  EXPECT_EQ(utc.ToLocal(), summer);
  EXPECT_EQ(summer.ToLocal(), summer);
  EXPECT_EQ(summer.ToUTC(67).GetHour(), 2);  // 12:00 in Sydney's winter

  // ToZone starts from the machine's zone: 12:00 is 10:00 UTC, which is 06:00 at bias 240 and
  // 20:00 at bias -600.
  const DateTime in_new_york = summer.ToZone(80);
  EXPECT_FALSE(in_new_york.IsUTC());
  EXPECT_EQ(in_new_york.GetHour(), 6);
  const DateTime in_sydney = summer.ToZone(67);
  EXPECT_EQ(in_sydney.GetHour(), 20);
  // This is the daylight part alone, -60 of the full -120.
  EXPECT_EQ(GetDaylightBiasAt(summer), -60);
  EXPECT_EQ(GetDaylightBiasAt(Local(2024, 1, 1, 0, 0, 0)), 0);
  EXPECT_TRUE(CurrentZoneHasDaylightBias());

  // A value without a time keeps its value and only changes its flag.
  DateTime date;
  date.SetDate(2024, 7, 1);
  EXPECT_EQ(date.ToUTC().GetValue(), date.GetValue());
  EXPECT_TRUE(date.ToUTC().IsUTC());
}

TEST_F(ZoneBiasTest, MachineRowComesFromTheSystemRules) {
  const struct {
    const char* tz;
    int expected;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 28},
      {"CST6CDT,M4.1.0,M10.5.0", 9},  // row 7's rules are reported as row 9
      {"CST6CDT,M3.2.0,M11.1.0", 81},
      {"XXX3YYY,M4.2.0,M9.4.0", 20},  // no row: the last of its bias
      // No row: standard time from February, before October's daylight time. (Once chosen,
      // row 18 stays while the bias is 180, so this case comes after the one above.)
      {"BRT3BRST,M10.2.0,M2.4.0", 18},
      {"IST-2IDT,M3.4.5,M9.3.0", 38},      // Jerusalem's shape
      {"IST-1GMT0,M10.5.0,M3.5.0/1", 25},  // Dublin, turned around
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 88},
      {"UTC0", 24},
      {"<+0515>-5:15", 24},  // no row has the bias
  };
  {
    // The row an earlier test chose stays while it matches: start from one that none of the
    // cases matches.
    ScopedTz tz("UTC0");
    EXPECT_EQ(GetCurrentZoneIndex(), 24);
  }
  for (const auto& c : cases) {
    ScopedTz tz(c.tz);
    EXPECT_EQ(GetCurrentZoneIndex(), c.expected) << c.tz;
  }
  ScopedTz tz("HST10");
  EXPECT_EQ(GetCurrentZoneName(), u"(GMT-10:00) Hawaii");
  EXPECT_FALSE(CurrentZoneHasDaylightBias());
}

TEST_F(ZoneBiasTest, ParallelConversionsShareTheZoneCache) {
  ScopedTz tz(qv_time_test::kCentralEurope);
  const DateTime summer = Local(2024, 7, 1, 12, 0, 0);
  std::atomic<int> wrong{0};
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // The lambdas hold references to locals, which stay valid because the threads are joined
    // before the test returns. Mismatches are counted atomically and checked once after the join.
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (GetCurrentZoneIndex() != 28 || summer.ToUTC().GetHour() != 10) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
