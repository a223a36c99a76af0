#include "wayline/support/log.h"

#include <atomic>
#include <cstdarg>
#include <string>

#include "platform/text/wide_format.h"

namespace wayline {
namespace {

constexpr int kLineCapacity = 512;

std::atomic<WLLogFunction> log_function{nullptr};

void LogV(int32_t level, const char16_t* format, va_list args) {
  const WLLogFunction function = log_function.load();
  if (function == nullptr) return;
  char16_t line[kLineCapacity];
  for (int i = 0; i < kLogIndent; ++i) line[i] = u' ';
  char16_t* text = line + kLogIndent;
  va_list copy;
  va_copy(copy, args);
  const int written = platform::FormatWideCounted(text, kLogTextLimit + 1, format, copy);
  va_end(copy);
  if (written < 0 || written > kLogTextLimit) {
    // A longer text is cut at its first 499 characters.
    std::u16string whole(size_t{2} * kLineCapacity, u'\0');
    for (;;) {
      va_copy(copy, args);
      const int n = platform::FormatWideCounted(whole.data(), whole.size(), format, copy);
      va_end(copy);
      if (n >= 0 && static_cast<size_t>(n) < whole.size()) break;
      whole.resize(whole.size() * 2);
    }
    whole.copy(text, kLogTextLimit);
    text[kLogTextLimit] = u'\0';
  }
  function(level, line);
}

}  // namespace

WLLogFunction InstallLogFunction(WLLogFunction function) {
  log_function.store(function);
  return function;
}

void WLLog(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(WLLOG_Normal, format, args);
  va_end(args);
}

void WLLogAtLevel(int32_t level, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(level, format, args);
  va_end(args);
}

}  // namespace wayline

extern "C" WLLogFunction WLUseVexaLog(WLLogFunction function) {
  return wayline::InstallLogFunction(function);
}
