#pragma once

#include <cstdint>
#include <span>

#include "common/text/wide_string.h"

// One change between standard and daylight time, shaped as the system reports it: with year 0,
// the `week`-th (1 to 5, 5 = the last) `day_of_week` (0 Sunday) of `month` at the local time
// given; month 0 means the zone has no change. A non-zero year makes it the fixed date `week`
// of that month, which no table row uses.
struct ZoneRuleDate {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day_of_week = 0;
  uint16_t week = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;

  bool operator==(const ZoneRuleDate&) const = default;
};

// A zone's rules; biases in minutes, UTC minus local time. `daylight_bias` is added to `bias`
// while daylight time is in effect.
struct ZoneRules {
  int32_t bias = 0;
  int32_t standard_bias = 0;
  int32_t daylight_bias = 0;
  ZoneRuleDate standard_date;  // when standard time starts
  ZoneRuleDate daylight_date;  // when daylight time starts

  bool operator==(const ZoneRules&) const = default;
};

struct ZoneRow {
  ZoneRules rules;
  const char16_t* name;
};

// The library's own table of 89 zones. The row index is what the server's "TZIndex" setting
// stores and what callers pass as a zone index. The rules are those of the table's day and are
// kept as they are: stored indexes and the conversions of deployed systems rely on them.
inline constexpr int kZoneCount = 89;
std::span<const ZoneRow, kZoneCount> ZoneTable();

// Row indexes that the zone choice names.
inline constexpr int kZoneCasablancaMonrovia = 24;  // the fallback: UTC without daylight time
inline constexpr int kZoneBrasilia = 18;
inline constexpr int kZoneCentralTimeOld = 7;
inline constexpr int kZoneGuadalajara = 9;
inline constexpr int kZoneJerusalem = 38;

// The row's display name; an index outside the table gives the empty text.
CWideString GetZoneName(int index);
// The display name of the machine's row.
CWideString GetCurrentZoneName();
