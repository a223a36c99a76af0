/*
 * Converts date-times between the interface's record and the engine's parts, field by field,
 * rescaling month and fraction. Going in, a millisecond out of range gives no result and
 * byte-sized fields are saturated; coming out, nothing is checked.
 */
#include "zmprov/api/exports/timestamp_convert.h"

#include <algorithm>
#include <limits>

namespace zm::api {
namespace {

constexpr uint16_t kMaxMillisecond = 999;
constexpr uint32_t kMicrosecondsPerMillisecond = 1000;
constexpr uint16_t kByteMax = std::numeric_limits<uint8_t>::max();

// Clamps before narrowing: 257 becomes 255, where a bare cast would give 1.
uint8_t Saturated(uint16_t field) { return static_cast<uint8_t>(std::min(field, kByteMax)); }

}  // namespace

std::optional<DateTimeParts> ToEngineParts(const NativeTimestamp& timestamp) {
  if (timestamp.millisecond > kMaxMillisecond) return std::nullopt;
  DateTimeParts parts;
  parts.year = timestamp.year;
  // Month 0 becomes 255 as well: it has no month before it.
  parts.month = timestamp.month == 0 ? static_cast<uint8_t>(kByteMax)
                                     : Saturated(static_cast<uint16_t>(timestamp.month - 1));
  parts.day = Saturated(timestamp.day);
  parts.hour = Saturated(timestamp.hour);
  parts.minute = Saturated(timestamp.minute);
  parts.second = Saturated(timestamp.second);
  // At most 999000, since larger milliseconds were refused above.
  parts.microsecond = timestamp.millisecond * kMicrosecondsPerMillisecond;
  return parts;
}

NativeTimestamp FromEngineParts(const DateTimeParts& parts) {
  NativeTimestamp timestamp;
  timestamp.year = parts.year;
  // Engine month 11 becomes 12.
  timestamp.month = static_cast<uint16_t>(parts.month + 1);
  timestamp.day = parts.day;
  timestamp.hour = parts.hour;
  timestamp.minute = parts.minute;
  timestamp.second = parts.second;
  // The division drops what is below a millisecond: 1999 microseconds become 1.
  timestamp.millisecond = static_cast<uint16_t>(parts.microsecond / kMicrosecondsPerMillisecond);
  return timestamp;
}

}  // namespace zm::api
