#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/time_zone.h"

namespace platform {

// Reads a POSIX TZ rule such as "EST5EDT,M3.2.0,M11.1.0" or "IST-1GMT0,M10.5.0,M3.5.0/1".
// `current_year` fixes rules given as a day of the year ("Jn" or "n"), which only an absolute
// date can express. A change time outside its day is held to the day's first or last second.
// Nothing for a malformed rule.
std::optional<LocalZone> ParsePosixZoneRule(std::string_view rule, int current_year);

// A POSIX offset text ("5", "-1", "-5:45", "3:30:15") for seconds west of UTC.
std::string FormatPosixOffset(int32_t seconds_west);

}  // namespace platform
