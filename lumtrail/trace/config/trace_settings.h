#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text/wide_chars.h"

namespace lumtrail {

// Levels of records and of a module's Level setting; a record is written when its level is at
// most the module's.
enum TraceLevel : int32_t {
  kLevelDisable = 0,
  kLevelError = 1,
  kLevelWarn = 2,
  kLevelInfo = 3,
  kLevelDebug = 4,
};

inline constexpr char16_t kDefaultModule[] = u"Default";

// The lower case of a character by the platform's one case table; ASCII, which nearly every
// module name is, without a call, since every record looks its module up.
inline char16_t FoldCase(char16_t c) {
  constexpr char16_t kFirstNonAscii = 0x80;
  constexpr char16_t kCaseDistance = u'a' - u'A';
  if (c < kFirstNonAscii) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + kCaseDistance) : c;
  }
  return platform::ToLowerWide(c);
}

// Orders names ignoring case, and finds by view so that a lookup allocates nothing.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      const char16_t x = FoldCase(a[i]);
      const char16_t y = FoldCase(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// How one module traces. Built once per configuration load and never changed afterwards.
struct CTraceSettings {
  static constexpr uint32_t kDefaultSizeMegabytes = 3;
  static constexpr uint32_t kDefaultCount = 5;
  static constexpr uint32_t kDefaultFlushSeconds = 300;

  int32_t level = kLevelError;
  uint32_t size = kDefaultSizeMegabytes;
  uint32_t count = kDefaultCount;
  std::u16string user_name;
  std::u16string device_id;
  bool code_location = false;
  bool thread_id = false;  // stored only: thread ids are always written
  uint32_t flush = kDefaultFlushSeconds;
  std::u16string module_name;
  bool output_debug_string = false;
  bool output_stderr = false;
  bool output_to_file = true;
};

// Module name to settings; always holds "Default" once built. Immutable after installation.
using SettingsMap = std::map<std::u16string, std::shared_ptr<const CTraceSettings>, NoCaseLess>;

}  // namespace lumtrail
