/*
 * Turns a textual time-zone rule into a LocalZone and writes offsets back as rule text.
 * ParsePosixZoneRule moves one RuleReader through the names, the offsets and the two changes in
 * strict order, and ReadChange fills a ZoneChange from the same reader. Offsets stay in seconds
 * west of UTC until they are stored as minutes. A failed Name, Number or Duration abandons the
 * parse, so the position it leaves behind does not matter.
 */
#include "platform/time/posix_zone_rule.h"

#include <cstdlib>

#include "platform/text/ascii.h"

namespace platform {
namespace {

constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kDefaultChangeTime = 2 * kSecondsPerHour;
constexpr int32_t kMaxOffsetHours = 24;
constexpr int32_t kMaxChangeHours = 167;
constexpr int kMinNameLength = 3;
constexpr int kLastWeek = 5;
constexpr int kLastWeekday = 6;
constexpr int kDaysInYear = 365;
// Without a rule, a zone with daylight time follows the United States' rule.
constexpr char kDefaultRules[] = ",M3.2.0,M11.1.0";

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// A cursor over the rule text; every reader leaves it unchanged on failure only where noted.
class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  // The NUL given at the end is no letter, digit or punctuation the parser asks for, so callers
  // can test the next character without a bounds check.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  bool Take(char ch) {
    if (Peek() != ch) return false;
    ++pos_;
    return true;
  }

  // Reads a quoted name such as <+0530>, which may hold digits and signs but not be empty, or a
  // run of at least three letters. Stopping at the first non-letter is what splits EST5EDT into
  // EST, 5 and EDT.
  std::optional<std::string> Name() {
    std::string name;
    if (Take('<')) {
      while (!AtEnd() && Peek() != '>') name.push_back(text_[pos_++]);
      if (!Take('>') || name.empty()) return std::nullopt;
      return name;
    }
    while (IsAsciiLetter(Peek())) name.push_back(text_[pos_++]);
    if (static_cast<int>(name.size()) < kMinNameLength) return std::nullopt;
    return name;
  }

  std::optional<int32_t> Number(int32_t max) {
    if (!IsDigit(Peek())) return std::nullopt;
    int32_t value = 0;
    while (IsDigit(Peek())) {
      value = value * 10 + (text_[pos_++] - '0');
      // Checked after each digit, so a long run of digits is refused well before the value could
      // overflow.
      if (value > max) return std::nullopt;
    }
    return value;
  }

  // [+-]hh[:mm[:ss]] in seconds.
  std::optional<int32_t> Duration(int32_t max_hours) {
    int32_t sign = 1;
    if (Take('-')) {
      sign = -1;
    } else {
      Take('+');
    }
    const auto hours = Number(max_hours);
    if (!hours) return std::nullopt;
    int32_t seconds = *hours * kSecondsPerHour;
    if (Take(':')) {
      const auto minutes = Number(59);
      if (!minutes) return std::nullopt;
      seconds += *minutes * kSecondsPerMinute;
      if (Take(':')) {
        const auto secs = Number(59);
        if (!secs) return std::nullopt;
        seconds += *secs;
      }
    }
    // The sign covers the whole duration: -5:45 gives -(18000 + 2700) = -20700.
    return sign * seconds;
  }

