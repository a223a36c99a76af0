#pragma once

#include <cstdint>
#include <optional>

// The calendar arithmetic under `DateTime`: proleptic Gregorian dates counted as days since
// 1899-12-30 00:00 (day 2 is 1900-01-01), with the time of day as the fraction. Months are
// 1-based except where a name says zero-based.

inline constexpr int kMinValidYear = 100;
inline constexpr int kMaxValidYear = 9999;
inline constexpr int kMonthsPerYear = 12;
inline constexpr int kDaysPerWeek = 7;
inline constexpr int kSecondsPerMinute = 60;
inline constexpr int kSecondsPerHour = 3600;
inline constexpr int kSecondsPerDay = 86400;
inline constexpr int kMinutesPerDay = 1440;
// Day count of 1900-01-01, the first day that `DaysBeforeYear` counts from.
inline constexpr int kDayCountOf1900 = 2;

bool IsLeapYear(int year);
// Days of a month (1 to 12) in a year; 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);
// 100 <= year <= 9999 and a day that exists in the month.
bool IsValidDate(int year, int month, int day);
// Hour 0-23, minute 0-59, second 0-59.
bool IsValidTime(int hour, int minute, int second);

// Days from 1900-01-01 to the first day of the year (negative before 1900).
int64_t DaysBeforeYear(int year);
// The day count of a date; the month is zero-based. The caller passes a valid date.
double DateSerial(int year, int month0, int day);
// (h x 3600 + m x 60 + s) / 86,400.
double TimeFraction(int hour, int minute, int second);

// floor(x + 1e-7): the whole-day part, which counts a value a hair below midnight as the next day.
double FloorDay(double x);
// The time of day as a fraction, never negative; 0 when x lies within 1e-7 below a whole day.
double DayFraction(double x);
// DayFraction(x) x 86,400 rounded half up: 0 to 86,400 (86,400 only in a day's last half second).
int SecondsOfDay(double x);

struct YearDay {
  int year = 0;
  int day_of_year = 0;  // zero-based
};

struct CalendarDate {
  int year = 0;
  int month0 = 0;  // zero-based
  int day0 = 0;    // zero-based
};

// The largest day count, either way, that the calendar splits (about 2.7 million years).
inline constexpr double kMaxSplitDayCount = 1e9;

// The year and zero-based day of the year of a day count (its whole-day part); nothing for a
// value that is not a number or lies beyond kMaxSplitDayCount.
std::optional<YearDay> SplitYearDay(double day_count);
// The date of a day count, with zero-based month and day.
std::optional<CalendarDate> SplitCalendarDate(double day_count);
