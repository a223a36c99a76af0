/*
 * Formats the engine's own messages and sends them to the debugger output. Both public functions
 * format through FormatCut, which bounds the text, and return before formatting when that output
 * is disabled. TraceReportError formats twice: first the caller's message, then the line around
 * it.
 */
#include "lumtrail/trace/output/debug_print.h"

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/log/debug_output.h"
#include "platform/system_error.h"
#include "platform/text/wide_format.h"
#include "platform/thread_identity.h"

namespace lumtrail {
namespace {

constexpr char16_t kSourceUnit[] = u"Lumtrail";

std::u16string FormatCut(const char16_t* format, va_list args) {
  std::vector<char16_t> buffer(kDebugPrintChars + 1);
  const int written = platform::FormatWideCounted(buffer.data(), kDebugPrintChars, format, args);
  // A negative count is taken as text that filled the buffer, so the full kDebugPrintChars are
  // kept; the extra element allocated above stays outside that limit.
  const size_t length = written < 0 ? kDebugPrintChars : static_cast<size_t>(written);
  return std::u16string(buffer.data(), length);
}

std::u16string Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = FormatCut(format, args);
  va_end(args);
  return text;
}

}  // namespace

void TraceDebugPrint(const char16_t* format, ...) {
  if (!platform::DebugOutputEnabled()) return;
  va_list args;
  va_start(args, format);
  std::u16string text = FormatCut(format, args);
  va_end(args);
  text += u'\n';
  platform::WriteDebugOutput(text);
}

void TraceReportError(int32_t source_line, const char16_t* format, ...) {
  // Read first, because the calls below may themselves change the thread's last error.
  const uint32_t error = static_cast<uint32_t>(platform::LastSystemError());
  if (!platform::DebugOutputEnabled()) return;
  va_list args;
  va_start(args, format);
  const std::u16string message = FormatCut(format, args);
  va_end(args);
  std::u16string line = Format(u"ERROR: %lu, %s [%s, %ld] Thread %lu", error, message.c_str(),
                               kSourceUnit, source_line, platform::CurrentThreadId());
  line += u'\n';
  platform::WriteDebugOutput(line);
}

}  // namespace lumtrail
