#include "platform/time/clock.h"

#include <gtest/gtest.h>

#include "platform/time/civil_time.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

TEST(ClockTest, ManualClockMovesOnlyWhenSleptOrAdvanced) {
  const system_clock::time_point start{std::chrono::seconds(1'700'000'000)};
  ManualClock manual(start);
  ScopedClock installed(manual);
  Clock& clock = CurrentClock();
  EXPECT_EQ(clock.Now(), start);
  const auto ticks = clock.Ticks();

  clock.Sleep(milliseconds(90'000));  // returns at once
  EXPECT_EQ(clock.Now(), start + milliseconds(90'000));
  EXPECT_EQ(clock.Ticks(), ticks + milliseconds(90'000));
  EXPECT_EQ(manual.Slept(), milliseconds(90'000));

  manual.SetNow(start);  // the wall clock set back leaves the ticks alone
  EXPECT_EQ(clock.Now(), start);
  EXPECT_EQ(clock.Ticks(), ticks + milliseconds(90'000));
}

TEST(ClockTest, ScopedClockPutsThePreviousClockBack) {
  Clock& machine = CurrentClock();
  {
    ManualClock outer(system_clock::time_point{});
    ScopedClock install_outer(outer);
    {
      ManualClock inner(system_clock::time_point{});
      ScopedClock install_inner(inner);
      EXPECT_EQ(&CurrentClock(), &inner);
    }
    EXPECT_EQ(&CurrentClock(), &outer);
  }
  EXPECT_EQ(&CurrentClock(), &machine);
}

TEST(CivilTimeTest, BreaksInstantsIntoUtcFields) {
  // 2024-02-29 13:45:30 UTC, a Thursday.
  const system_clock::time_point instant{std::chrono::seconds(1'709'214'330)};
  const CivilTime utc = UtcCivilTime(instant);
  EXPECT_EQ(utc.year, 2024);
  EXPECT_EQ(utc.month, 2);
  EXPECT_EQ(utc.day, 29);
  EXPECT_EQ(utc.hour, 13);
  EXPECT_EQ(utc.minute, 45);
  EXPECT_EQ(utc.second, 30);
  EXPECT_EQ(utc.day_of_week, 4);
}

TEST(CivilTimeTest, DisplayTextsUseTheFixedConventions) {
  EXPECT_EQ(FormatLongDate(2024, 1, 31), "Wednesday, January 31, 2024");
  EXPECT_EQ(FormatLongDate(1899, 12, 30), "Saturday, December 30, 1899");
  EXPECT_EQ(FormatLongDate(2024, 3, 5), "Tuesday, March 5, 2024");
  EXPECT_EQ(FormatLongDate(2024, 13, 1), "");
  EXPECT_EQ(FormatShortTime(23, 59), "11:59 PM");
  EXPECT_EQ(FormatShortTime(0, 5), "12:05 AM");
  EXPECT_EQ(FormatShortTime(9, 0), "9:00 AM");
  EXPECT_EQ(FormatShortTime(24, 0), "");
}

}  // namespace
}  // namespace platform
