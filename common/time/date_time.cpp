#include "common/time/date_time.h"

#include <algorithm>
#include <cmath>

#include "common/time/calendar.h"
#include "platform/time/civil_time.h"
#include "platform/time/clock.h"

namespace {

constexpr int kTmYearBase = 1900;
// Day 0, 1899-12-30, was a Saturday.
constexpr int64_t kWeekdayOfDayZero = 6;

template <typename T>
void Store(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

DateTime DateTime::FromTm(const std::tm& tm) {
  DateTime result;
  result.SetDateTime(tm.tm_year + kTmYearBase, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     std::min(tm.tm_sec, kSecondsPerMinute - 1));
  return result;
}

DateTime DateTime::Now() {
  const platform::CivilTime now = platform::LocalCivilTime(platform::CurrentClock().Now());
  DateTime result;
  result.SetDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
  return result;
}

int DateTime::SetSystemClock() const {
  platform::CivilTime utc;
  if (GetDateTime(&utc.year, &utc.month, &utc.day, &utc.hour, &utc.minute, &utc.second) !=
      kDateTimeOk) {
    return kDateTimePartMissing;
  }
  return platform::SetSystemTimeUtc(utc) ? kDateTimeOk : kDateTimePartMissing;
}

int DateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, second)) {
    return kDateTimeInvalid;
  }
  value_ = DateSerial(year, month - 1, day) + TimeFraction(hour, minute, second);
  flags_ |= kDateAndTime;
  return kDateTimeOk;
}

int DateTime::SetDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return kDateTimeInvalid;
  value_ = DateSerial(year, month - 1, day) + DayFraction(value_);
  flags_ |= kDateSet;
  return kDateTimeOk;
}

int DateTime::SetTime(int hour, int minute, int second) {
  if (!IsValidTime(hour, minute, second)) return kDateTimeInvalid;
  value_ = FloorDay(value_) + TimeFraction(hour, minute, second);
  flags_ |= kTimeSet;
  return kDateTimeOk;
}

bool DateTime::SplitDate(int* year, int* month0, int* day0) const {
  const auto date = SplitCalendarDate(value_);
  if (!date) return false;
  Store(year, date->year);
  Store(month0, date->month0);
  Store(day0, date->day0);
  return true;
}

void DateTime::SplitTime(int* hour, int* minute, int* second) const {
  // Rounding to the second carries the last half second of a day to 86,400, the next midnight;
  // the day itself does not move, so the time stays at the day's last second.
  const int seconds = std::min(SecondsOfDay(value_), kSecondsPerDay - 1);
  Store(hour, seconds / kSecondsPerHour);
  Store(minute, seconds % kSecondsPerHour / kSecondsPerMinute);
  Store(second, seconds % kSecondsPerMinute);
}

int DateTime::GetDateTime(int* year, int* month, int* day, int* hour, int* minute,
                          int* second) const {
  if (!HasDateAndTime()) return kDateTimePartMissing;
  if (GetDate(year, month, day) != kDateTimeOk) return kDateTimeInvalid;
  return GetTime(hour, minute, second);
}

int DateTime::GetDate(int* year, int* month, int* day) const {
  if (!HasDate()) return kDateTimePartMissing;
  int y = 0;
  int m0 = 0;
  int d0 = 0;
  if (!SplitDate(&y, &m0, &d0)) return kDateTimeInvalid;
  Store(year, y);
  Store(month, m0 + 1);
  Store(day, d0 + 1);
  return kDateTimeOk;
}

int DateTime::GetTime(int* hour, int* minute, int* second) const {
  if (!HasTime()) return kDateTimePartMissing;
  SplitTime(hour, minute, second);
  return kDateTimeOk;
}

int DateTime::GetYear() const {
  int year = 0;
  return GetDate(&year, nullptr, nullptr) == kDateTimeOk ? year : kDateTimePartMissing;
}

int DateTime::GetMonth() const {
  int month = 0;
  return GetDate(nullptr, &month, nullptr) == kDateTimeOk ? month : kDateTimePartMissing;
}

int DateTime::GetDay() const {
  int day = 0;
  return GetDate(nullptr, nullptr, &day) == kDateTimeOk ? day : kDateTimePartMissing;
}

int DateTime::GetDayOfYear() const {
  if (!HasDate()) return kDateTimePartMissing;
  const auto year_day = SplitYearDay(value_);
  return year_day ? year_day->day_of_year + 1 : kDateTimePartMissing;
}

int DateTime::GetDayOfWeek() const {
  if (!HasDate() || !SplitYearDay(value_)) return kDateTimePartMissing;
  const auto day = static_cast<int64_t>(FloorDay(value_));
  int64_t weekday = (day + kWeekdayOfDayZero) % kDaysPerWeek;
  if (weekday < 0) weekday += kDaysPerWeek;
  return static_cast<int>(weekday);
}

int DateTime::GetHour() const {
  int hour = 0;
  return GetTime(&hour, nullptr, nullptr) == kDateTimeOk ? hour : kDateTimePartMissing;
}

int DateTime::GetMinute() const {
  int minute = 0;
  return GetTime(nullptr, &minute, nullptr) == kDateTimeOk ? minute : kDateTimePartMissing;
}

int DateTime::GetSecond() const {
  int second = 0;
  return GetTime(nullptr, nullptr, &second) == kDateTimeOk ? second : kDateTimePartMissing;
}

DateTime DateTime::DateOnly() const {
  if (!HasDate()) return DateTime();
  return DateTime(FloorDay(value_), kDateSet);
}

DateTime DateTime::TimeOnly() const {
  if (!HasTime()) return DateTime();
  return DateTime(DayFraction(value_), kTimeSet);
}

bool DateTime::operator==(const DateTime& other) const {
  return flags_ == other.flags_ && FloorDay(value_) == FloorDay(other.value_) &&
         SecondsOfDay(value_) == SecondsOfDay(other.value_);
}

bool DateTime::operator<(const DateTime& other) const {
  const double day = FloorDay(value_);
  const double other_day = FloorDay(other.value_);
  if (day != other_day) return day < other_day;
  return SecondsOfDay(value_) < SecondsOfDay(other.value_);
}

DateTime& DateTime::operator+=(const TimeSpan& span) {
  value_ += span.GetDays();
  return *this;
}

DateTime& DateTime::operator-=(const TimeSpan& span) {
  value_ -= span.GetDays();
  return *this;
}

TimeSpan DateTime::operator-(const DateTime& other) const {
  if (*this == other) return TimeSpan();
  return TimeSpan(value_ - other.value_);
}

int64_t GetUnixSeconds() {
  return std::chrono::floor<std::chrono::seconds>(platform::CurrentClock().Now().time_since_epoch())
      .count();
}

uint64_t NextTimestamp(uint64_t previous) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  // 1970-01-01 and 1601-01-01 in 100-nanosecond units from 1601-01-01 and 1583-10-15.
  constexpr int64_t kUnixEpochFrom1601 = 116'444'736'000'000'000;
  constexpr int64_t kDaysFrom1583To1601 = 6'288;
  constexpr int64_t kTicksPerDay = 864'000'000'000;
  const int64_t since_unix =
      std::chrono::floor<Ticks>(platform::CurrentClock().Now().time_since_epoch()).count();
  const auto now =
      static_cast<uint64_t>(since_unix + kUnixEpochFrom1601 + kDaysFrom1583To1601 * kTicksPerDay);
  return previous >= now ? previous + 1 : now;
}
