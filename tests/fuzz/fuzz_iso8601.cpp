// Feeds arbitrary UTF-16 text to the ISO 8601 readers, and arbitrary bytes to the binary form
// reader, then writes the values back. A text that reads as a local value must read back to
// the same value from what was written.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/text/byte_array.h"
#include "common/text/wide_string.h"
#include "common/time/date_time.h"
#include "common/time/zone_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A fixed zone with daylight time, whatever the machine's.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  UseServerZoneSettings(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }

  DateTime value;
  CWideString written;
  if (value.ParseISO8601(text) == kDateTimeOk) {
    if (value.FormatISO8601(written, false) != kDateTimeOk) std::abort();
    if (!value.IsUTC()) {
      DateTime again;
      if (again.ParseISO8601(written.View()) != kDateTimeOk || !(again == value)) std::abort();
    }
    value.FormatISO8601(written, true);
  } else if (value.GetFlags() != 0) {
    std::abort();  // a failed read leaves a cleared value
  }

  TimeSpan span;
  span.ParseISO8601Duration(text);
  span.GetTotalSeconds();
  span.FormatISO8601Duration(written, true);

  const CByteArray bytes(static_cast<int32_t>(size), data);
  DateTime stored;
  if (stored.FromByteArray(bytes) == kDateTimeOk) {
    stored.FormatISO8601(written, false);
    stored.FormatISO8601(written, true);
    stored.ToDisplayText(written);
    stored.GetDayOfWeek();
    stored.GetDayOfYear();
    stored.ToZone(67);
  }
  return 0;
}
