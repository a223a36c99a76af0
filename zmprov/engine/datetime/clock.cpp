#include <chrono>
#include <ctime>

#include "zmprov/engine/datetime/timestamp.h"

namespace zm {
namespace {

constexpr int kTmYearBase = 1900;
constexpr int kSecondsPerMinute = 60;
constexpr int kMicrosPerMilli = 1000;

}  // namespace

void CurrentLocalTimeParts(DateTimeParts& parts) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  parts = DateTimeParts{};
  parts.year = static_cast<uint16_t>(local.tm_year + kTmYearBase);
  parts.month = static_cast<uint8_t>(local.tm_mon);
  parts.weekday = static_cast<uint8_t>(local.tm_wday);
  parts.day_of_year = static_cast<uint16_t>(local.tm_yday);
  parts.day = static_cast<uint8_t>(local.tm_mday);
  parts.hour = static_cast<uint8_t>(local.tm_hour);
  parts.minute = static_cast<uint8_t>(local.tm_min);
  parts.second = static_cast<uint8_t>(local.tm_sec % kSecondsPerMinute);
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
  local.zone = static_cast<int16_t>(LocalZoneBiasSeconds(parts) / kSecondsPerMinute);
  out = local;
  out.minutes = TimestampAddMinutes(local.minutes, -local.zone);
  out.zone = 0;
  TimestampTruncateToIncrement(out);
}

int32_t LocalZoneBiasSeconds(const DateTimeParts& parts) {
  std::tm local{};
  local.tm_year = parts.year - kTmYearBase;
  local.tm_mon = parts.month;
  local.tm_mday = parts.day == 0 ? 1 : parts.day;
  local.tm_hour = parts.hour;
  local.tm_min = parts.minute;
  local.tm_sec = parts.second;
  local.tm_isdst = -1;
  if (std::mktime(&local) == static_cast<std::time_t>(-1)) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace zm
