#pragma once

#include <cstdint>

#include "quorvane/wayline.h"

namespace wayline {

// The transport's log: every line goes to the function the client library installs, as 12
// blanks followed by at most 499 characters of the formatted text; without a function lines
// are dropped. Formats are the library's wide printf ("%s" a wide text, "%S" a narrow one).
WLLogFunction InstallLogFunction(WLLogFunction function);
void WLLog(const char16_t* format, ...);
void WLLogAtLevel(int32_t level, const char16_t* format, ...);

constexpr int kLogIndent = 12;
constexpr int kLogTextLimit = 499;

}  // namespace wayline
