#include "common/time/calendar.h"

#include <cmath>

namespace {

constexpr double kDayRoundingSlack = 1e-7;
constexpr int kDaysPerCommonYear = 365;
constexpr int kDaysPerLeapYear = 366;
constexpr int kDaysInMonth[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before each zero-based month in a common year.
constexpr int kDaysBeforeMonth[kMonthsPerYear] = {0,   31,  59,  90,  120, 151,
                                                  181, 212, 243, 273, 304, 334};
constexpr int64_t kDaysPer400Years = 146097;
constexpr int64_t kYearsPerEra = 400;

// Days from 0000-03-01 to the first day of the year, in the proleptic Gregorian calendar.
int64_t DaysFromEraStartToYear(int64_t year) {
  const int64_t y = year - 1;  // January 1 lies in the March-based year before
  const int64_t era = (y >= 0 ? y : y - (kYearsPerEra - 1)) / kYearsPerEra;
  const int64_t year_of_era = y - era * kYearsPerEra;
  // Days from March 1 of the year before to January 1 of this one.
  constexpr int64_t kMarchToJanuary = 306;
  return era * kDaysPer400Years + year_of_era * kDaysPerCommonYear + year_of_era / 4 -
         year_of_era / 100 + kMarchToJanuary;
}

int DayOfYearLength(int year) { return IsLeapYear(year) ? kDaysPerLeapYear : kDaysPerCommonYear; }

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > kMonthsPerYear) return 0;
  if (month == 2 && IsLeapYear(year)) return kDaysInMonth[1] + 1;
  return kDaysInMonth[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= kMinValidYear && year <= kMaxValidYear && month >= 1 && month <= kMonthsPerYear &&
         day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

int64_t DaysBeforeYear(int year) {
  return DaysFromEraStartToYear(year) - DaysFromEraStartToYear(1900);
}

double DateSerial(int year, int month0, int day) {
  int64_t days = DaysBeforeYear(year) + kDaysBeforeMonth[month0] + (day - 1) + kDayCountOf1900;
  if (month0 > 1 && IsLeapYear(year)) ++days;
  return static_cast<double>(days);
}

double TimeFraction(int hour, int minute, int second) {
  return static_cast<double>(hour * kSecondsPerHour + minute * kSecondsPerMinute + second) /
         kSecondsPerDay;
}

double FloorDay(double x) { return std::floor(x + kDayRoundingSlack); }

double DayFraction(double x) {
  const double whole = std::floor(x);
  if (FloorDay(x) != whole) return 0.0;
  return x - whole;
}

int SecondsOfDay(double x) {
  const double fraction = DayFraction(x);
  if (!std::isfinite(fraction)) return 0;                           // infinity has no time of day
  return static_cast<int>(std::lround(fraction * kSecondsPerDay));  // halves up: never negative
}

std::optional<YearDay> SplitYearDay(double day_count) {
  const double whole = FloorDay(day_count);
  if (!std::isfinite(whole) || std::fabs(whole) > kMaxSplitDayCount) return std::nullopt;
  const int64_t days = static_cast<int64_t>(whole) - kDayCountOf1900;  // from 1900-01-01
  // Estimate the year from the mean year length, then settle it on the exact boundaries.
  constexpr double kMeanYearLength = 365.2425;
  int year = 1900 + static_cast<int>(std::floor(static_cast<double>(days) / kMeanYearLength));
  while (DaysBeforeYear(year) > days) --year;
  while (DaysBeforeYear(year) + DayOfYearLength(year) <= days) ++year;
  return YearDay{year, static_cast<int>(days - DaysBeforeYear(year))};
}

std::optional<CalendarDate> SplitCalendarDate(double day_count) {
  const auto year_day = SplitYearDay(day_count);
  if (!year_day) return std::nullopt;
  CalendarDate date;
  date.year = year_day->year;
  int remaining = year_day->day_of_year;
  int month = 1;
  while (remaining >= DaysInMonth(date.year, month)) {
    remaining -= DaysInMonth(date.year, month);
    ++month;
  }
  date.month0 = month - 1;
  date.day0 = remaining;
  return date;
}
