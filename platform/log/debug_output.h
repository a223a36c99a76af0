#pragma once

#include <string_view>

namespace platform {

// The debugger output: a sink for diagnostic lines that is off unless $QUORVANE_DEBUG names one,
// either "stderr" or the path of a file that lines are appended to (made with mode 0600). The
// variable is read on each call, so a test may point it elsewhere. Each call writes one line
// (a line feed is added when the text has none) in one piece, so lines of threads and processes
// do not mix. UTF-8; safe from any thread; never fails its caller.
void WriteDebugOutput(std::string_view text);
// UTF-16 text, written as UTF-8.
void WriteDebugOutput(std::u16string_view text);

// True when a sink is named, so that a caller can skip formatting a line nobody reads.
bool DebugOutputEnabled();

}  // namespace platform
