#pragma once

#include <optional>

#include "quorvane/zmprov.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::api {

// The interface's date-time record and the engine's broken-down one. Going in, month 1-12
// becomes 0-11 and the millisecond becomes microseconds; a field above 255 that goes into a
// byte becomes 255 rather than wrapping (day 257 must not be stored as day 1), which the engine
// refuses with -157 as it checks the fields. The engine does not check the microseconds, so a
// millisecond above 999 gives nothing here, for the caller to report as -157. Weekday and day
// of year are left 0: the engine builds the date from the other fields.
std::optional<DateTimeParts> ToEngineParts(const NativeTimestamp& timestamp);
NativeTimestamp FromEngineParts(const DateTimeParts& parts);

// Hands an interface date-time to `set` as the engine's parts, or null for NULL; one that cannot
// be converted is -157 in `sqlca`, and `set` is not called.
template <typename Set>
void SetEngineTimestamp(SQLCA& sqlca, const NativeTimestamp* value, Set&& set) {
  if (value == nullptr) {
    set(nullptr);
    return;
  }
  const std::optional<DateTimeParts> parts = ToEngineParts(*value);
  if (!parts) {
    SetErrorLocked(sqlca, SqlCode::kConversionError);
    return;
  }
  set(&*parts);
}

}  // namespace zm::api
