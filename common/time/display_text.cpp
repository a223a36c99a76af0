/*
 * Writes a date-time for display, the date before the time, each part only when the value holds
 * it; a value with neither gives an empty text and still succeeds.
 */
#include <string>

#include "common/text/wide_string.h"
#include "common/time/date_time.h"
#include "platform/time/civil_time.h"

namespace {

// The display texts are plain ASCII.
void AppendAscii(CWideString& out, const std::string& text) {
  std::u16string wide(text.begin(), text.end());
  out += wide.c_str();
}

}  // namespace

int DateTime::ToDisplayText(CWideString& out) const {
  out.Empty();
  if (HasDate()) {
    int year = 0;
    int month = 0;
    int day = 0;
    // `out` was emptied above, so a failed read leaves no partial text.
    if (GetDate(&year, &month, &day) != kDateTimeOk) return kDateTimeInvalid;
    AppendAscii(out, platform::FormatLongDate(year, month, day));
  }
  if (HasTime()) {
    int hour = 0;
    int minute = 0;
    GetTime(&hour, &minute, nullptr);
    if (HasDate()) out += u"  ";
    AppendAscii(out, platform::FormatShortTime(hour, minute));
  }
  return kDateTimeOk;
}
