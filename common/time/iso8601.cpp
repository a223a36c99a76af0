// The basic ISO 8601 texts of date-times and durations.

#include <optional>

#include "common/text/result_code.h"
#include "common/text/wide_string.h"
#include "common/time/date_time.h"
#include "common/time/time_span.h"

namespace {

// The three shapes a date-time text may have, by the position of its "T".
constexpr size_t kDateTimeSeparatorIndex = 8;
constexpr size_t kDateTimeLength = 16;  // YYYYMMDDTHHMMSS and one optional character
constexpr size_t kDateOnlyLength = 9;   // YYYYMMDD and one optional character
constexpr size_t kTimeOnlyLength = 8;   // THHMMSS and one optional character
constexpr size_t kYearDigits = 4;
constexpr size_t kFieldDigits = 2;
constexpr size_t kTimeFieldsLength = 6;  // HHMMSS
constexpr char16_t kTimeSeparator = u'T';

// A field of decimal digits; nothing when any character is not a digit.
std::optional<int> ReadDigits(std::u16string_view text, size_t offset, size_t count) {
  int value = 0;
  for (size_t i = offset; i < offset + count; ++i) {
    const char16_t ch = text[i];
    if (ch < u'0' || ch > u'9') return std::nullopt;
    value = value * 10 + (ch - u'0');
  }
  return value;
}

bool IsUtcMark(char16_t ch) { return ch == u'Z' || ch == u'z'; }

struct TimeFields {
  int hour;
  int minute;
  int second;
};

std::optional<TimeFields> ReadTime(std::u16string_view text, size_t offset) {
  const auto hour = ReadDigits(text, offset, kFieldDigits);
  const auto minute = ReadDigits(text, offset + kFieldDigits, kFieldDigits);
  const auto second = ReadDigits(text, offset + 2 * kFieldDigits, kFieldDigits);
  if (!hour || !minute || !second) return std::nullopt;
  return TimeFields{*hour, *minute, *second};
}

struct DateFields {
  int year;
  int month;
  int day;
};

std::optional<DateFields> ReadDate(std::u16string_view text) {
  const auto year = ReadDigits(text, 0, kYearDigits);
  const auto month = ReadDigits(text, kYearDigits, kFieldDigits);
  const auto day = ReadDigits(text, kYearDigits + kFieldDigits, kFieldDigits);
  if (!year || !month || !day) return std::nullopt;
  return DateFields{*year, *month, *day};
}

bool LengthFits(size_t length, size_t expected) {
  return length == expected || length == expected - 1;
}

// A duration number as the run-time's text-to-integer reads it: an optional sign and the
// leading digits, 0 when there are none; held to the 32-bit range.
int ReadLeadingNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value >= kLimit) value = kLimit - 1;
  return static_cast<int>(value);
}

// The number before `designator`, which is then removed with it; 0 and nothing removed when
// the designator is missing.
int TakeDurationField(std::u16string_view& text, char16_t designator) {
  const size_t at = text.find(designator);
  if (at == std::u16string_view::npos) return 0;
  const int value = ReadLeadingNumber(text.substr(0, at));
  text.remove_prefix(at + 1);
  return value;
}

}  // namespace

int DateTime::ParseISO8601(std::u16string_view text) {
  Clear();
  if (text.empty()) return kDateTimeOk;
  const size_t separator = text.find(kTimeSeparator);
  const size_t length = text.size();

  if (separator == std::u16string_view::npos) {
    if (!LengthFits(length, kDateOnlyLength)) return kDateTimeInvalid;
    const auto date = ReadDate(text);
    if (!date) return kDateTimeInvalid;
    // Whatever follows a date alone is ignored, "Z" included.
    return SetDate(date->year, date->month, date->day);
  }

  int result = kDateTimeInvalid;
  size_t mark = 0;
  if (separator == 0) {
    if (!LengthFits(length, kTimeOnlyLength)) return kDateTimeInvalid;
    const auto time = ReadTime(text, 1);
    if (!time) return kDateTimeInvalid;
    mark = 1 + kTimeFieldsLength;
    if (mark < length && IsUtcMark(text[mark])) flags_ |= kUtc;
    result = SetTime(time->hour, time->minute, time->second);
  } else if (separator == kDateTimeSeparatorIndex) {
    if (!LengthFits(length, kDateTimeLength)) return kDateTimeInvalid;
    const auto date = ReadDate(text);
    const auto time = ReadTime(text, kDateTimeSeparatorIndex + 1);
    if (!date || !time) return kDateTimeInvalid;
    mark = kDateTimeSeparatorIndex + 1 + kTimeFieldsLength;
    if (mark < length && IsUtcMark(text[mark])) flags_ |= kUtc;
    result =
        SetDateTime(date->year, date->month, date->day, time->hour, time->minute, time->second);
  } else {
    return kDateTimeInvalid;
  }
  if (result != kDateTimeOk) {
    Clear();
    return result;
  }
  // A UTC time of day alone keeps its flag: without a date it has no bias to apply.
  if (IsUTC() && HasDateAndTime()) *this = ToLocal();
  return kDateTimeOk;
}

int DateTime::FormatISO8601(CWideString& out, bool utc) const {
  out.Empty();
  if (!HasDate() && !HasTime()) return kDateTimeOk;
  DateTime shown = *this;
  if (utc) {
    if (!IsUTC()) shown = ToUTC(kMachineZone);
  } else if (IsUTC()) {
    shown = ToLocal();
  }
  CWideString date;
  CWideString time;
  if (shown.HasDate()) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (shown.GetDate(&year, &month, &day) != kDateTimeOk) return kDateTimeInvalid;
    if (date.Format(u"%04d%02d%02d", year, month, day) != kCommonOk) return kCommonOutOfMemory;
  }
  if (shown.HasTime()) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    shown.GetTime(&hour, &minute, &second);
    if (time.Format(u"T%02d%02d%02d", hour, minute, second) != kCommonOk) {
      return kCommonOutOfMemory;
    }
  }
  out = date;
  out += time;
  if (utc) out += u"Z";
  return kDateTimeOk;
}

int TimeSpan::FormatISO8601Duration(CWideString& out, bool utc) const {
  CWideString body;
  const int result = DateTime(days_).FormatISO8601(body, utc);
  out.Empty();
  if (result != kDateTimeOk) return result;
  out = u"P";
  out += body;
  return kDateTimeOk;
}

int TimeSpan::ParseISO8601Duration(std::u16string_view text) {
  constexpr char16_t kPeriodMark = u'P';
  if (text.empty() || text.front() != kPeriodMark) return kDateTimeInvalid;
  text.remove_prefix(1);
  const size_t separator = text.find(kTimeSeparator);
  if (separator == std::u16string_view::npos) return kDateTimeOk;
  text.remove_prefix(separator + 1);
  const int hours = TakeDurationField(text, u'H');
  const int minutes = TakeDurationField(text, u'M');
  const int seconds = TakeDurationField(text, u'S');
  Set(0, hours, minutes, seconds);
  return kDateTimeOk;
}
