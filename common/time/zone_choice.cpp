/*
 * Picks the table row that stands for the machine. When the settings key exists, its index decides
 * and the system is not asked; otherwise the system's rules are compared with the row chosen last,
 * then with the whole table, and near matches are tried at the end. The choice is stored for the
 * next call, but only as a hint that is checked again. The lock covers single reads and writes of
 * that hint, so threads may match at the same time and the last one to store wins.
 */
#include <mutex>

#include "common/time/time_zone.h"
#include "common/time/zone_settings.h"
#include "platform/time/time_zone.h"

namespace {

constexpr int kNoZone = -1;
// The system's bias, in minutes, for which the Brasilia row is kept through rule changes.
constexpr int32_t kBrasiliaBias = 180;

// Rule shapes that the Jerusalem row accepts on an equal bias whatever their week numbers.
struct ShapeOfRules {
  uint16_t standard_month;
  uint16_t standard_weekday;
  uint16_t daylight_month;
  uint16_t daylight_weekday;
};
// The first shape reads: standard time from a Sunday (0) in September, daylight time from a Friday
// (5) in March.
constexpr ShapeOfRules kJerusalemShapes[] = {{9, 0, 3, 5}, {10, 0, 4, 5}};

bool SameStartFields(const ZoneRuleDate& a, const ZoneRuleDate& b) {
  return a.year == b.year && a.month == b.month && a.day_of_week == b.day_of_week &&
         a.week == b.week;
}

// The daylight bias and the time of day are not compared, so a system whose change differs only in
// its hour still matches the row.
bool RowMatches(const ZoneRules& row, const ZoneRules& system) {
  return row.bias == system.bias && row.standard_bias == system.standard_bias &&
         SameStartFields(row.standard_date, system.standard_date) &&
         SameStartFields(row.daylight_date, system.daylight_date);
}

bool HasJerusalemShape(const ZoneRules& rules) {
  for (const auto& shape : kJerusalemShapes) {
    if (rules.standard_date.month == shape.standard_month &&
        rules.standard_date.day_of_week == shape.standard_weekday &&
        rules.daylight_date.month == shape.daylight_month &&
        rules.daylight_date.day_of_week == shape.daylight_weekday) {
      return true;
    }
  }
  return false;
}

ZoneRuleDate FromSystemChange(const platform::ZoneChange& change) {
  ZoneRuleDate date;
  date.year = change.year;
  date.month = change.month;
  date.day_of_week = change.day_of_week;
  // A fixed date keeps its day of the month where the weekly rule keeps its week.
  date.week = change.year != 0 ? change.day : change.week;
  date.hour = change.hour;
  date.minute = change.minute;
  date.second = change.second;
  return date;
}

ZoneRules SystemZoneRules() {
  const platform::LocalZone zone = platform::CurrentLocalZone();
  ZoneRules rules;
  rules.bias = zone.bias;
  rules.standard_bias = zone.standard_bias;
  rules.daylight_bias = zone.daylight_bias;
  rules.standard_date = FromSystemChange(zone.standard_start);
  rules.daylight_date = FromSystemChange(zone.daylight_start);
  return rules;
}

// Takes 64 bits so that an unsigned setting such as 0xFFFFFFFF arrives as 4,294,967,295 and is
// refused, not turned into -1.
bool IsTableRow(int64_t index) { return index >= 0 && index < kZoneCount; }

// The last row chosen for the machine.
class ZoneCache {
 public:
  int Get() {
    std::lock_guard lock(mutex_);
    return index_;
  }
  void Set(int index) {
    std::lock_guard lock(mutex_);
    index_ = index;
  }

 private:
  std::mutex mutex_;
  int index_ = kNoZone;
};

ZoneCache& TheZoneCache() {
  static ZoneCache cache;
  return cache;
}

// The row that matches the system's information, or the best stand-in for it.
int MatchSystemZone(int cached) {
  const ZoneRules system = SystemZoneRules();
  if (IsTableRow(cached) && RowMatches(ZoneTable()[static_cast<size_t>(cached)].rules, system)) {
    return cached;
  }
  // Has to precede the search, which could settle on another row with the same bias.
  if (cached == kZoneBrasilia && system.bias == kBrasiliaBias) return kZoneBrasilia;

  int index = kNoZone;
  int fallback = kNoZone;
  if (FindZoneIndex(system, &index, &fallback) == kZoneOk) {
    // Both rows carry the same rules; the later one is the one to report.
    return index == kZoneCentralTimeOld ? kZoneGuadalajara : index;
  }
  // A standard month before the daylight month is the southern pattern, for example 2 and 10.
  if (system.bias == kBrasiliaBias && system.standard_date.month < system.daylight_date.month) {
    return kZoneBrasilia;
  }
  // `fallback` shares at least the bias; it is -1 when no row does.
  return IsTableRow(fallback) ? fallback : kZoneCasablancaMonrovia;
}

}  // namespace

int32_t FindZoneIndex(const ZoneRules& rules, int* index, int* fallback) {
  int found = kNoZone;
  int last_same_bias = kNoZone;
  const auto table = ZoneTable();
  for (int i = 0; i < kZoneCount; ++i) {
    const ZoneRules& row = table[static_cast<size_t>(i)].rules;
    if (row.bias != rules.bias) continue;
    if (RowMatches(row, rules) || (i == kZoneJerusalem && HasJerusalemShape(rules))) {
      found = i;
      break;
    }
    last_same_bias = i;
  }
  if (index != nullptr) *index = found;
  if (fallback != nullptr) *fallback = last_same_bias;
  return found == kNoZone ? kZoneFail : kZoneOk;
}

int ChooseMachineZone(const ZoneSettings& settings) {
  ZoneCache& cache = TheZoneCache();
  int index = kNoZone;
  if (settings.key_present) {
    const bool usable = settings.zone_index && IsTableRow(*settings.zone_index);
    index = usable ? static_cast<int>(*settings.zone_index) : kZoneCasablancaMonrovia;
  } else {
    index = MatchSystemZone(cache.Get());
  }
  // A row set by the index is stored too, and becomes the hint if the key later disappears.
  cache.Set(index);
  return index;
}

int GetCurrentZoneIndex() { return ChooseMachineZone(ReadZoneSettings()); }