  bool StartsDuration() const { return IsDigit(Peek()) || Peek() == '+' || Peek() == '-'; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

void SetTimeOfDay(int32_t seconds, ZoneChange& change) {
  // ZoneChange holds a time within one day, while a rule may name hours up to 167 either way. Thus
  // /24 becomes 23:59:59 and /-1 becomes 00:00:00.
  if (seconds < 0) seconds = 0;
  if (seconds >= kSecondsPerDay) seconds = kSecondsPerDay - 1;
  change.hour = static_cast<uint16_t>(seconds / kSecondsPerHour);
  change.minute = static_cast<uint16_t>(seconds % kSecondsPerHour / kSecondsPerMinute);
  change.second = static_cast<uint16_t>(seconds % kSecondsPerMinute);
}

// A day of the year (zero-based, counting February 29 when `leap_days` is set) as a fixed date.
bool SetDayOfYear(int32_t day, bool leap_days, int year, ZoneChange& change) {
  int month = 1;
  for (; month <= 12; ++month) {
    // Year 1 is not a leap year, so the J form gives February 28 days whatever the year. J60
    // arrives as 59, loses 31 and 28, and ends as March 1.
    const int length = leap_days ? DaysInMonth(year, month) : DaysInMonth(1, month);
    if (day < length) break;
    day -= length;
  }
  // Zero-based day 365 exists only in a leap year; in other years the loop runs out of months and
  // the whole rule is refused.
  if (month > 12) return false;
  change.year = static_cast<uint16_t>(year);
  change.month = static_cast<uint16_t>(month);
  change.day = static_cast<uint16_t>(day + 1);
  return true;
}

std::optional<ZoneChange> ReadChange(RuleReader& in, int year) {
  ZoneChange change;
  if (in.Take('M')) {
    const auto month = in.Number(12);
    if (!month || *month < 1 || !in.Take('.')) return std::nullopt;
    const auto week = in.Number(kLastWeek);
    if (!week || *week < 1 || !in.Take('.')) return std::nullopt;
    const auto weekday = in.Number(kLastWeekday);
    if (!weekday) return std::nullopt;
    change.month = static_cast<uint16_t>(*month);
    // Week 5 stands for the last such weekday of the month, even when the month has only four.
    change.week = static_cast<uint16_t>(*week);
    change.day_of_week = static_cast<uint16_t>(*weekday);
  } else if (in.Take('J')) {
    const auto day = in.Number(kDaysInYear);
    if (!day || *day < 1 || !SetDayOfYear(*day - 1, false, year, change)) return std::nullopt;
  } else {
    const auto day = in.Number(kDaysInYear);
    if (!day || !SetDayOfYear(*day, true, year, change)) return std::nullopt;
  }
  int32_t time = kDefaultChangeTime;
  if (in.Take('/')) {
    const auto given = in.Duration(kMaxChangeHours);
    if (!given) return std::nullopt;
    time = *given;
  }
  SetTimeOfDay(time, change);
  return change;
}

// Drops odd seconds, rounding toward zero: 1:15:30 is 4530 seconds and becomes 75 minutes.
int32_t ToMinutes(int32_t seconds) { return seconds / kSecondsPerMinute; }

}  // namespace

std::optional<LocalZone> ParsePosixZoneRule(std::string_view rule, int current_year) {
  RuleReader in(rule);
  const auto standard_name = in.Name();
  if (!standard_name) return std::nullopt;
  const auto standard_offset = in.Duration(kMaxOffsetHours);
  if (!standard_offset) return std::nullopt;

  LocalZone zone;
  zone.bias = ToMinutes(*standard_offset);
  zone.standard_name = zone.daylight_name = *standard_name;
  if (in.AtEnd()) return zone;

  const auto daylight_name = in.Name();
  if (!daylight_name) return std::nullopt;
  // Daylight time without its own offset is one hour ahead, which is a smaller number because
  // offsets count west: EST5EDT gives 18000 - 3600 = 14400.
  int32_t daylight_offset = *standard_offset - kSecondsPerHour;
  if (in.StartsDuration()) {
    const auto given = in.Duration(kMaxOffsetHours);
    if (!given) return std::nullopt;
    daylight_offset = *given;
  }
  RuleReader defaults(kDefaultRules);
  // Choosing the reader here lets default and written changes share the checks below. The closing
  // AtEnd test then also refuses text left over after the second change.
  RuleReader& rules = in.AtEnd() ? defaults : in;
  if (!rules.Take(',')) return std::nullopt;
  const auto daylight_from = ReadChange(rules, current_year);
  if (!daylight_from || !rules.Take(',')) return std::nullopt;
  const auto standard_from = ReadChange(rules, current_year);
  if (!standard_from || !rules.AtEnd()) return std::nullopt;

  if (daylight_offset <= *standard_offset) {
    zone.bias = ToMinutes(*standard_offset);
    // For EST5EDT this is (14400 - 18000) / 60 = -60, beside a bias of 300. Equal offsets also
    // take this branch and give 0.
    zone.daylight_bias = ToMinutes(daylight_offset - *standard_offset);
    zone.standard_start = *standard_from;
    zone.daylight_start = *daylight_from;
    zone.daylight_name = *daylight_name;
  } else {
    // Negative daylight saving: the rule's "daylight" time is the winter clock. Seen from here
    // the winter clock is standard time, and the rule's standard time is the summer's daylight
    // time; each change keeps its own local time.
    zone.bias = ToMinutes(daylight_offset);
    // For IST-1GMT0 the offsets are -3600 and 0, so bias is 0 and this is -60, the same sign as in
    // the usual case.
    zone.daylight_bias = ToMinutes(*standard_offset - daylight_offset);
    zone.standard_start = *daylight_from;
    zone.daylight_start = *standard_from;
    zone.standard_name = *daylight_name;
    zone.daylight_name = *standard_name;
  }
  return zone;
}

std::string FormatPosixOffset(int32_t seconds_west) {
  std::string text;
  // Widened before the sign change, since negating the smallest int32_t would overflow.
  int64_t value = seconds_west;
  if (value < 0) {
    text.push_back('-');
    value = -value;
  }
  text += std::to_string(value / kSecondsPerHour);
  const int64_t minutes = value % kSecondsPerHour / kSecondsPerMinute;
  const int64_t seconds = value % kSecondsPerMinute;
  // Zero minutes are still written when seconds follow, or the seconds would be read as minutes:
  // 3615 gives 1:00:15.
  if (minutes != 0 || seconds != 0) {
    text += ':';
    if (minutes < 10) text += '0';
    text += std::to_string(minutes);
  }
  if (seconds != 0) {
    text += ':';
    if (seconds < 10) text += '0';
    text += std::to_string(seconds);
  }
  return text;
}

}  // namespace platform
