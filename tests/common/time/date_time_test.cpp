/*
 * Checks date-time values, which hold a day count with the time as its fraction, plus flags for
 * which parts are set and whether the value is UTC. The tests follow a value through setting,
 * reading, comparing, splitting, storing as bytes and showing as text, and cover the matching time
 * span type. Getters depend on the flags, so a part that was not set is reported as missing. Tests
 * that read the clock install a fixed one and set the zone first.
 */
#include "common/time/date_time.h"

#include <gtest/gtest.h>

#include "common/text/byte_array.h"
#include "common/text/wide_string.h"
#include "common/time/calendar.h"
#include "platform/time/clock.h"
#include "tests/common/time/scoped_tz.h"

namespace {

using qv_time_test::ScopedTz;

constexpr double kJanuaryFirst1997 = 35431.0;

TEST(DateTimeTest, SettersValidateAndChangeNothingOnFailure) {
  const struct {
    int year, month, day, hour, minute, second;
    int expected;
  } cases[] = {
      {2024, 2, 29, 0, 0, 0, 0},  {2023, 2, 29, 0, 0, 0, -4},  {99, 1, 1, 0, 0, 0, -4},
      {10000, 1, 1, 0, 0, 0, -4}, {2024, 1, 1, 23, 59, 59, 0}, {2024, 1, 1, 24, 0, 0, -4},
      {2024, 1, 1, 0, 60, 0, -4}, {2024, 1, 1, 0, 0, 60, -4},  {2024, 13, 1, 0, 0, 0, -4},
      {2024, 1, 0, 0, 0, 0, -4},  {2024, 1, 1, -1, 0, 0, -4},
  };
  for (const auto& c : cases) {
    // A nonzero start value makes a partial write visible when the setter refuses its input.
    DateTime value(1.25);
    EXPECT_EQ(value.SetDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
    if (c.expected != 0) {
      EXPECT_EQ(value.GetValue(), 1.25);
    }
  }
}

TEST(DateTimeTest, FromTmTakesTheRunTimeFields) {
  std::tm tm{};
  tm.tm_year = 124;  // years since 1900
  tm.tm_mon = 1;     // zero-based
  tm.tm_mday = 29;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 60;  // a leap second stays in its minute
  const DateTime value = DateTime::FromTm(tm);
  EXPECT_EQ(value.GetFlags(), DateTime::kDateAndTime);
  int all[6] = {};
  ASSERT_EQ(value.GetDateTime(&all[0], &all[1], &all[2], &all[3], &all[4], &all[5]), 0);
  // Packs the fields into one decimal number, so one check covers three of them. Year 124 becomes
  // 2024, month 1 becomes February, and second 60 is held at 59.
  EXPECT_EQ(all[0] * 10000 + all[1] * 100 + all[2], 20240229);
  EXPECT_EQ(all[3] * 10000 + all[4] * 100 + all[5], 134559);
}

TEST(DateTimeTest, SetDateKeepsTheTimeAndSetTimeKeepsTheDay) {
  DateTime value;
  // A time alone is a bare fraction, 18/24 = 0.75; setting the date then adds whole days and keeps
  // that fraction.
  ASSERT_EQ(value.SetTime(18, 0, 0), 0);
  EXPECT_EQ(value.GetFlags(), DateTime::kTimeSet);
  EXPECT_EQ(value.GetValue(), 0.75);
  ASSERT_EQ(value.SetDate(1997, 1, 1), 0);
  EXPECT_EQ(value.GetValue(), kJanuaryFirst1997 + 0.75);
  EXPECT_TRUE(value.HasDateAndTime());
  ASSERT_EQ(value.SetTime(6, 0, 0), 0);
  EXPECT_EQ(value.GetValue(), kJanuaryFirst1997 + 0.25);
  // February 30 is refused with both date and time left as they were.
  EXPECT_EQ(value.SetDate(1997, 2, 30), -4);
  EXPECT_EQ(value.GetValue(), kJanuaryFirst1997 + 0.25);
}

TEST(DateTimeTest, GettersNeedTheirPart) {
  DateTime none;
  EXPECT_EQ(none.GetYear(), -1);
  EXPECT_EQ(none.GetHour(), -1);
  int y = 7;
  // Null is accepted for parts the caller does not want, and on failure the given variable keeps
  // its 7.
  EXPECT_EQ(none.GetDate(&y, nullptr, nullptr), -1);
  EXPECT_EQ(y, 7);

  DateTime date;
  date.SetDate(2024, 1, 1);
  EXPECT_EQ(date.GetYear(), 2024);
  EXPECT_EQ(date.GetDayOfWeek(), 1);  // a Monday
  EXPECT_EQ(date.GetMinute(), -1);
  int all[6] = {};
  // GetDateTime needs both parts; a date alone is not read as midnight.
  EXPECT_EQ(date.GetDateTime(&all[0], &all[1], &all[2], &all[3], &all[4], &all[5]), -1);

  DateTime sunday;
  sunday.SetDateTime(2023, 1, 1, 13, 14, 15);
  EXPECT_EQ(sunday.GetDayOfWeek(), 0);
  EXPECT_EQ(sunday.GetDayOfYear(), 1);
  EXPECT_EQ(sunday.GetDateTime(&all[0], &all[1], &all[2], &all[3], &all[4], &all[5]), 0);
  EXPECT_EQ(all[0] * 10000 + all[1] * 100 + all[2], 20230101);
  EXPECT_EQ(all[3] * 10000 + all[4] * 100 + all[5], 131415);
}

TEST(DateTimeTest, LastHalfSecondOfTheDayStaysOnThatDay) {
  // The slack is 1e-7 of a day, 8.64 ms. 86399.99 is 10 ms short of midnight and stays on day 1 at
  // 23:59:59; 86399.9995 is 0.5 ms short and moves to day 2. Elsewhere the seconds round to the
  // nearest.
  const struct {
    double seconds_into_day;
    int day, hour, minute, second;
  } cases[] = {
      {86399.4, 1, 23, 59, 59},   // rounds down
      {86399.6, 1, 23, 59, 59},   // rounds up to 86,400, which would be hour 24
      {86399.99, 1, 23, 59, 59},  // still before the day's 1e-7 slack
      {86399.9995, 2, 0, 0, 0},   // within the slack: already the next day
      {43200.4, 1, 12, 0, 0},    {43200.6, 1, 12, 0, 1},
  };
  for (const auto& c : cases) {
    const DateTime value(kJanuaryFirst1997 + c.seconds_into_day / kSecondsPerDay);
    SCOPED_TRACE(c.seconds_into_day);
    EXPECT_EQ(value.GetDay(), c.day);
    EXPECT_EQ(value.GetHour(), c.hour);
    EXPECT_EQ(value.GetMinute(), c.minute);
    EXPECT_EQ(value.GetSecond(), c.second);
  }
}

TEST(DateTimeTest, ComparisonUsesDaysAndSecondsAndEqualityAlsoTheFlags) {
  DateTime local;
  local.SetDateTime(2024, 1, 31, 23, 59, 59);
  // The UTC flag is set by way of the stored form, whose byte 8 holds the flags, so the number
  // itself stays exactly the same.
  CByteArray bytes;
  local.ToByteArray(bytes);
  *bytes.ElementAt(8) |= DateTime::kUtc;
  DateTime same_value_utc;
  ASSERT_EQ(same_value_utc.FromByteArray(bytes), 0);
  EXPECT_NE(local, same_value_utc);
  // Ordering ignores the flags, so neither value is less although the two are unequal. Code that
  // sorts must not take "neither less" for equality.
  EXPECT_FALSE(local < same_value_utc);
  EXPECT_FALSE(same_value_utc < local);
  EXPECT_EQ((local - same_value_utc).GetDays(), 0.0);

  DateTime later = local;
  // One second past 23:59:59 on January 31 carries into the next month, hence day 1 below.
  later += TimeSpan(0, 0, 0, 1);
  EXPECT_TRUE(later > local);
  EXPECT_TRUE(local < later);
  EXPECT_TRUE(local <= local);
  EXPECT_TRUE(later >= local);
  EXPECT_EQ(later.GetDay(), 1);
  EXPECT_EQ((later - local).GetTotalSeconds(), 1);
  // Half a second apart but in the same second: equal, and the difference is exactly 0.
  DateTime close(local.GetValue() + 0.2 / kSecondsPerDay);
  // 0.2 s past second 59 still rounds to 59, so both values fall in the same second.
  EXPECT_EQ(close, local);
  EXPECT_EQ((close - local).GetDays(), 0.0);
}

TEST(DateTimeTest, DateOnlyAndTimeOnlySplitAValue) {
  const DateTime value(kJanuaryFirst1997 + 0.5);
  const DateTime date = value.DateOnly();
  EXPECT_EQ(date.GetFlags(), DateTime::kDateSet);
  EXPECT_EQ(date.GetValue(), kJanuaryFirst1997);
  const DateTime time = value.TimeOnly();
  EXPECT_EQ(time.GetFlags(), DateTime::kTimeSet);
  EXPECT_EQ(time.GetValue(), 0.5);
  // Asking for a part the value lacks gives a value with no flags, not a zero time or date marked
  // as set.
  EXPECT_EQ(date.TimeOnly().GetFlags(), 0);
  EXPECT_EQ(time.DateOnly().GetFlags(), 0);
}

TEST(TimeSpanTest, TotalSecondsRoundHalvesAwayFromZero) {
  const struct {
    double seconds;
    int32_t expected;
  } cases[] = {{1.5, 2}, {-1.5, -2}, {0.4, 0}, {-0.4, 0}, {86400.0, 86400}, {1e12, INT32_MAX}};
  for (const auto& c : cases) {
    EXPECT_EQ(TimeSpan(c.seconds / kSecondsPerDay).GetTotalSeconds(), c.expected) << c.seconds;
  }
  const TimeSpan span(1, 2, 3, 4);
  // 2 h, 3 min and 4 s are 7200 + 180 + 4 = 7384 seconds on top of the full day.
  EXPECT_EQ(span.GetTotalSeconds(), 86400 + 7384);
  EXPECT_DOUBLE_EQ(span.GetDays(), 1.0 + 7384.0 / 86400.0);
  TimeSpan from_seconds;
  from_seconds.FromSeconds(-90);
  // Parts may be negative and add up: -1 minute and -30 seconds make -90 seconds.
  EXPECT_EQ(from_seconds, TimeSpan(0, 0, -1, -30));
  EXPECT_NE(from_seconds, TimeSpan(0, 0, -1, -31));
}

TEST(DateTimeTest, BinaryFormsAreLittleEndianDoubles) {
  DateTime value;
  value.SetDate(1997, 1, 1);
  // Midnight adds nothing to the number but sets the time flag, so the flags byte below is 0x03
  // and not that of a date alone.
  value.SetTime(0, 0, 0);
  CByteArray bytes;
  ASSERT_EQ(value.ToByteArray(bytes), 0);
  // Eight bytes hold the double 35431.0, lowest byte first, and the ninth holds the flags.
  const uint8_t expected[] = {0x00, 0x00, 0x00, 0x00, 0xE0, 0x4C, 0xE1, 0x40, 0x03};
  EXPECT_EQ(bytes, CByteArray(9, expected));

  DateTime read;
  ASSERT_EQ(read.FromByteArray(bytes), 0);
  EXPECT_EQ(read, value);
  // Eight bytes lack the flags, so reading fails and the earlier value stays.
  EXPECT_EQ(read.FromByteArray(CByteArray(8, expected)), -4);
  EXPECT_EQ(read, value);

  CByteArray span_bytes;
  ASSERT_EQ(TimeSpan(1.5).ToByteArray(span_bytes), 0);
  // A span has no flags, so its form is the 8 bytes of the double alone.
  const uint8_t span_expected[] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(span_bytes, CByteArray(8, span_expected));
  TimeSpan span;
  EXPECT_EQ(span.FromByteArray(CByteArray(7, span_expected)), -4);
  ASSERT_EQ(span.FromByteArray(span_bytes), 0);
  EXPECT_EQ(span.GetDays(), 1.5);

  // 0xFD sets each bit except 0x02. Reading keeps the known flags and drops the stray bits, so
  // they cannot affect later comparisons.
  const uint8_t stray_flags[] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0xFD};
  ASSERT_EQ(read.FromByteArray(CByteArray(9, stray_flags)), 0);
  EXPECT_EQ(read.GetFlags(), DateTime::kUtc | DateTime::kTimeSet);
}

TEST(DateTimeTest, ClockReadingsComeFromTheInstalledClock) {
  // With the zone at UTC, the local text expected below equals the UTC time of the instant.
  ScopedTz tz("UTC0");
  // 2024-02-29 13:45:30.25 UTC.
  const std::chrono::system_clock::time_point instant{std::chrono::milliseconds(1'709'214'330'250)};
  platform::ManualClock clock(instant);
  // Declared after the clock, so it is destroyed before the clock it was given.
  platform::ScopedClock installed(clock);

  EXPECT_EQ(GetUnixSeconds(), 1'709'214'330);
  const DateTime now = DateTime::Now();
  EXPECT_TRUE(now.HasDateAndTime());
  EXPECT_FALSE(now.IsUTC());
  CWideString text;
  now.FormatISO8601(text, false);
  // The quarter second does not show: 30.25 becomes 30.
  EXPECT_EQ(text, u"20240229T134530");

  // 100-nanosecond units since 1583-10-15: the Unix seconds, plus 1970 from 1601, plus 6,288
  // days.
  const uint64_t expected =
      1'709'214'330'250ULL * 10'000 + 116'444'736'000'000'000ULL + 6'288ULL * 864'000'000'000ULL;
  EXPECT_EQ(NextTimestamp(0), expected);
  // The argument is the last timestamp given out. If the clock has not passed it, the result is
  // that value plus 1, even when it lies 100 seconds ahead as in the next check, so timestamps
  // keep rising.
  EXPECT_EQ(NextTimestamp(expected), expected + 1);
  EXPECT_EQ(NextTimestamp(expected + 1'000'000'000), expected + 1'000'000'001);
}

TEST(DateTimeTest, DisplayTextJoinsLongDateAndShortTime) {
  DateTime value;
  value.SetDateTime(2024, 1, 31, 23, 59, 40);
  CWideString text;
  ASSERT_EQ(value.ToDisplayText(text), 0);
  // The 40 seconds are dropped, not rounded up to midnight. Two spaces join the parts, and they
  // are left out when just one part is set.
  EXPECT_EQ(text, u"Wednesday, January 31, 2024  11:59 PM");
  ASSERT_EQ(value.DateOnly().ToDisplayText(text), 0);
  EXPECT_EQ(text, u"Wednesday, January 31, 2024");
  ASSERT_EQ(value.TimeOnly().ToDisplayText(text), 0);
  EXPECT_EQ(text, u"11:59 PM");
  // A value without parts succeeds and empties the target, which still holds the text of the
  // previous call.
  ASSERT_EQ(DateTime().ToDisplayText(text), 0);
  EXPECT_TRUE(text.IsEmpty());
}

}  // namespace
