#pragma once

#include <cstddef>
#include <cstdint>

// The trace engine's own reports, on the debugger output only (nothing reaches the caller).
namespace lumtrail {

// Longest text of one report, in characters; longer text is cut.
inline constexpr size_t kDebugPrintChars = 66557;

// Formats (wide printf rules) and writes the text with a line feed.
void TraceDebugPrint(const char16_t* format, ...);

// "ERROR: <last system error>, <message> [Lumtrail, <line>] Thread <id>". The system error is
// taken before anything else runs.
void TraceReportError(int32_t source_line, const char16_t* format, ...);

}  // namespace lumtrail
