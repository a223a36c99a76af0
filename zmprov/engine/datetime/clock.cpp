/*
 * Turns the present moment into local date parts, a stored timestamp, a minute count or UTC.
 * CurrentLocalTimeParts is the one function here that reads the clock; the others that need the
 * present time go through it, some by way of CurrentDateParts. LocalZoneBiasSeconds supplies the
 * offset that CurrentUtcTimestamp takes off.
 */
#include <chrono>

#include "platform/time/civil_time.h"
#include "platform/time/clock.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/datetime/timestamp.h"

namespace zm {
namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kMicrosPerMilli = 1000;
constexpr int kMillisPerSecond = 1000;

// Counts from 0: 1 March 2024 gives 31 + 29 + 0 = 60.
int DayOfYear(int year, int month0, int day) {
  int days = day - 1;
  for (int m = 0; m < month0; ++m) days += DaysInMonth(year, m);
  return days;
}

}  // namespace

void CurrentLocalTimeParts(DateTimeParts& parts) {
  // One reading serves both the milliseconds and the civil fields, so they belong to the same
  // instant.
  const auto now = platform::CurrentClock().Now();
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
      kMillisPerSecond;
  const platform::CivilTime local = platform::LocalCivilTime(now);
  parts = DateTimeParts{};
  parts.year = static_cast<uint16_t>(local.year);
  parts.month = static_cast<uint8_t>(local.month - 1);
  parts.weekday = static_cast<uint8_t>(local.day_of_week);
  parts.day_of_year = static_cast<uint16_t>(DayOfYear(local.year, local.month - 1, local.day));
  parts.day = static_cast<uint8_t>(local.day);
  parts.hour = static_cast<uint8_t>(local.hour);
  parts.minute = static_cast<uint8_t>(local.minute);
  // A leap second given as 60 becomes 0, which keeps the field within 0-59.
  parts.second = static_cast<uint8_t>(local.second % kSecondsPerMinute);
  // The remainder is negative for a time before the epoch and must not reach the unsigned cast.
  // 123 ms is stored as 123000.
  parts.microsecond = static_cast<uint32_t>(millis < 0 ? 0 : millis) * kMicrosPerMilli;
}

void CurrentDateParts(DateTimeParts& parts) {
  CurrentLocalTimeParts(parts);
  parts.hour = parts.minute = parts.second = 0;
  parts.microsecond = 0;
}

void CurrentTimestamp(StoredTimestamp& out) {
  DateTimeParts parts;
  CurrentLocalTimeParts(parts);
  out = StoredTimestamp{};
  TimestampEncode(parts, out);
  TimestampTruncateToIncrement(out);
}

void CurrentDate(StoredTimestamp& out) {
  DateTimeParts parts;
  CurrentDateParts(parts);
  out = StoredTimestamp{};
  TimestampEncode(parts, out);
}

uint32_t TodayMidnightMinutes() {
  DateTimeParts parts;
  CurrentDateParts(parts);
  return DateFieldsToMinutes(parts);
}

void CurrentUtcTimestamp(StoredTimestamp& out) {
  DateTimeParts parts;
  CurrentLocalTimeParts(parts);
  StoredTimestamp local;
  TimestampEncode(parts, local);
  // Local time minus UTC in whole minutes. At 120, a local 14:30 becomes 12:30 below, and the zone
  // is then cleared because the value no longer carries an offset.
  local.zone = static_cast<int16_t>(LocalZoneBiasSeconds(parts) / kSecondsPerMinute);
  out = local;
  out.minutes = TimestampAddMinutes(local.minutes, -local.zone);
  out.zone = 0;
  TimestampTruncateToIncrement(out);
}

int32_t LocalZoneBiasSeconds(const DateTimeParts& parts) {
  platform::CivilTime local;
  local.year = parts.year;
  local.month = parts.month + 1;
  // A value without a date has day 0; day 1 stands in so that the lookup gets a real day of the
  // month.
  local.day = parts.day == 0 ? 1 : parts.day;
  local.hour = parts.hour;
  local.minute = parts.minute;
  local.second = parts.second;
  return platform::LocalOffsetAtLocalTime(local);
}

}  // namespace zm
