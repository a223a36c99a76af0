#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vo {

// Log levels of the interface's own lines: errors and lifetime events, the heavier calls, and
// the trace of everything else.
enum PortLogLevel : int32_t { kPortLogError = 1, kPortLogCall = 2, kPortLogTrace = 4 };

// The source that the interface's own error records name, and their line.
inline constexpr std::u16string_view kPortSource = u"CVexaPort";
inline constexpr int32_t kPortSourceLine = 0;

// One line of the interface: to the client log at the level once the log runs, and in every
// case to the debugger output.
void PortLog(int32_t level, std::u16string_view text);

// Records one of the interface's own failures in the calling thread's error record, with the
// interface as its source and the text as the record's message.
void ReportPortError(int32_t code, std::u16string_view text, int32_t native_code = 0);

// Texts as the interface's lines print them (signed numbers go through DecimalText): a 32-bit
// value read as unsigned.
std::u16string UnsignedText(uint32_t value);
// At least eight upper-case hexadecimal digits.
std::u16string HandleText(const void* handle);
// A text of the application; null is the empty text.
std::u16string_view TextOrEmpty(const char16_t* text);

}  // namespace vo
