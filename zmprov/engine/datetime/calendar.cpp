/*
 * Converts between calendar fields, day numbers and the 32-bit minute count. Years are taken to
 * start in March, so the leap day falls at the end and one formula covers the month lengths.
 * DateToMinutes goes from a date to its day number and CivilFromDay goes back, so a change to one
 * needs the matching change in the other. MinutesFromDay packs a day and a minute into the count;
 * TimestampDayNumber and TimestampMinuteOfDay take both forms of it apart again.
 */
#include "zmprov/engine/datetime/calendar.h"

#include <cstring>

namespace zm {
namespace {

constexpr int64_t kDaysPer400Years = 146097;
constexpr int kMonthsPerYear = 12;
constexpr int kMaxYear = 9999;
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;
constexpr int kDaysPerWeek = 7;
// Day 1, 1 March of year 0, gives (1 + 2) % 7 = 3, a Wednesday with Sunday as 0.
constexpr int kWeekdayOffset = 2;

// Rounds toward minus infinity where C++ division rounds toward zero: FloorDiv(-1, 12) is 0 - 1 =
// -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Year, month 1-12 and day of a day number (days since 1 March of year 0, plus one).
void CivilFromDay(int64_t day, int64_t& year, int& month, int& dom) {
  const int64_t z = day - 1;
  const int64_t era = FloorDiv(z, kDaysPer400Years);
  const int64_t doe = z - era * kDaysPer400Years;
  // The corrections remove the leap days before the division by 365, which keeps yoe within 0-399.
  // For 1 January 2000, day 730426: era 4, doe 146037, yoe 399, doy 306, mp 10, so day 1, month 1,
  // year 399 + 1600 + 1.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  dom = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

// Copied field by field because the layouts differ: the spare bytes put microsecond at offset 12
// in DateTimeParts.
void TimestampRecordPack(const DateTimeParts& parts, PackedDateTimeParts& packed) {
  packed.year = parts.year;
  packed.month = parts.month;
  packed.weekday = parts.weekday;
  packed.day_of_year = parts.day_of_year;
  packed.day = parts.day;
  packed.hour = parts.hour;
  packed.minute = parts.minute;
  packed.second = parts.second;
  packed.microsecond = parts.microsecond;
}

void TimestampRecordUnpack(const PackedDateTimeParts& packed, DateTimeParts& parts) {
  parts = DateTimeParts{};
  parts.year = packed.year;
  parts.month = packed.month;
  parts.weekday = packed.weekday;
  parts.day_of_year = packed.day_of_year;
  parts.day = packed.day;
  parts.hour = packed.hour;
  parts.minute = packed.minute;
  parts.second = packed.second;
  parts.microsecond = packed.microsecond;
}

// The result is a day number, not minutes. The day is simply added, so one past the month's end
// runs on into the next month.
int64_t DateToMinutes(int month, int day, int year) {
  if (year == 0) return 0;
  int64_t y = year;
  int64_t m;
  if (month < 3) {
    m = month + 9;
    y -= 1;
  } else {
    m = month - 3;
  }
  // A month above 12 runs into the next year.
  y += m / kMonthsPerYear;
  m %= kMonthsPerYear;
  const int64_t c = y / 100;
  const int64_t yy = y % 100;
  // Multiplying by c before dividing by 4 keeps the leap day of every fourth century: c = 19 gives
  // 693960, while 36524 * 19 is only 693956. The last division yields the days before month m,
  // counted from March: 31 for April, 61 for May.
  return (kDaysPer400Years * c) / 4 + (1461 * yy) / 4 + (153 * m + 2) / 5 + day;
}

int64_t DateToMinutesNormalized(int year, int month, int day) {
  // Also takes months below 1: month 0 of 2024 has index -1 and carry -1, which gives December
  // 2023.
  const int64_t index = static_cast<int64_t>(month) - 1;
  const int64_t carry = FloorDiv(index, kMonthsPerYear);
  return DateToMinutes(static_cast<int>(index - carry * kMonthsPerYear + 1), day,
                       static_cast<int>(year + carry));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month0) {
  static constexpr int kDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month0 < 0 || month0 >= kMonthsPerYear) return 0;
  return month0 == 1 && IsLeapYear(year) ? 29 : kDays[month0];
}

uint32_t MinutesFromDay(int64_t day, int64_t minute_of_day) {
  if (day <= 0) return 0;
  // The last plain count, 2889373 * 1440 + 1439 = 4160698559, lies below kDayOnlyFlag
  // (4160749568), so the two forms cannot be confused. From the next day on the minute of day is
  // dropped.
  if (day >= kDayOnlyFirstDay) return kDayOnlyFlag | static_cast<uint32_t>(day & kDayOnlyMask);
  return static_cast<uint32_t>(day * kMinutesPerDay + minute_of_day);
}

int64_t TimestampDayNumber(uint32_t minutes) {
  if ((minutes & kDayOnlyFlag) == kDayOnlyFlag) return minutes & kDayOnlyMask;
  return minutes / kMinutesPerDay;
}

int64_t TimestampMinuteOfDay(uint32_t minutes) {
  if ((minutes & kDayOnlyFlag) == kDayOnlyFlag) return 0;
  return minutes % kMinutesPerDay;
}

int64_t AbsoluteMinutes(uint32_t minutes) {
  return TimestampDayNumber(minutes) * kMinutesPerDay + TimestampMinuteOfDay(minutes);
}

uint32_t DateFieldsToMinutes(const DateTimeParts& parts) {
  // parts.month is 0-11 but DateToMinutes takes 1-12.
  const int64_t day = DateToMinutes(parts.month + 1, parts.day, parts.year);
  return MinutesFromDay(day, parts.hour * kMinutesPerHour + parts.minute);
}

void MinutesToDateFields(uint32_t minutes, DateTimeParts& parts) {
  parts = DateTimeParts{};
  if (minutes == 0) return;
  const int64_t day = TimestampDayNumber(minutes);
  const int64_t minute_of_day = TimestampMinuteOfDay(minutes);
  // A count below 1440 is a time without a date: 90 gives 01:30 with year, month and day left at
  // 0.
  if (day == 0) {
    parts.hour = static_cast<uint8_t>(minute_of_day / kMinutesPerHour);
    parts.minute = static_cast<uint8_t>(minute_of_day % kMinutesPerHour);
    return;
  }
  int64_t year = 0;
  int month = 0;
  int dom = 0;
  CivilFromDay(day, year, month, dom);
  parts.year = static_cast<uint16_t>(year);
  parts.month = static_cast<uint8_t>(month - 1);
  parts.day = static_cast<uint8_t>(dom);
  parts.weekday = static_cast<uint8_t>((day + kWeekdayOffset) % kDaysPerWeek);
  parts.day_of_year = static_cast<uint16_t>(day - DateToMinutes(1, 1, static_cast<int>(year)));
  parts.hour = static_cast<uint8_t>(minute_of_day / kMinutesPerHour);
  parts.minute = static_cast<uint8_t>(minute_of_day % kMinutesPerHour);
}

bool ValidateDateFields(const DateTimeParts& parts) {
  if (parts.year < 1 || parts.year > kMaxYear) return false;
  if (parts.month >= kMonthsPerYear) return false;
  if (parts.day < 1 || parts.day > DaysInMonth(parts.year, parts.month)) return false;
  return parts.hour < kHoursPerDay && parts.minute < kMinutesPerHour &&
         parts.second < kSecondsPerMinute;
}

}  // namespace zm
