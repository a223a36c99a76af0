#pragma once

#include <cstdint>

#include "zmprov/engine/datetime/calendar.h"

namespace zm {

// The 12-byte stored form of date, time, timestamp and timestamp with time zone: a minute count,
// microseconds within the minute, and (with time zone) the offset in minutes, local minus UTC.
struct StoredTimestamp {
  uint32_t minutes = 0;
  uint32_t microseconds = 0;
  int16_t zone = 0;
  uint16_t spare = 0;
};
static_assert(sizeof(StoredTimestamp) == 12);
inline constexpr int16_t kNoZone = static_cast<int16_t>(0xFFFF);

void TimestampEncode(const DateTimeParts& parts, StoredTimestamp& out);
void TimestampDecode(const StoredTimestamp& value, DateTimeParts& parts);
// Checks the fields (time of day alone when year, month and day are 0), then encodes.
bool TimestampFromParts(const DateTimeParts& parts, StoredTimestamp& out);
void TimestampFromDateAndTime(uint32_t date_minutes, const StoredTimestamp& time,
                              StoredTimestamp& out);
void TimestampFromStored(const StoredTimestamp& value, PackedDateTimeParts& parts);
bool TimestampToStored(const PackedDateTimeParts& parts, StoredTimestamp& out);
// Microseconds down to a multiple of the database's timestamp increment.
void TimestampTruncateToIncrement(StoredTimestamp& value);

// Sums on minute counts; day carries keep the minute of day and switch to the day-only form.
void TimestampAddSeconds(StoredTimestamp& value, int32_t seconds);
void TimestampAddMicroseconds(StoredTimestamp& value, int32_t microseconds);
void TimestampAddMicroseconds64(StoredTimestamp& value, int64_t microseconds);
int64_t TimestampDiffSeconds(const StoredTimestamp& a, const StoredTimestamp& b);
uint32_t TimestampDateOnly(uint32_t minutes);
uint32_t TimestampAddYears(uint32_t minutes, int64_t n);
uint32_t TimestampAddMonths(uint32_t minutes, int64_t n);
uint32_t TimestampAddWeeks(uint32_t minutes, int64_t n);
uint32_t TimestampAddDays(uint32_t minutes, int64_t n);
uint32_t TimestampAddHours(uint32_t minutes, int64_t n);
uint32_t TimestampAddMinutes(uint32_t minutes, int64_t n);
int64_t YearsBetween(uint32_t a, uint32_t b);
int64_t MonthsBetween(uint32_t a, uint32_t b);
int64_t DaysBetween(uint32_t a, uint32_t b);
int64_t WeeksBetween(uint32_t a, uint32_t b);
int64_t HoursBetween(uint32_t a, uint32_t b);
int64_t MinutesBetween(uint32_t a, uint32_t b);
int64_t TimestampWeekNumber(uint32_t minutes);
int OrderTimestamps(uint32_t a, uint32_t b, DateTimeParts& earlier, DateTimeParts& later);

// Date parts for the date-add family.
enum class DatePart : int {
  kYear = 1,
  kMonth = 2,
  kDay = 3,
  kHour = 4,
  kMinute = 5,
  kSecond = 6,
  kDayOfYear = 7,
  kQuarter = 8,
  kWeek = 9,
  kWeekday = 10,
  kMillisecond = 11,
  kMicrosecond = 12,
};
void TimestampAddPart(DatePart part, int64_t n, StoredTimestamp& value);
// Adds with the range and direction checks (-158) and the increment cut; false on failure.
bool TimestampDateAdd(StoredTimestamp& out, DatePart part, int64_t n, const StoredTimestamp& t);
// Adds minutes and cuts to the increment, without checks.
void TimestampPlusMinutes(StoredTimestamp& out, const StoredTimestamp& t, int64_t n);
// Keeps the instant and stores the new offset (checked like TimestampDateAdd).
bool TimestampSwitchOffset(StoredTimestamp& out, const StoredTimestamp& t, int16_t offset);
// True when the minute count decodes to a date of years 1-9999 (or is a time of day).
bool TimestampInRange(uint32_t minutes);

// The clock. Local time comes from the system's zone rules.
void CurrentLocalTimeParts(DateTimeParts& parts);
void CurrentDateParts(DateTimeParts& parts);
void CurrentTimestamp(StoredTimestamp& out);
inline void CurrentStoredTimestamp(StoredTimestamp& out) { CurrentTimestamp(out); }
void CurrentDate(StoredTimestamp& out);
void CurrentUtcTimestamp(StoredTimestamp& out);
uint32_t TodayMidnightMinutes();
int32_t LocalZoneBiasSeconds(const DateTimeParts& parts);
// A millisecond count since 1 January 1970 as a date-time record.
void MillisecondsToTimestamp(int64_t milliseconds, PackedDateTimeParts& parts);

}  // namespace zm
