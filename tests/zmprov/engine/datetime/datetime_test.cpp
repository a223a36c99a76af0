/*
 * Checks the path from calendar fields or text to a stored timestamp and back, with arithmetic in
 * between. A stored timestamp counts minutes, as day number times 1440 plus the minute of the day;
 * from year 7911 on it counts days only and carries a flag. The helpers At and Show encode and
 * format, so most arithmetic results are compared as readable text and depend on both conversions
 * being right. The text tests also use the settings and error state of the EngineOperation
 * fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <random>
#include <string>

#include "tests/support/turkish_locale.h"
#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/datetime/date_text.h"
#include "zmprov/engine/datetime/timestamp.h"

namespace zm {
namespace {

// Months are zero-based in DateTimeParts while days start at 1, so March is stored as 2.
DateTimeParts Ymd(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0, uint32_t us = 0) {
  DateTimeParts p;
  p.year = static_cast<uint16_t>(y);
  p.month = static_cast<uint8_t>(m - 1);
  p.day = static_cast<uint8_t>(d);
  p.hour = static_cast<uint8_t>(hh);
  p.minute = static_cast<uint8_t>(mm);
  p.second = static_cast<uint8_t>(ss);
  p.microsecond = us;
  return p;
}

StoredTimestamp At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0, uint32_t us = 0) {
  StoredTimestamp t;
  TimestampEncode(Ymd(y, m, d, hh, mm, ss, us), t);
  return t;
}

std::string Show(const StoredTimestamp& t) {
  return FormatTimestampPicture(t, "YYYY-MM-DD HH:NN:SS.SSSSSS", 0);
}

TEST(Calendar, KnownDayAndRandomDaysAgainstCivilDays) {
  // Despite its name, the function returns a day number, and it takes month, day, year. 1 March of
  // year 0 is day 1 and the 306 days to the end of December follow, so 1 January of year 1 is 307.
  EXPECT_EQ(DateToMinutes(1, 1, 2015), 735905);
  EXPECT_EQ(DateToMinutes(1, 1, 1), 307);
  const StoredTimestamp t = At(2015, 1, 1);
  // 735905 days times 1440 minutes.
  EXPECT_EQ(t.minutes, 1059703200u);
  DateTimeParts p;
  MinutesToDateFields(t.minutes, p);
  // Weekdays count from Sunday as 0, so 4 is Thursday. The day of the year is zero-based.
  EXPECT_EQ(p.weekday, 4);
  EXPECT_EQ(p.day_of_year, 0);
  std::mt19937 rng(7);
  // The upper end stays below the day-only form, because the time is checked too: the 61 added
  // minutes must read back as hour 1. 2889000 * 1440 also still fits in 32 unsigned bits.
  std::uniform_int_distribution<int> day_dist(307, 2889000);  // from year 1
  for (int i = 0; i < 20000; ++i) {
    const int day = day_dist(rng);
    // Day 1 is 1 March of year 0.
    const std::chrono::sys_days civil =
        std::chrono::sys_days(std::chrono::year(0) / std::chrono::March / 1) +
        std::chrono::days(day - 1);
    const std::chrono::year_month_day ymd(civil);
    MinutesToDateFields(static_cast<uint32_t>(day) * kMinutesPerDay + 61, p);
    ASSERT_EQ(p.year, int(ymd.year()));
    ASSERT_EQ(p.month + 1, unsigned(ymd.month()));
    ASSERT_EQ(p.day, unsigned(ymd.day()));
    ASSERT_EQ(p.weekday, std::chrono::weekday(civil).c_encoding());
    ASSERT_EQ(p.hour, 1);
    ASSERT_EQ(DateFieldsToMinutes(p), static_cast<uint32_t>(day) * kMinutesPerDay + 61);
  }
}

TEST(Calendar, DayOnlyFormFromYear7911) {
  const StoredTimestamp t = At(7911, 1, 2, 10, 30);
  EXPECT_EQ(t.minutes & kDayOnlyFlag, kDayOnlyFlag);
  DateTimeParts p;
  MinutesToDateFields(t.minutes, p);
  EXPECT_EQ(p.year, 7911);
  EXPECT_EQ(p.day, 2);
  // The day-only form has no room for a time, so the 10:30 is lost.
  EXPECT_EQ(p.hour, 0);
  EXPECT_EQ(TimestampDayNumber(t.minutes), DateToMinutes(1, 2, 7911));
  // Arithmetic switches at the same day as encoding.
  const uint32_t before = At(7910, 12, 31, 23, 0).minutes;
  // Two hours after 23:00 on 31 December 7910 is already in 7911, so the sum must change to the
  // day-only form.
  EXPECT_EQ(TimestampAddHours(before, 2) & kDayOnlyFlag, kDayOnlyFlag);
}

TEST(TimestampArithmetic, CarriesThroughDaysAndMonths) {
  StoredTimestamp t = At(2015, 3, 7);
  TimestampAddSeconds(t, -1);
  EXPECT_EQ(Show(t), "2015-03-06 23:59:59.000000");
  t = At(2015, 3, 7, 10, 0, 59, 500000);
  // 59.5 seconds plus 61 make 120.5, which carries two minutes and leaves half a second.
  TimestampAddMicroseconds(t, 61000000);
  EXPECT_EQ(Show(t), "2015-03-07 10:02:00.500000");
  // A minute count is never taken for a day count.
  t = At(2015, 3, 7, 23, 59, 30);
  TimestampAddMicroseconds64(t, 60000000);
  EXPECT_EQ(Show(t), "2015-03-08 00:00:30.000000");
  // The two times lie 200 microseconds apart across a second boundary. Subtracting just the second
  // fields would give 1.
  EXPECT_EQ(TimestampDiffSeconds(At(2015, 3, 7, 10, 0, 0, 999900), At(2015, 3, 7, 10, 0, 1, 100)),
            0);
  EXPECT_EQ(TimestampDiffSeconds(At(2015, 3, 7, 10), At(2015, 3, 7, 10, 0, 1)), 1);
  // Day-only values differ by 1 here, which has to be scaled to 86400 seconds or 1440 minutes.
  EXPECT_EQ(TimestampDiffSeconds(At(7911, 1, 1), At(7911, 1, 2)), 86400);
  EXPECT_EQ(MinutesBetween(At(7911, 1, 1).minutes, At(7911, 1, 2).minutes), 1440);
  auto show_date = [](uint32_t m) {
    StoredTimestamp s;
    s.minutes = m;
    return FormatTimestampPicture(s, "YYYY-MM-DD", 0);
  };
  // A day that the target month lacks becomes that month's last day.
  EXPECT_EQ(show_date(TimestampAddMonths(At(2015, 1, 31).minutes, 1)), "2015-02-28");
  EXPECT_EQ(show_date(TimestampAddYears(At(2016, 2, 29).minutes, 1)), "2017-02-28");
  EXPECT_EQ(show_date(TimestampAddMonths(At(2015, 1, 15).minutes, 12)), "2016-01-15");
  EXPECT_EQ(show_date(TimestampAddMonths(At(2015, 1, 15).minutes, -13)), "2013-12-15");
  // The result is the second date minus the first: (2014 - 2015) * 12 + (1 - 3) = -14.
  EXPECT_EQ(MonthsBetween(At(2015, 3, 7).minutes, At(2014, 1, 1).minutes), -14);
}

TEST(TimestampArithmetic, FromPartsRefusesImpossibleDates) {
  StoredTimestamp t;
  EXPECT_FALSE(TimestampFromParts(Ymd(2023, 2, 29), t));
  EXPECT_TRUE(TimestampFromParts(Ymd(2024, 2, 29), t));
  EXPECT_FALSE(TimestampFromParts(Ymd(2024, 2, 1, 0, 0, 60), t));
  // Year, month and day all zero stand for a time without a date and are accepted.
  EXPECT_TRUE(TimestampFromParts(Ymd(0, 1, 0, 13, 5), t));
}

class DateTextTest : public test::EngineOperation {
 protected:
  // Returns the parsed text in one fixed form, or "fail". As the cases show, order 1 reads
  // year-month-day, 2 month-day-year and 3 day-month-year. The 50 splits two-digit years: 49
  // becomes 2049 and 50 becomes 1950.
  std::string Free(const std::string& text, int order = 1) {
    DateTimeParts p;
    int16_t zone = 0;
    const DateNameTable* tables[] = {&EnglishDateNames()};
    if (!ParseDateTimeText(text, p, order, tables, 50, zone)) return "fail";
    StoredTimestamp t;
    TimestampEncode(p, t);
    std::string s = FormatTimestampPicture(t, "YYYY-MM-DD HH:NN:SS.SSSSSS", 0);
    // The offset in minutes is added only if the text named one, so "Z" shows as 0 while a plain
    // time shows nothing.
    if (zone != kNoZone) s += " " + std::to_string(zone);
    return s;
  }
};

TEST_F(DateTextTest, FreeFormTexts) {
  // Day 066 is 31 + 28 + 7, so 7 March. Week 10 of 2015 starts on Monday 2 March, and its sixth
  // day is the 7th as well.
  struct Case {
    const char* text;
    int order;
    const char* expected;
  } cases[] = {
      {"2015-W10-6", 1, "2015-03-07 00:00:00.000000"},
      {"20150307", 1, "2015-03-07 00:00:00.000000"},
      {"20150307102030", 1, "2015-03-07 10:20:30.000000"},
      // A run of digits too long to mean anything is refused, never summed past its type.
      {"2015030710203000000000000000000000000", 1, "fail"},
      {"2015-03-07T24:00", 1, "2015-03-08 00:00:00.000000"},
      {"2015-03-07 10:20:30.25", 1, "2015-03-07 10:20:30.250000"},
      {"2015-03-07 10:20:30-05:30", 1, "2015-03-07 10:20:30.000000 -330"},
      {"2015-03-07T10:20Z", 1, "2015-03-07 10:20:00.000000 0"},
      {"03/07/2015", 2, "2015-03-07 00:00:00.000000"},
      {"03/07/2015", 3, "2015-07-03 00:00:00.000000"},
      {"03/07/2015", 1, "fail"},
      {"Mar 7 2015 3:04pm", 1, "2015-03-07 15:04:00.000000"},
      {"7 March 2015", 1, "2015-03-07 00:00:00.000000"},
      {"2015-066", 1, "2015-03-07 00:00:00.000000"},
      {"49-01-02", 1, "2049-01-02 00:00:00.000000"},
      {"50-01-02", 1, "1950-01-02 00:00:00.000000"},
      // A one-digit number taken as the year is a two-digit year as well.
      {"1/2/3", 1, "2001-02-03 00:00:00.000000"},
      {"1/2/3", 3, "2003-02-01 00:00:00.000000"},
      {"7 Mar", 1, "2007-03-01 00:00:00.000000"},
      {"2015-02-29", 1, "fail"},
      {"2015-13-01", 1, "fail"},
      {"2015--03-07", 1, "fail"},
      {"", 1, "fail"},
      {"banana", 1, "fail"},
  };
  for (const Case& c : cases) EXPECT_EQ(Free(c.text, c.order), c.expected) << c.text;
  EXPECT_NE(Free("12:30 am"), "fail");
  // The text gives no date, so only the part after the eleven characters of "YYYY-MM-DD " is
  // compared. 12 am is hour 0.
  EXPECT_EQ(Free("12:30 am").substr(11), "00:30:00.000000");
}

TEST_F(DateTextTest, PicturesFormatAndParse) {
  const StoredTimestamp t = At(2015, 3, 7, 15, 4, 5, 123456);
  EXPECT_EQ(FormatTimestampPicture(t, "Mmm dd yyyy hh:nnAA", 0), "Mar 07 2015 03:04PM");
  EXPECT_EQ(FormatTimestampPicture(t, "yyyy-mm-dd hh:nn:ss.sss", 0), "2015-03-07 15:04:05.123");
  // The number of letters sets the width and their case sets the case of the name, so MMMM cuts
  // MARCH to "MARC".
  EXPECT_EQ(FormatTimestampPicture(t, "MMMM dddd jjj", 0), "MARC satu 066");
  // Month 12 does not fit in one place and shows as "*".
  EXPECT_EQ(FormatTimestampPicture(At(2015, 12, 1), "M", 0), "*");
  // The HH:NN after the sign prints the offset: -330 minutes is -05:30, and the real sign replaces
  // the "+".
  EXPECT_EQ(FormatTimestampPicture(t, "HH:NN+HH:NN", -330), "15:04-05:30");
  DateTimeParts p;
  const DateNameTable* tables[] = {&EnglishDateNames()};
  ASSERT_TRUE(ParseTimestampByPicture("07 Mar 15 03:04 pm", p, "DD MMM YY HH:NN AA", tables, 50));
  EXPECT_EQ(p.year, 2015);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 7);
  EXPECT_EQ(p.hour, 15);
  EXPECT_FALSE(ParseTimestampByPicture("2015/02/30", p, "YYYY/MM/DD", tables, 50));
  // Text left over after the picture is used up makes the parse fail.
  EXPECT_FALSE(ParseTimestampByPicture("2015/02/03 x", p, "YYYY/MM/DD", tables, 50));
}

TEST_F(DateTextTest, DateAddChecksRangeAndDirection) {
  StoredTimestamp out;
  EXPECT_TRUE(TimestampDateAdd(out, DatePart::kDay, 1, At(2015, 3, 7)));
  // The year would be 10015, which is out of range.
  EXPECT_FALSE(TimestampDateAdd(out, DatePart::kYear, 8000, At(2015, 3, 7)));
  EXPECT_EQ(Code(), -158);
  ClearError();
  // With steps of 1000 microseconds, .123456 is cut to .123000.
  settings_.timestamp_increment = 1000;
  TimestampPlusMinutes(out, At(2015, 3, 7, 0, 0, 0, 123456), 90);
  EXPECT_EQ(Show(out), "2015-03-07 01:30:00.123000");
  StoredTimestamp tz = At(2015, 3, 7, 10, 0);
  tz.zone = 60;
  // 10:00 at +60 minutes is 09:00 UTC, which is 07:00 at -120. The moment stays the same; only its
  // offset changes.
  ASSERT_TRUE(TimestampSwitchOffset(out, tz, -120));
  EXPECT_EQ(Show(out), "2015-03-07 07:00:00.000000");
  EXPECT_EQ(out.zone, -120);
}

// Turkish case rules pair "I" with a dotless small letter, so folding by locale would keep "APRIL"
// and "FRIDAY" from matching their English names.
TEST_F(DateTextTest, EnglishNamesFoldAlikeUnderATurkishLocale) {
  const qv_test::TurkishLocale turkish;
  ASSERT_TRUE(turkish.Set()) << "the tests' Turkish locale is missing";
  EXPECT_EQ(Free("1 APRIL 2015", 3), "2015-04-01 00:00:00.000000");
  EXPECT_EQ(Free("friday 2 april 2027", 3), "2027-04-02 00:00:00.000000");
  EXPECT_EQ(FormatTimestampPicture(At(2027, 1, 1), "DDDDDD MMMMMMM", 0), "FRIDAY JANUARY");
  EXPECT_EQ(FormatTimestampPicture(At(2027, 4, 2), "dddddd mmmmm", 0), "friday april");
  DateTimeParts p;
  const DateNameTable* tables[] = {&EnglishDateNames()};
  ASSERT_TRUE(ParseTimestampByPicture("2 APRIL 2027 10 PM", p, "dd mmmmm yyyy hh aa", tables, 50));
  EXPECT_EQ(p.month, 3);
  EXPECT_EQ(p.hour, 22);
}

}  // namespace
}  // namespace zm
