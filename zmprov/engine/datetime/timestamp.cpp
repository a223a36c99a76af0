#include "zmprov/engine/datetime/timestamp.h"

#include <algorithm>

#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/value_error.h"

namespace zm {
namespace {

constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kHoursPerDay = 24;
constexpr int64_t kDaysPerWeek = 7;
constexpr int64_t kMonthsPerYear = 12;
constexpr int64_t kMonthsPerQuarter = 3;
constexpr int64_t kMillisPerMinute = 60000;
constexpr int64_t kMicrosPerMilli = 1000;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int kMaxYear = 9999;
constexpr int kWeekdayOffset = 2;
constexpr int64_t kUnixEpochMinutes = 1036035360;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

uint32_t FromAbsolute(int64_t absolute_minutes) {
  const int64_t day = FloorDiv(absolute_minutes, kMinutesPerDay);
  return MinutesFromDay(day, absolute_minutes - day * kMinutesPerDay);
}

// Moves by whole minutes through the day number and minute of day.
uint32_t MoveMinutes(uint32_t minutes, int64_t n) {
  return FromAbsolute(AbsoluteMinutes(minutes) + n);
}

void CarryMicros(StoredTimestamp& value, int64_t total_micros) {
  const int64_t q = FloorDiv(total_micros, kMicrosPerMinute);
  value.microseconds = static_cast<uint32_t>(total_micros - q * kMicrosPerMinute);
  value.minutes = MoveMinutes(value.minutes, q);
}

}  // namespace

void TimestampEncode(const DateTimeParts& parts, StoredTimestamp& out) {
  out.minutes = DateFieldsToMinutes(parts);
  out.microseconds = parts.second * kMicrosPerSecond + parts.microsecond;
}

void TimestampDecode(const StoredTimestamp& value, DateTimeParts& parts) {
  MinutesToDateFields(value.minutes, parts);
  parts.second = static_cast<uint8_t>(value.microseconds / kMicrosPerSecond);
  parts.microsecond = value.microseconds % kMicrosPerSecond;
}

bool TimestampFromParts(const DateTimeParts& parts, StoredTimestamp& out) {
  if (parts.hour >= kHoursPerDay || parts.minute >= kMinutesPerHour ||
      parts.second >= kSecondsPerMinute || parts.microsecond > kMicrosPerSecond - 1) {
    return false;
  }
  if (parts.year == 0 && parts.month == 0 && parts.day == 0) {
    TimestampEncode(parts, out);
    return true;
  }
  if (parts.year == 0 || parts.month >= kMonthsPerYear || parts.day < 1 || parts.day > 31) {
    return false;
  }
  StoredTimestamp encoded;
  TimestampEncode(parts, encoded);
  if (parts.day > 27) {
    DateTimeParts check;
    TimestampDecode(encoded, check);
    if (check.year != parts.year || check.month != parts.month || check.day != parts.day) {
      return false;
    }
  }
  out = encoded;
  return true;
}

void TimestampFromDateAndTime(uint32_t date_minutes, const StoredTimestamp& time,
                              StoredTimestamp& out) {
  DateTimeParts date;
  DateTimeParts clock;
  MinutesToDateFields(date_minutes, date);
  TimestampDecode(time, clock);
  date.hour = clock.hour;
  date.minute = clock.minute;
  date.second = clock.second;
  date.microsecond = clock.microsecond;
  TimestampEncode(date, out);
}

void TimestampFromStored(const StoredTimestamp& value, PackedDateTimeParts& packed) {
  DateTimeParts parts;
  TimestampDecode(value, parts);
  TimestampRecordPack(parts, packed);
}

bool TimestampToStored(const PackedDateTimeParts& packed, StoredTimestamp& out) {
  DateTimeParts parts;
  TimestampRecordUnpack(packed, parts);
  if (!TimestampFromParts(parts, out)) return false;
  TimestampTruncateToIncrement(out);
  return true;
}

void TimestampTruncateToIncrement(StoredTimestamp& value) {
  const uint32_t increment = CurrentDatabaseSettings().timestamp_increment;
  if (increment > 1) value.microseconds -= value.microseconds % increment;
}

void TimestampAddSeconds(StoredTimestamp& value, int32_t seconds) {
  CarryMicros(value, static_cast<int64_t>(value.microseconds) +
                         static_cast<int64_t>(seconds) * kMicrosPerSecond);
}

void TimestampAddMicroseconds(StoredTimestamp& value, int32_t microseconds) {
  CarryMicros(value, static_cast<int64_t>(value.microseconds) + microseconds);
}

void TimestampAddMicroseconds64(StoredTimestamp& value, int64_t microseconds) {
  // Split first so that the sum cannot overflow.
  const int64_t q = FloorDiv(microseconds, kMicrosPerMinute);
  const int64_t r = microseconds - q * kMicrosPerMinute;
  value.minutes = MoveMinutes(value.minutes, q);
  CarryMicros(value, static_cast<int64_t>(value.microseconds) + r);
}

int64_t TimestampDiffSeconds(const StoredTimestamp& a, const StoredTimestamp& b) {
  const int64_t millis =
      (AbsoluteMinutes(b.minutes) - AbsoluteMinutes(a.minutes)) * kMillisPerMinute +
      b.microseconds / kMicrosPerMilli - a.microseconds / kMicrosPerMilli;
  return millis / 1000;
}

uint32_t TimestampDateOnly(uint32_t minutes) {
  if ((minutes & kDayOnlyFlag) == kDayOnlyFlag) return minutes;
  return minutes - minutes % kMinutesPerDay;
}

uint32_t TimestampAddMonths(uint32_t minutes, int64_t n) {
  DateTimeParts parts;
  MinutesToDateFields(minutes, parts);
  const int64_t index = parts.month + n;
  const int64_t carry = FloorDiv(index, kMonthsPerYear);
  const int64_t year = parts.year + carry;
  const int month0 = static_cast<int>(index - carry * kMonthsPerYear);
  const int64_t day_limit = DaysInMonth(static_cast<int>(year), month0);
  const int64_t dom = std::min<int64_t>(parts.day, day_limit);
  if (year < 1 || year > UINT16_MAX) return 0;
  const int64_t day = DateToMinutes(month0 + 1, static_cast<int>(dom), static_cast<int>(year));
  return MinutesFromDay(day, TimestampMinuteOfDay(minutes));
}

uint32_t TimestampAddYears(uint32_t minutes, int64_t n) {
  return TimestampAddMonths(minutes, n * kMonthsPerYear);
}

uint32_t TimestampAddDays(uint32_t minutes, int64_t n) {
  return MinutesFromDay(TimestampDayNumber(minutes) + n, TimestampMinuteOfDay(minutes));
}

uint32_t TimestampAddWeeks(uint32_t minutes, int64_t n) {
  return TimestampAddDays(minutes, n * kDaysPerWeek);
}

uint32_t TimestampAddHours(uint32_t minutes, int64_t n) {
  return MoveMinutes(minutes, n * kMinutesPerHour);
}

uint32_t TimestampAddMinutes(uint32_t minutes, int64_t n) { return MoveMinutes(minutes, n); }

int OrderTimestamps(uint32_t a, uint32_t b, DateTimeParts& earlier, DateTimeParts& later) {
  const bool swapped = AbsoluteMinutes(b) < AbsoluteMinutes(a);
  MinutesToDateFields(swapped ? b : a, earlier);
  MinutesToDateFields(swapped ? a : b, later);
  return swapped ? -1 : 1;
}

int64_t YearsBetween(uint32_t a, uint32_t b) {
  DateTimeParts earlier;
  DateTimeParts later;
  const int sign = OrderTimestamps(a, b, earlier, later);
  return sign * (static_cast<int64_t>(later.year) - earlier.year);
}

int64_t MonthsBetween(uint32_t a, uint32_t b) {
  DateTimeParts earlier;
  DateTimeParts later;
  const int sign = OrderTimestamps(a, b, earlier, later);
  return sign * (kMonthsPerYear * (static_cast<int64_t>(later.year) - earlier.year) +
                 (static_cast<int64_t>(later.month) - earlier.month));
}

int64_t DaysBetween(uint32_t a, uint32_t b) {
  return TimestampDayNumber(b) - TimestampDayNumber(a);
}

int64_t WeeksBetween(uint32_t a, uint32_t b) { return DaysBetween(a, b) / kDaysPerWeek; }

int64_t HoursBetween(uint32_t a, uint32_t b) {
  return (AbsoluteMinutes(b) - AbsoluteMinutes(a)) / kMinutesPerHour;
}

int64_t MinutesBetween(uint32_t a, uint32_t b) { return AbsoluteMinutes(b) - AbsoluteMinutes(a); }

int64_t TimestampWeekNumber(uint32_t minutes) {
  return (TimestampDayNumber(minutes) + kWeekdayOffset) / kDaysPerWeek;
}

void TimestampAddPart(DatePart part, int64_t n, StoredTimestamp& value) {
  switch (part) {
    case DatePart::kYear:
      value.minutes = TimestampAddYears(value.minutes, n);
      break;
    case DatePart::kMonth:
      value.minutes = TimestampAddMonths(value.minutes, n);
      break;
    case DatePart::kQuarter:
      value.minutes = TimestampAddMonths(value.minutes, n * kMonthsPerQuarter);
      break;
    case DatePart::kDay:
    case DatePart::kDayOfYear:
    case DatePart::kWeekday:
      value.minutes = TimestampAddDays(value.minutes, n);
      break;
    case DatePart::kWeek:
      value.minutes = TimestampAddWeeks(value.minutes, n);
      break;
    case DatePart::kHour:
      value.minutes = TimestampAddHours(value.minutes, n);
      break;
    case DatePart::kMinute:
      value.minutes = TimestampAddMinutes(value.minutes, n);
      break;
    case DatePart::kSecond:
      CarryMicros(value, static_cast<int64_t>(value.microseconds) + n * kMicrosPerSecond);
      break;
    case DatePart::kMillisecond: {
      const int64_t total = n + value.microseconds / kMicrosPerMilli;
      const int64_t q = FloorDiv(total, kMillisPerMinute);
      value.minutes = MoveMinutes(value.minutes, q);
      value.microseconds = static_cast<uint32_t>((total - q * kMillisPerMinute) * kMicrosPerMilli);
      break;
    }
    case DatePart::kMicrosecond:
      TimestampAddMicroseconds64(value, n);
      break;
  }
}

bool TimestampInRange(uint32_t minutes) {
  if (TimestampDayNumber(minutes) == 0) return true;
  DateTimeParts parts;
  MinutesToDateFields(minutes, parts);
  return parts.year >= 1 && parts.year <= kMaxYear;
}

namespace {

bool CheckMoved(const StoredTimestamp& before, const StoredTimestamp& after, int64_t n) {
  const int64_t a = AbsoluteMinutes(before.minutes);
  const int64_t b = AbsoluteMinutes(after.minutes);
  const bool against = (n > 0 && b < a) || (n < 0 && b > a);
  return TimestampInRange(after.minutes) && !against && (after.minutes != 0 || before.minutes == 0);
}

}  // namespace

bool TimestampDateAdd(StoredTimestamp& out, DatePart part, int64_t n, const StoredTimestamp& t) {
  StoredTimestamp r = t;
  TimestampAddPart(part, n, r);
  if (!CheckMoved(t, r, n)) {
    RaiseValueStatus(SqlCode::kValueOutOfRange, {std::to_string(n)});
    return false;
  }
  TimestampTruncateToIncrement(r);
  out = r;
  return true;
}

void TimestampPlusMinutes(StoredTimestamp& out, const StoredTimestamp& t, int64_t n) {
  out = t;
  out.minutes = TimestampAddMinutes(out.minutes, n);
  TimestampTruncateToIncrement(out);
}

bool TimestampSwitchOffset(StoredTimestamp& out, const StoredTimestamp& t, int16_t offset) {
  const int64_t delta = static_cast<int64_t>(offset) - t.zone;
  StoredTimestamp r = t;
  r.minutes = TimestampAddMinutes(r.minutes, delta);
  if (!CheckMoved(t, r, delta)) {
    RaiseValueStatus(SqlCode::kValueOutOfRange, {std::to_string(offset)});
    return false;
  }
  r.zone = offset;
  TimestampTruncateToIncrement(r);
  out = r;
  return true;
}

void MillisecondsToTimestamp(int64_t milliseconds, PackedDateTimeParts& parts) {
  const int64_t q = FloorDiv(milliseconds, kMillisPerMinute);
  StoredTimestamp value;
  value.minutes = FromAbsolute(q + kUnixEpochMinutes);
  value.microseconds =
      static_cast<uint32_t>((milliseconds - q * kMillisPerMinute) * kMicrosPerMilli);
  TimestampFromStored(value, parts);
}

}  // namespace zm
