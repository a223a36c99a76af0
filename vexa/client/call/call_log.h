#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vexa/core/log/client_log.h"

namespace vo {

// A line of the call layer in the client log, when the log has been started.
void CallLog(int32_t level, std::u16string_view text);
// An error line: code, native code and text.
void CallLogError(int32_t code, int32_t native_code, std::u16string_view text);

// Decimal text of a number.
std::u16string NumberText(int64_t value);
// Narrow ASCII text as wide text.
std::u16string AsciiText(std::string_view text);

}  // namespace vo
