#pragma once

#include <cstdint>
#include <string_view>

class CByteArray;
class CWideString;

// A signed duration, kept as a count of days (negative for a negative span). Plain data.
class TimeSpan {
 public:
  TimeSpan() = default;
  explicit TimeSpan(double days) : days_(days) {}
  TimeSpan(int days, int hours, int minutes, int seconds);

  // days + (hours x 3600 + minutes x 60 + seconds) / 86,400.
  void Set(int days, int hours, int minutes, int seconds);
  void SetDays(double days) { days_ = days; }
  // Stores seconds / 86,400.
  void FromSeconds(int64_t seconds);
  double GetDays() const { return days_; }
  // The span in whole seconds, halves away from zero; held to the 32-bit range.
  int32_t GetTotalSeconds() const;

  // Equal when the total seconds are equal.
  bool operator==(const TimeSpan& other) const;
  bool operator!=(const TimeSpan& other) const { return !(*this == other); }

  // 8 bytes: the days as a little-endian IEEE double.
  static constexpr int kByteSize = 8;
  int ToByteArray(CByteArray& out) const;
  // 0, or -4 (span unchanged) when the array holds fewer than 8 bytes.
  int FromByteArray(const CByteArray& bytes);

  // "P", then the basic ISO 8601 text of the date-time whose value is this span's day count, so
  // the days show as a calendar date counted from 1899-12-30. `ParseISO8601Duration` does not
  // read that form back; stored texts rely on both forms as they are.
  int FormatISO8601Duration(CWideString& out, bool utc) const;
  // Reads "P...T<h>H<m>M<s>S": the part before "T" is skipped (no days), a missing designator
  // gives 0. -4 unless the text starts with "P"; without "T" the span stays unchanged. 0.
  int ParseISO8601Duration(std::u16string_view text);

 private:
  double days_ = 0.0;
};
