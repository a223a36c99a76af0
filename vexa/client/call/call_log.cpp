/*
 * Passes lines to the client log and drops them when there is no log, so callers need no test of
 * their own.
 */
#include "vexa/client/call/call_log.h"

namespace vo {

void CallLog(int32_t level, std::u16string_view text) {
  if (CvexaLog* log = CvexaLog::Get(); log != nullptr) log->Write(text, level);
}

void CallLogError(int32_t code, int32_t native_code, std::u16string_view text) {
  if (CvexaLog* log = CvexaLog::Get(); log != nullptr) {
    log->WriteError(code, native_code, text, kLogError);
  }
}

std::u16string NumberText(int64_t value) { return AsciiText(std::to_string(value)); }

// Each byte becomes one unit without decoding, so only ASCII comes out right.
std::u16string AsciiText(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace vo
