/*
 * Checks the arithmetic that turns dates into day counts and back. Known values fix the origin,
 * then random counts are compared with the standard library's calendar, which serves as an
 * independent reference. The remaining tests cover dates before the origin, validity limits, the
 * split of a value into day and time of day, and numbers too large to be dates.
 */
#include "common/time/calendar.h"

#include <chrono>
#include <random>

#include <gtest/gtest.h>

#include "common/time/date_time.h"

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Day 0 of the count, computed independently of the code under test.
const sys_days kDayZero = sys_days(year(1899) / month(12) / day(30));

TEST(CalendarTest, KnownDaysHaveTheirCounts) {
  // DateSerial takes a zero-based month but a one-based day, so (1997, 0, 1) is January 1.
  EXPECT_EQ(DateSerial(1997, 0, 1), 35431.0);
  EXPECT_EQ(DateSerial(1900, 0, 1), 2.0);
  EXPECT_EQ(DateSerial(1899, 11, 30), 0.0);
  EXPECT_EQ(DateSerial(1899, 11, 29), -1.0);
  EXPECT_EQ(DateSerial(2024, 2, 1), 45352.0);  // 2024-03-01, after a leap day
  EXPECT_EQ(DaysBeforeYear(1900), 0);
  // Counted from 1900: 97 years of 365 days are 35,405, plus 24 leap days from 1904 to 1996.
  // January 1, 1997 is 2 more, as 1900-01-01 is already day 2.
  EXPECT_EQ(DaysBeforeYear(1997), 35429);
  EXPECT_EQ(DaysBeforeYear(1899), -365);
}

TEST(CalendarTest, RandomDatesAgreeWithCivilDayArithmetic) {
  std::mt19937 random(20240229);
  const int first = static_cast<int>(DateSerial(kMinValidYear, 0, 1));
  const int last = static_cast<int>(DateSerial(kMaxValidYear, 11, 31));
  std::uniform_int_distribution<int> pick(first, last);
  for (int i = 0; i < 20000; ++i) {
    const int count = pick(random);
    const sys_days civil = kDayZero + days(count);
    const year_month_day expected(civil);
    const int y = static_cast<int>(expected.year());
    const int m = static_cast<int>(static_cast<unsigned>(expected.month()));
    const int d = static_cast<int>(static_cast<unsigned>(expected.day()));
    SCOPED_TRACE(testing::Message() << "day " << count << " = " << y << "-" << m << "-" << d);

    ASSERT_EQ(DateSerial(y, m - 1, d), static_cast<double>(count));
    // Before day 0 this needs rounding down, not toward zero: count -3 becomes -2.25, which still
    // belongs to day -3.
    DateTime value(count + 0.75);  // the time of day must not move the date
    int year_out = 0;
    int month_out = 0;
    int day_out = 0;
    ASSERT_EQ(value.GetDate(&year_out, &month_out, &day_out), 0);
    ASSERT_EQ(year_out, y);
    ASSERT_EQ(month_out, m);
    ASSERT_EQ(day_out, d);
    const std::chrono::weekday weekday(civil);
    // Both sides count weekdays from Sunday as 0.
    ASSERT_EQ(value.GetDayOfWeek(), static_cast<int>(weekday.c_encoding()));
    const sys_days new_year = sys_days(expected.year() / month(1) / day(1));
    // The day of the year starts at 1, while the difference of two dates starts at 0.
    ASSERT_EQ(value.GetDayOfYear(), (civil - new_year).count() + 1);
    ASSERT_EQ(value.GetHour(), 18);
  }
}

TEST(CalendarTest, DatesBefore1900RoundTrip) {
  // The rows lie around day 0 and down to year 100, the lowest valid one; 1600 is a century year
  // that has a leap day.
  const struct {
    int year, month, day;
  } cases[] = {{1896, 3, 1}, {1899, 12, 31}, {1899, 12, 30}, {1600, 2, 29}, {100, 1, 1}};
  for (const auto& c : cases) {
    DateTime value;
    ASSERT_EQ(value.SetDate(c.year, c.month, c.day), 0);
    int y = 0;
    int m = 0;
    int d = 0;
    ASSERT_EQ(value.GetDate(&y, &m, &d), 0);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

TEST(CalendarTest, LeapYearsAndValidity) {
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_FALSE(IsValidDate(99, 1, 1));
  EXPECT_FALSE(IsValidDate(10000, 1, 1));
  EXPECT_FALSE(IsValidDate(2024, 4, 31));
  EXPECT_FALSE(IsValidDate(2024, 0, 1));
  EXPECT_TRUE(IsValidTime(23, 59, 59));
  EXPECT_FALSE(IsValidTime(24, 0, 0));
  EXPECT_FALSE(IsValidTime(0, -1, 0));
}

TEST(CalendarTest, DayPartsAbsorbRoundingBelowMidnight) {
  // 5e-8 of a day is about 4 ms. That close to midnight the value counts as the next day, and its
  // fraction must be 0 rather than slightly negative.
  const double hair_below = 35432.0 - 5e-8;
  EXPECT_EQ(FloorDay(hair_below), 35432.0);
  EXPECT_EQ(DayFraction(hair_below), 0.0);
  EXPECT_EQ(SecondsOfDay(hair_below), 0);
  // The fraction runs forward from the day's start even below zero: -0.25 is 18:00 on day -1.
  EXPECT_EQ(FloorDay(-0.25), -1.0);
  EXPECT_EQ(DayFraction(-0.25), 0.75);
  EXPECT_EQ(SecondsOfDay(35431.5), 43200);
  EXPECT_EQ(TimeFraction(12, 0, 0), 0.5);
}

TEST(CalendarTest, ValuesBeyondTheCalendarDoNotSplit) {
  // Converting such a double to an integer is undefined in C++, so the split has to refuse it
  // first.
  EXPECT_FALSE(SplitYearDay(1e300).has_value());
  EXPECT_FALSE(SplitYearDay(-1e300).has_value());
  EXPECT_FALSE(SplitYearDay(std::numeric_limits<double>::quiet_NaN()).has_value());
  EXPECT_FALSE(SplitYearDay(std::numeric_limits<double>::infinity()).has_value());
  const DateTime huge(1e300);
  EXPECT_EQ(huge.GetYear(), -1);
  EXPECT_EQ(huge.GetDayOfWeek(), -1);
  // The hour of an infinite value is 0, not the -1 that year and weekday give for a value outside
  // the calendar.
  EXPECT_EQ(DateTime(std::numeric_limits<double>::infinity()).GetHour(), 0);
}

}  // namespace
