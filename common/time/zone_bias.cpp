#include "common/time/calendar.h"
#include "common/time/time_zone.h"
#include "common/time/zone_settings.h"

namespace {

// The instant a rule date falls on in the year, in the zone's local time; nothing when the year
// is outside the calendar's range.
std::optional<DateTime> ChangeInYear(const ZoneRuleDate& rule, int year) {
  DateTime when;
  if (rule.year != 0) {
    // A fixed date: the rule's day of the month (kept in `week`).
    if (when.SetDateTime(year, rule.month, rule.week, rule.hour, rule.minute, rule.second) !=
        kDateTimeOk) {
      return std::nullopt;
    }
    return when;
  }
  if (when.SetDateTime(year, rule.month, 1, rule.hour, rule.minute, rule.second) != kDateTimeOk) {
    return std::nullopt;
  }
  const int to_weekday = (rule.day_of_week - when.GetDayOfWeek() + kDaysPerWeek) % kDaysPerWeek;
  when += TimeSpan(static_cast<double>(to_weekday));
  const TimeSpan week(static_cast<double>(kDaysPerWeek));
  for (int n = 1; n < rule.week; ++n) {
    DateTime next = when;
    next += week;
    if (next.GetMonth() != rule.month) break;  // week 5 thus means the last one
    when = next;
  }
  return when;
}

bool SameSecond(const DateTime& a, const DateTime& b) { return !(a < b) && !(b < a); }

TimeSpan MinutesSpan(int32_t minutes) {
  TimeSpan span;
  span.FromSeconds(static_cast<int64_t>(minutes) * kSecondsPerMinute);
  return span;
}

// Whether daylight time applies at the instant under the row's rules.
bool InDaylightTime(const DateTime& when, const ZoneRules& rules, bool daylight_disabled) {
  if (!when.HasDate()) return false;
  const int year = when.GetYear();
  const auto standard_start = ChangeInYear(rules.standard_date, year);
  const auto daylight_start = ChangeInYear(rules.daylight_date, year);
  if (!standard_start || !daylight_start) return false;
  const DateTime& s = *standard_start;
  const DateTime& d = *daylight_start;

  // The reading to judge is local standard time. A UTC instant that lands exactly on the start
  // of daylight time is read on the daylight clock, so that it counts as daylight time.
  DateTime reading = when;
  if (when.IsUTC()) {
    reading = DateTime(when.GetValue());
    reading -= MinutesSpan(rules.bias);
    if (SameSecond(reading, d) && !daylight_disabled) {
      reading = DateTime(when.GetValue());
      reading -= MinutesSpan(rules.bias + rules.daylight_bias);
    }
  }
  if (s > d) return reading > d && reading < s;  // northern: daylight time inside the year
  return !SameSecond(s, d) && (reading < s || reading > d);  // southern: across the new year
}

int RowFor(int zone, const ZoneSettings& settings) {
  if (zone >= 0 && zone < kZoneCount) return zone;
  return ChooseMachineZone(settings);
}

const ZoneRules& RulesOf(int row) { return ZoneTable()[static_cast<size_t>(row)].rules; }

// The bias in minutes of a row at the instant, with the settings already read.
int32_t BiasMinutes(const DateTime& when, int row, const ZoneSettings& settings,
                    bool* in_daylight) {
  if (in_daylight != nullptr) *in_daylight = false;
  const ZoneRules& rules = RulesOf(row);
  int32_t bias = rules.bias;
  if (rules.standard_date.month == 0) return bias;
  const bool daylight_now = InDaylightTime(when, rules, settings.daylight_disabled);
  if (!settings.daylight_disabled && daylight_now) {
    bias += rules.daylight_bias;
    if (in_daylight != nullptr) *in_daylight = true;
  }
  return bias;
}

int32_t MachineBiasMinutes(const DateTime& when) {
  const ZoneSettings settings = ReadZoneSettings();
  return BiasMinutes(when, ChooseMachineZone(settings), settings, nullptr);
}

}  // namespace

int GetZoneBias(const DateTime& when, TimeSpan* bias, int zone, bool* in_daylight) {
  const ZoneSettings settings = ReadZoneSettings();
  const int32_t minutes = BiasMinutes(when, RowFor(zone, settings), settings, in_daylight);
  if (bias != nullptr) *bias = MinutesSpan(minutes);
  return kZoneOk;
}

int32_t GetDaylightBiasAt(const DateTime& when) {
  const ZoneSettings settings = ReadZoneSettings();
  const int row = ChooseMachineZone(settings);
  bool in_daylight = false;
  BiasMinutes(when, row, settings, &in_daylight);
  return in_daylight ? RulesOf(row).daylight_bias : 0;
}

bool CurrentZoneHasDaylightBias() { return RulesOf(GetCurrentZoneIndex()).daylight_bias != 0; }

DateTime DateTime::ToUTC(int zone) const {
  if (IsUTC()) return *this;
  DateTime result = *this;
  if (HasTime()) {
    TimeSpan bias;
    GetZoneBias(*this, &bias, zone);
    result += bias;
  }
  result.flags_ |= kUtc;
  return result;
}

DateTime DateTime::ToLocal() const {
  if (!IsUTC()) return *this;
  DateTime result = *this;
  if (HasTime()) result -= MinutesSpan(MachineBiasMinutes(*this));
  result.flags_ &= static_cast<uint8_t>(~kUtc);
  return result;
}

DateTime DateTime::ToZone(int zone) const {
  DateTime result = ToUTC(kMachineZone);
  if (result.HasTime()) {
    TimeSpan bias;
    GetZoneBias(result, &bias, zone);
    result -= bias;
  }
  result.flags_ &= static_cast<uint8_t>(~kUtc);
  return result;
}
