#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "tests/zmprov/query/functions/call_fixture.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/query/functions/datetime/date_functions.h"

namespace zm::test {
namespace {

class DateFunctions : public CallTest {
 protected:
  // A NULL result fails the test here, so calls that are expected to raise an error go through Run
  // instead.
  StoredTimestamp T(uint8_t op, std::vector<Arg> args, SqlType type = SqlType::kTimestamp) {
    Result r = Run(op, type, 0, std::move(args));
    EXPECT_FALSE(r.null);
    return r.T();
  }
  int32_t I(uint8_t op, std::vector<Arg> args) {
    Result r = Run(op, SqlType::kInteger, 0, std::move(args));
    EXPECT_FALSE(r.null);
    return r.I();
  }
  std::string S(uint8_t op, std::vector<Arg> args, uint16_t width = 60) {
    Result r = Run(op, SqlType::kVarchar, width, std::move(args));
    EXPECT_FALSE(r.null);
    return r.Str();
  }
  static DateTimeParts Parts(const StoredTimestamp& t) {
    DateTimeParts p;
    TimestampDecode(t, p);
    return p;
  }
  // The date part travels as a smallint argument in front of the others.
  static Arg Part(SqlDatePart p) { return Small(static_cast<int16_t>(p)); }
};

TEST_F(DateFunctions, DateAddAndDiff) {
  // 31 January plus one month has no 31 February to land on, so the day is cut to the last of the
  // month, 28. The same happens to 29 February 2016 plus one year.
  DateTimeParts p = Parts(T(30, {Part(SqlDatePart::kMonth), Int(1), Ts(2015, 1, 31)}));
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.day, 28);
  p = Parts(T(30, {Part(SqlDatePart::kYear), Int(1), Ts(2016, 2, 29)}));
  EXPECT_EQ(p.year, 2017);
  EXPECT_EQ(p.day, 28);
  StoredTimestamp ms =
      T(30, {Part(SqlDatePart::kMillisecond), Int(1), Ts(2015, 1, 1, 12, 0, 0, 500)});
  // The start has 500 microseconds. Adding a millisecond gives 1500, and the rest below a
  // millisecond is dropped, which leaves 1000.
  EXPECT_EQ(ms.microseconds, 1000u);
  // Year 2015 + 9000 = 11015 lies beyond 9999, the last year a timestamp can have.
  Run(30, SqlType::kTimestamp, 0, {Part(SqlDatePart::kYear), Int(9000), Ts(2015, 1, 1)});
  EXPECT_EQ(Code(), -158);
  ClearError();
  // Day of year subtracts the two part numbers, 1 - 365 = -364, although the dates are one day
  // apart.
  EXPECT_EQ(I(31, {Part(SqlDatePart::kDayOfYear), Ts(2015, 12, 31), Ts(2016, 1, 1)}), -364);
  EXPECT_EQ(I(31, {Part(SqlDatePart::kWeekday), Ts(2015, 1, 1), Ts(2016, 1, 1)}), 0);
  EXPECT_EQ(I(31, {Part(SqlDatePart::kDay), Ts(2016, 1, 2), Ts(2016, 1, 1)}), -1);
  // Hours count full hours elapsed: 61 minutes make 1, although the clock passes both 11:00 and
  // 12:00.
  EXPECT_EQ(I(31, {Part(SqlDatePart::kHour), Ts(2016, 1, 1, 10, 59), Ts(2016, 1, 1, 12, 0)}), 1);
  // Months count the month changes passed and ignore the day: November to February is 3, although
  // 30 November to 1 February is little more than two months.
  EXPECT_EQ(I(31, {Part(SqlDatePart::kMonth), Ts(2015, 11, 30), Ts(2016, 2, 1)}), 3);
  EXPECT_EQ(I(31, {Part(SqlDatePart::kQuarter), Ts(2015, 12, 31), Ts(2016, 1, 1)}), 1);
  // 2016-01-02 is a Saturday, 2016-01-03 the next Sunday.
  EXPECT_EQ(I(31, {Part(SqlDatePart::kWeek), Ts(2016, 1, 2), Ts(2016, 1, 3)}), 1);
  // From 1.999999 to 3 seconds is 1.000001 seconds, which holds one full second.
  EXPECT_EQ(
      I(31, {Part(SqlDatePart::kSecond), Ts(2016, 1, 1, 0, 0, 1, 999999), Ts(2016, 1, 1, 0, 0, 3)}),
      1);
  // Zoned values are compared at offset 0.
  StoredTimestamp zoned = Stamp(2016, 1, 1, 5, 30);
  // 05:30 at 330 minutes ahead is 00:00 at offset 0, the same instant as the second argument.
  zoned.zone = 330;
  EXPECT_EQ(
      I(31, {Part(SqlDatePart::kMinute), Ts(zoned, SqlType::kTimestampTz), Ts(2016, 1, 1, 0, 0)}),
      0);
}

TEST_F(DateFunctions, PartsAndNames) {
  // These parts follow ISO weeks, which run from Monday and belong to the year that holds their
  // Thursday. Monday 31 December 2018 is thus in week 1 of 2019, and Friday 1 January 2021 in week
  // 53 of 2020.
  EXPECT_EQ(I(34, {Part(SqlDatePart::kCalWeekOfYear), Ts(2018, 12, 31)}), 1);
  EXPECT_EQ(I(34, {Part(SqlDatePart::kCalYearOfWeek), Ts(2018, 12, 31)}), 2019);
  EXPECT_EQ(I(34, {Part(SqlDatePart::kCalWeekOfYear), Ts(2021, 1, 1)}), 53);
  EXPECT_EQ(I(34, {Part(SqlDatePart::kCalYearOfWeek), Ts(2021, 1, 1)}), 2020);
  EXPECT_EQ(I(34, {Part(SqlDatePart::kCalDayOfWeek), Ts(2015, 3, 8)}), 7);  // a Sunday
  EXPECT_EQ(I(34, {Part(SqlDatePart::kWeekday), Ts(2015, 3, 8)}), 1);
  // Plain weeks begin on Sunday and the first may be short: 1 to 3 January form week 1, and Sunday
  // the 4th opens week 2.
  EXPECT_EQ(I(34, {Part(SqlDatePart::kWeek), Ts(2015, 1, 4)}), 2);  // 1 January was a Thursday
  EXPECT_EQ(I(34, {Part(SqlDatePart::kDayOfYear), Ts(2016, 12, 31)}), 366);
  // 123456 microseconds are cut, not rounded, to 123 milliseconds.
  EXPECT_EQ(I(34, {Part(SqlDatePart::kMillisecond), Ts(2016, 1, 1, 0, 0, 5, 123456)}), 123);
  StoredTimestamp zoned = Stamp(2016, 1, 1);
  zoned.zone = -330;
  EXPECT_EQ(I(34, {Part(SqlDatePart::kTzOffset), Ts(zoned, SqlType::kTimestampTz)}), -330);
  EXPECT_EQ(S(33, {Part(SqlDatePart::kTzOffset), Ts(zoned, SqlType::kTimestampTz)}), "-05:30");
  EXPECT_EQ(S(33, {Part(SqlDatePart::kMonth), Ts(2015, 3, 7)}), "March");
  EXPECT_EQ(S(33, {Part(SqlDatePart::kWeekday), Ts(2015, 3, 7)}), "Saturday");
  EXPECT_EQ(S(33, {Part(SqlDatePart::kDay), Ts(2015, 3, 7)}), "7");
  EXPECT_EQ(S(37, {Ts(2015, 3, 8)}), "Sunday");
  EXPECT_EQ(S(79, {Ts(2015, 12, 8)}), "December");
  EXPECT_EQ(Run(146, SqlType::kSmallint, 0, {Ts(2015, 3, 7)}).S(), 2015);
  EXPECT_EQ(Run(78, SqlType::kSmallint, 0, {Ts(2015, 3, 7)}).S(), 3);
  EXPECT_EQ(Run(97, SqlType::kSmallint, 0, {Ts(2015, 3, 7, 1, 2, 33)}).S(), 33);
  EXPECT_EQ(I(89, {Ts(2015, 12, 7)}), 4);
}

TEST_F(DateFunctions, CountsSinceTheEpochAgreeWithTheCivilCalendar) {
  EXPECT_EQ(I(38, {Ts(2015, 1, 1)}), 735905);
  // January of year 1 has number 11, so month 0 is February of year 0.
  EXPECT_EQ(I(80, {Ts(1, 1, 1)}), 11);
  using namespace std::chrono;
  // chrono counts days from 1970, where 1 January 2015 is 16436. The difference, 735905 - 16436 =
  // 719469, turns any chrono day into the engine's number.
  const int64_t epoch_offset =
      735905 - sys_days(year_month_day(year(2015), month(1), day(1))).time_since_epoch().count();
  // A fixed seed gives the same dates on each run, so a failure can be repeated.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> years(1, 9999);
  std::uniform_int_distribution<int> months(1, 12);
  // Days stop at 28 so that any month and year drawn forms a valid date.
  std::uniform_int_distribution<int> days(1, 28);
  for (int i = 0; i < 500; ++i) {
    int y = years(random);
    int m = months(random);
    int d = days(random);
    int y2 = years(random);
    int m2 = months(random);
    int d2 = days(random);
    sys_days a =
        year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d)));
    sys_days b =
        year_month_day(year(y2), month(static_cast<unsigned>(m2)), day(static_cast<unsigned>(d2)));
    ASSERT_EQ(I(38, {Ts(y, m, d)}), a.time_since_epoch().count() + epoch_offset) << y << m << d;
    EXPECT_EQ(I(40, {Ts(y, m, d), Ts(y2, m2, d2)}), (b - a).count());
    // Weekday: Sunday 1.
    EXPECT_EQ(I(34, {Part(SqlDatePart::kWeekday), Ts(y, m, d)}),
              static_cast<int>(weekday(a).c_encoding()) + 1);
    // ISO week day, Monday 1.
    EXPECT_EQ(I(34, {Part(SqlDatePart::kCalDayOfWeek), Ts(y, m, d)}),
              static_cast<int>(weekday(a).iso_encoding()));
    // dateadd by days agrees with the calendar.
    int n = d2 * 37 - 500;
    // n runs from 1 * 37 - 500 = -463 to 28 * 37 - 500 = 536, so dates move both ways and across
    // year ends.
    StoredTimestamp moved = T(30, {Part(SqlDatePart::kDay), Int(n), Ts(y, m, d)});
    year_month_day expected(a + std::chrono::days(n));
    // Near either end of the calendar the shifted date can leave years 1 to 9999, where there is
    // no date to compare.
    if (expected.year() >= year(1) && expected.year() <= year(9999)) {
      DateTimeParts p = Parts(moved);
      EXPECT_EQ(p.year, static_cast<int>(expected.year()));
      EXPECT_EQ(p.month + 1u, static_cast<unsigned>(expected.month()));
      EXPECT_EQ(p.day, static_cast<unsigned>(expected.day()));
    }
  }
}

