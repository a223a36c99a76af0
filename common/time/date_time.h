#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

#include "common/time/time_span.h"

class CByteArray;
class CWideString;

// Results of the date-time operations that do not return a field.
enum DateTimeResult : int {
  kDateTimeOk = 0,
  kDateTimePartMissing = -1,
  kDateTimeInvalid = -4,
};

// The library's calendar value: a day count since 1899-12-30 00:00 with the time of day as the
// fraction (for dates from 1899-12-30 on, the OLE automation date), and flags that say whether
// the date part, the time part or both are meaningful and whether the value is UTC. Field
// getters and text forms look only at the parts whose flag is set. Plain data.
//
// Results: 0; -4 for invalid input to a setter or parser (a setter then changes nothing); -1
// from a getter whose part is missing.
class DateTime {
 public:
  enum Flag : uint8_t {
    kTimeSet = 0x01,
    kDateSet = 0x02,
    kUtc = 0x04,
  };
  static constexpr uint8_t kDateAndTime = kDateSet | kTimeSet;
  static constexpr uint8_t kKnownFlags = kDateSet | kTimeSet | kUtc;
  // Local time zone index meaning "the machine's zone".
  static constexpr int kMachineZone = -1;

  DateTime() = default;
  // The value with date and time set.
  explicit DateTime(double value) : value_(value), flags_(kDateAndTime) {}

  // From a broken-down run-time time (years since 1900, zero-based month); date and time set.
  static DateTime FromTm(const std::tm& tm);
  // The current local time to the whole second, date and time set.
  static DateTime Now();

  // Sets the machine's clock (taken as UTC) from the fields: 0, or -1 when the value lacks a
  // part or the system refuses.
  int SetSystemClock() const;

  double GetValue() const { return value_; }
  uint8_t GetFlags() const { return flags_; }

  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  int SetDate(int year, int month, int day);
  int SetTime(int hour, int minute, int second);
  void Clear() { *this = DateTime(); }

  int GetDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second) const;
  int GetDate(int* year, int* month, int* day) const;
  int GetTime(int* hour, int* minute, int* second) const;
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetDayOfYear() const;  // 1-based
  int GetDayOfWeek() const;  // 0 Sunday to 6 Saturday
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;

  bool HasTime() const { return (flags_ & kTimeSet) != 0; }
  bool HasDate() const { return (flags_ & kDateSet) != 0; }
  bool HasDateAndTime() const { return (flags_ & kDateAndTime) == kDateAndTime; }
  bool IsUTC() const { return (flags_ & kUtc) != 0; }

  // A new value with only the date part (flags: date) or only the time part (flags: time); a
  // value without that part gives a cleared value.
  DateTime DateOnly() const;
  DateTime TimeOnly() const;

  // Zero-based month and day of the date part; false for a value the calendar cannot split.
  bool SplitDate(int* year, int* month0, int* day0) const;
  // Hour, minute and second of the time of day. The last half second of a day, which rounds up
  // to the next midnight, stays 23:59:59.
  void SplitTime(int* hour, int* minute, int* second) const;

  // Equal: same flags, same whole day and same second of the day.
  bool operator==(const DateTime& other) const;
  bool operator!=(const DateTime& other) const { return !(*this == other); }
  // Whole days first, then the second of the day; flags play no part.
  bool operator<(const DateTime& other) const;
  bool operator>(const DateTime& other) const { return other < *this; }
  bool operator<=(const DateTime& other) const { return !(*this > other); }
  bool operator>=(const DateTime& other) const { return !(*this < other); }

  DateTime& operator+=(const TimeSpan& span);
  DateTime& operator-=(const TimeSpan& span);
  // The difference in days; exactly 0 when the two are equal.
  TimeSpan operator-(const DateTime& other) const;

  // Zone conversions with the zone table. `zone` is a table row, or kMachineZone.
  // A UTC value is returned as it is; otherwise a UTC copy, shifted by the zone's bias at that
  // local time when it has a time.
  DateTime ToUTC(int zone = kMachineZone) const;
  // A local value is returned as it is; otherwise a local copy, shifted by the machine zone's
  // bias at that instant when it has a time.
  DateTime ToLocal() const;
  // The wall-clock time of the zone for this (machine-local or UTC) value.
  DateTime ToZone(int zone) const;

  // Basic ISO 8601: "YYYYMMDDTHHMMSS", "YYYYMMDD" or "THHMMSS", each with one optional last
  // character; "Z" (or "z") after a time means UTC, and a UTC date and time becomes local time.
  // -4 for any other shape, a non-digit in a field or an invalid date or time (the value is
  // then cleared). An empty text gives 0 and a cleared value.
  int ParseISO8601(std::u16string_view text);
  // The parts that are set, in local time, or in UTC with a closing "Z" when `utc` is asked.
  // A value without parts gives the empty text. 0; -4 for a value the calendar cannot split, or
  // kCommonOutOfMemory; the text is then empty.
  int FormatISO8601(CWideString& out, bool utc) const;
  // The long date and the time without seconds, joined by two blanks; each only when its part
  // is set ("Wednesday, January 31, 2024  11:59 PM", whatever the locale). 0, or -4 for a value
  // the calendar cannot split.
  int ToDisplayText(CWideString& out) const;

  // 9 bytes: the value as a little-endian IEEE double, then the flags byte. 0, or
  // kCommonOutOfMemory.
  static constexpr int kByteSize = 9;
  int ToByteArray(CByteArray& out) const;
  // 0, or -4 (value unchanged) when the array holds fewer than 9 bytes. Unknown flag bits are
  // dropped.
  int FromByteArray(const CByteArray& bytes);

 private:
  DateTime(double value, uint8_t flags) : value_(value), flags_(flags) {}

  double value_ = 0.0;
  uint8_t flags_ = 0;
};

// Whole seconds from 1970-01-01 00:00 UTC to now.
int64_t GetUnixSeconds();

// The current UTC time in 100-nanosecond units since 1583-10-15 00:00, or `previous` + 1 when
// that is not below it: successive calls never return the same or a smaller value.
uint64_t NextTimestamp(uint64_t previous);
