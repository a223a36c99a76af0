#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

// A broken-down calendar time to the second, as the machine's clock reports it.
struct CivilTime {
  int year = 0;
  int month = 0;        // 1 to 12
  int day = 0;          // 1 to 31
  int hour = 0;         // 0 to 23
  int minute = 0;       // 0 to 59
  int second = 0;       // 0 to 59 (a leap second reads as 59)
  int day_of_week = 0;  // 0 Sunday to 6 Saturday
};

// The instant in UTC and in the machine's local time (the zone rules of the operating system).
CivilTime UtcCivilTime(std::chrono::system_clock::time_point instant);
CivilTime LocalCivilTime(std::chrono::system_clock::time_point instant);

// The offset of the machine's local time from UTC, in seconds east, at the given local time,
// daylight saving decided by the zone rules; 0 when the time cannot be placed.
int32_t LocalOffsetAtLocalTime(const CivilTime& local);

// Sets the machine's clock to the given UTC time. False when the fields are out of range or the
// system refuses (the process usually lacks the right).
bool SetSystemTimeUtc(const CivilTime& utc);

// Display texts in the fixed "C" conventions, whatever the process's locale: the long date
// "Wednesday, January 31, 2024" and the time without seconds "11:59 PM". Fields out of range
// give the empty text.
std::string FormatLongDate(int year, int month, int day);
std::string FormatShortTime(int hour, int minute);

}  // namespace platform