TEST_F(DateFunctions, OffsetsConversionsAndConstruction) {
  StoredTimestamp zoned = Stamp(2015, 3, 7, 15, 4);
  // 15:04 at 60 minutes ahead is 14:04 at offset 0. Switching the offset keeps the instant and
  // changes the clock: at -90 minutes it reads 12:34.
  zoned.zone = 60;
  StoredTimestamp utc =
      T(128, {Ts(zoned, SqlType::kTimestampTz), Text("z")}, SqlType::kTimestampTz);
  EXPECT_EQ(utc.zone, 0);
  EXPECT_EQ(Parts(utc).hour, 14);
  StoredTimestamp plus =
      T(129, {Ts(zoned, SqlType::kTimestampTz), Small(-90)}, SqlType::kTimestampTz);
  EXPECT_EQ(plus.zone, -90);
  EXPECT_EQ(Parts(plus).hour, 12);
  EXPECT_EQ(Parts(plus).minute, 34);
  // Rejected in turn for too large an offset, a missing sign, 60 minutes, trailing text, no text
  // at all and missing hours.
  for (const char* bad : {"+15:00", "15:00", "+1:60", "+05:30x", "", "+:30"}) {
    Run(128, SqlType::kTimestampTz, 0, {Ts(zoned, SqlType::kTimestampTz), Text(bad)});
    EXPECT_EQ(Code(), -735) << bad;
    ClearError();
  }
  // 900 minutes are 15 hours, so the limit is the same for an offset given as a number.
  Run(134, SqlType::kTimestampTz, 0, {Ts(2015, 3, 7), Small(900)});
  EXPECT_EQ(Code(), -735);
  ClearError();
  // Unlike the switch above, this attaches an offset to a time that had none: the clock stays at
  // 15:04 and the zone becomes 330.
  StoredTimestamp attached = T(133, {Ts(2015, 3, 7, 15, 4), Text("+05:30")}, SqlType::kTimestampTz);
  EXPECT_EQ(attached.zone, 330);
  EXPECT_EQ(Parts(attached).hour, 15);

  // convert to text by style, an unknown style by the database's format.
  EXPECT_EQ(S(24, {Ts(2015, 3, 7, 15, 4), Int(0)}), "Mar 07 2015 03:04PM");
  EXPECT_EQ(S(24, {Ts(2015, 3, 7, 15, 4), Int(112)}), "20150307");
  EXPECT_EQ(S(24, {Ts(2015, 3, 7, 15, 4), Int(99)}), "2015-03-07 15:04:00.000");
  // Style 101 reads month/day/year, so 03 is the month, March, which is 2 in the decoded parts.
  DateTimeParts p = Parts(T(24, {Text("03/07/2015"), Int(101)}));
  EXPECT_EQ(p.year, 2015);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 7);
  p = Parts(T(24, {Text("2015-03-07 10:11"), Int(-1)}));
  EXPECT_EQ(p.hour, 10);
  Run(24, SqlType::kTimestamp, 0, {Text("garbage"), Int(101)});
  EXPECT_EQ(Code(), -157);
  ClearError();
  EXPECT_EQ(S(32, {Ts(2015, 3, 7, 15, 4), Text("yyyy/mm/dd hh")}), "2015/03/07 15");

  // ymd carries months into years and refuses invalid dates.
  p = Parts(T(149, {Small(2015), Small(14), Small(1)}, SqlType::kDate));
  // Month 14 of 2015 is carried to February 2016. A day is not carried: 30 February is refused
  // with -157.
  EXPECT_EQ(p.year, 2016);
  EXPECT_EQ(p.month, 1);
  Run(149, SqlType::kDate, 0, {Small(2015), Small(2), Small(30)});
  EXPECT_EQ(Code(), -157);
  ClearError();
  // The count-adding forms, and months(t, n) at a month's end.
  p = Parts(T(81, {Ts(2015, 1, 31), Int(1)}));
  EXPECT_EQ(p.day, 28);
  // 31 January to 1 March passes two month changes, although it is barely a month long.
  EXPECT_EQ(I(82, {Ts(2015, 1, 31), Ts(2015, 3, 1)}), 2);
  // One day is 24 * 3600 = 86400 seconds.
  EXPECT_EQ(Run(100, SqlType::kBigint, 0, {Ts(2015, 1, 1), Ts(2015, 1, 2)}).B(), 86400);
  // With no arguments there is no fixed value to compare, so these calls are checked for a
  // non-NULL result alone.
  EXPECT_FALSE(Run(48, SqlType::kTimestamp, 0, {}).null);
  EXPECT_FALSE(Run(135, SqlType::kDate, 0, {}).null);
}

}  // namespace
}  // namespace zm::test
