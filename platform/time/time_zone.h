#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// When a zone changes between standard and daylight time, as a yearly rule: in `month`, the
// `week`-th (1 to 5, 5 = the last) `day_of_week` (0 Sunday) at the local time given, or, with a
// non-zero `year`, the fixed date `day` of that month and year. Month 0 means the zone has no
// such change.
struct ZoneChange {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day_of_week = 0;
  uint16_t week = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
};

// The machine's time zone as the rest of the system expects to be told it: biases in minutes,
// UTC minus local time. `daylight_bias` is added to `bias` while daylight time is in effect. A
// zone whose rule puts the clocks back in summer (negative daylight saving, as in Dublin) is
// turned around, so that daylight time is always the later clock and `daylight_bias` is never
// positive.
struct LocalZone {
  int32_t bias = 0;
  int32_t standard_bias = 0;
  int32_t daylight_bias = 0;
  ZoneChange standard_start;
  ZoneChange daylight_start;
  std::string standard_name;
  std::string daylight_name;
};

// The closing TZ rule of a compiled zone file (the text after the last data block of a version 2
// or later file), or, for a file without one, a fixed zone with the offset of the last local time
// type. Nothing when the bytes are no zone file. Every count in the file is checked against its
// size before it is used.
std::optional<std::string> ZoneFileRule(const std::vector<uint8_t>& file);

// The machine's zone: $TZ when set (a zone name, a path or a rule), else /etc/localtime. A zone
// that cannot be read is UTC. The file is parsed again only when it changes.
LocalZone CurrentLocalZone();

}  // namespace platform
