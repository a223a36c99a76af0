#pragma once

#include <cstdint>

namespace zm {

// The broken-down date and time: month 0-11, weekday 0-6 from Sunday, day of year 0-365.
struct DateTimeParts {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t weekday = 0;
  uint16_t day_of_year = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t spare[2] = {0, 0};
  uint32_t microsecond = 0;
};
static_assert(sizeof(DateTimeParts) == 16);

// The 14-byte form of the programming interfaces: the same fields packed, microsecond at 10.
inline constexpr int kPackedPartsSize = 14;
#pragma pack(push, 1)
struct PackedDateTimeParts {
  uint16_t year;
  uint8_t month;
  uint8_t weekday;
  uint16_t day_of_year;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint32_t microsecond;
};
#pragma pack(pop)
static_assert(sizeof(PackedDateTimeParts) == kPackedPartsSize);

void TimestampRecordPack(const DateTimeParts& parts, PackedDateTimeParts& packed);
void TimestampRecordUnpack(const PackedDateTimeParts& packed, DateTimeParts& parts);

inline constexpr uint32_t kMinutesPerDay = 1440;
inline constexpr uint32_t kMicrosPerSecond = 1000000;
inline constexpr uint32_t kMicrosPerMinute = 60000000;
// From this day on a minute count holds the day only: 0xF8000000 | day number.
inline constexpr uint32_t kDayOnlyFlag = 0xF8000000;
inline constexpr uint32_t kDayOnlyMask = 0x07FFFFFF;
inline constexpr int64_t kDayOnlyFirstDay = 2889374;

// Day numbers count from 1 March of year 0 (day 1); year 0 gives 0. Months run 1-12 here and a
// month above 12 runs into the next year.
int64_t DateToMinutes(int month, int day, int year);
int64_t DateToMinutesNormalized(int year, int month, int day);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month0);

// Minute count <-> parts. Day-only counts decode at 00:00.
uint32_t DateFieldsToMinutes(const DateTimeParts& parts);
void MinutesToDateFields(uint32_t minutes, DateTimeParts& parts);
// A minute count from a day number and a minute of day (day-only from kDayOnlyFirstDay on).
uint32_t MinutesFromDay(int64_t day, int64_t minute_of_day);
int64_t TimestampDayNumber(uint32_t minutes);
int64_t TimestampMinuteOfDay(uint32_t minutes);
// The minute count as day x 1440 + minute of day in 64 bits, also for day-only counts.
int64_t AbsoluteMinutes(uint32_t minutes);

bool ValidateDateFields(const DateTimeParts& parts);

}  // namespace zm
