#include "platform/time/civil_time.h"

#include <locale.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {
namespace {

constexpr int kTmYearBase = 1900;
constexpr int kLastSecond = 59;
constexpr size_t kDisplayBufferSize = 128;

CivilTime FromTm(const std::tm& tm) {
  CivilTime civil;
  civil.year = tm.tm_year + kTmYearBase;
  civil.month = tm.tm_mon + 1;
  civil.day = tm.tm_mday;
  civil.hour = tm.tm_hour;
  civil.minute = tm.tm_min;
  civil.second = tm.tm_sec > kLastSecond ? kLastSecond : tm.tm_sec;
  civil.day_of_week = tm.tm_wday;
  return civil;
}

std::tm ToTm(const CivilTime& civil) {
  std::tm tm{};
  tm.tm_year = civil.year - kTmYearBase;
  tm.tm_mon = civil.month - 1;
  tm.tm_mday = civil.day;
  tm.tm_hour = civil.hour;
  tm.tm_min = civil.minute;
  tm.tm_sec = civil.second;
  return tm;
}

time_t ToTimeT(std::chrono::system_clock::time_point instant) {
  return static_cast<time_t>(
      std::chrono::floor<std::chrono::seconds>(instant.time_since_epoch()).count());
}

// The "C" locale, made once; strftime_l with it ignores the process's locale.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

std::string FormatTm(const char* format, const std::tm& tm) {
  std::array<char, kDisplayBufferSize> buffer{};
  const locale_t locale = CLocale();
  if (locale == static_cast<locale_t>(nullptr)) return {};
  const size_t written = strftime_l(buffer.data(), buffer.size(), format, &tm, locale);
  return std::string(buffer.data(), written);
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// tzset rewrites the C library's zone state, which a concurrent localtime_r or mktime reads.
std::mutex& ZoneState() {
  static std::mutex zone_state;
  return zone_state;
}

// How long a change of the system's zone file may go unnoticed; a change of $TZ shows at once.
constexpr std::chrono::seconds kZoneFileRecheck{1};

// Brings the C library's zone up to date, under ZoneState. Without $TZ, tzset looks at the zone
// file on every call, so that look is made at most once a second (a log line asks for the local
// time many times a second).
void RefreshZone() {
  static bool checked = false;
  static bool had_tz = false;
  static std::string last_tz;
  static std::chrono::steady_clock::time_point last_check;
  const char* tz = getenv("TZ");
  const auto now = std::chrono::steady_clock::now();
  const bool same_tz = (tz != nullptr) == had_tz && (tz == nullptr || last_tz == tz);
  if (checked && same_tz && now - last_check < kZoneFileRecheck) return;
  tzset();  // localtime_r and mktime need not notice a changed zone on their own
  checked = true;
  had_tz = tz != nullptr;
  last_tz = tz != nullptr ? tz : "";
  last_check = now;
}

}  // namespace

CivilTime UtcCivilTime(std::chrono::system_clock::time_point instant) {
  const time_t seconds = ToTimeT(instant);
  std::tm tm{};
  if (gmtime_r(&seconds, &tm) == nullptr) return {};
  return FromTm(tm);
}

CivilTime LocalCivilTime(std::chrono::system_clock::time_point instant) {
  const time_t seconds = ToTimeT(instant);
  std::tm tm{};
  {
    std::lock_guard<std::mutex> guard(ZoneState());
    RefreshZone();
    if (localtime_r(&seconds, &tm) == nullptr) return {};
  }
  return FromTm(tm);
}

int32_t LocalOffsetAtLocalTime(const CivilTime& local) {
  std::tm tm = ToTm(local);
  tm.tm_isdst = -1;  // the zone rules decide whether daylight saving applies
  std::lock_guard<std::mutex> guard(ZoneState());
  RefreshZone();
  if (mktime(&tm) == static_cast<time_t>(-1)) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

bool SetSystemTimeUtc(const CivilTime& utc) {
  if (!InRange(utc.month, 1, 12) || !InRange(utc.day, 1, 31) || !InRange(utc.hour, 0, 23) ||
      !InRange(utc.minute, 0, 59) || !InRange(utc.second, 0, kLastSecond)) {
    return false;
  }
  std::tm tm = ToTm(utc);
  const time_t seconds = timegm(&tm);
  if (seconds == static_cast<time_t>(-1)) return false;
  timespec spec{};
  spec.tv_sec = seconds;
  return clock_settime(CLOCK_REALTIME, &spec) == 0;
}

std::string FormatLongDate(int year, int month, int day) {
  if (!InRange(month, 1, 12) || !InRange(day, 1, 31)) return {};
  std::tm tm{};
  tm.tm_year = year - kTmYearBase;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;  // noon keeps timegm clear of any day boundary
  // timegm normalises the fields and fills in the weekday.
  if (timegm(&tm) == static_cast<time_t>(-1)) return {};
  return FormatTm("%A, %B %-d, %Y", tm);
}

std::string FormatShortTime(int hour, int minute) {
  if (!InRange(hour, 0, 23) || !InRange(minute, 0, 59)) return {};
  std::tm tm{};
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return FormatTm("%-I:%M %p", tm);
}

}  // namespace platform
