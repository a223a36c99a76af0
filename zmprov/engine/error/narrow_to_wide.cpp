/*
 * Converts status text between UTF-8 and UTF-16 through the platform library, adding a bounded,
 * pair-preserving copy one way and the replacement of lone surrogates the other.
 */
#include "zmprov/engine/error/narrow_to_wide.h"

#include <algorithm>

#include "platform/text/utf.h"

namespace zm {
namespace {

constexpr char16_t kHighSurrogateFirst = 0xD800;
constexpr char16_t kLowSurrogateFirst = 0xDC00;
constexpr char16_t kSurrogateEnd = 0xE000;
// What a lone surrogate becomes in narrow text; stored keys were derived with it.
constexpr char16_t kLoneSurrogate = u'?';

bool IsHighSurrogate(char16_t unit) {
  return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}
bool IsLowSurrogate(char16_t unit) { return unit >= kLowSurrogateFirst && unit < kSurrogateEnd; }

}  // namespace

size_t NarrowToWideBounded(std::string_view text, std::span<char16_t> out) {
  const std::u16string wide = platform::Utf8ToUtf16(text);
  // An empty out serves as a size query.
  if (out.empty()) return wide.size();
  size_t written = 0;
  while (written < wide.size()) {
    // A pair is never cut.
    const size_t units = IsHighSurrogate(wide[written]) ? 2 : 1;
    // Using >= leaves a unit for the terminator: with room for 3, "a" followed by a pair is cut to
    // "a", since 1 + 2 reaches 3.
    if (written + units >= out.size()) break;
    written += units;
  }
  std::copy_n(wide.begin(), written, out.begin());
  out[written] = 0;
  return wide.size();
}

std::string WideToNarrow(std::u16string_view text) {
  std::u16string paired(text);
  for (size_t i = 0; i < paired.size(); ++i) {
    if (IsHighSurrogate(paired[i]) && i + 1 < paired.size() && IsLowSurrogate(paired[i + 1])) {
      // Steps over the low half, which would otherwise be taken for a lone surrogate on the next
      // turn.
      ++i;
    } else if (IsHighSurrogate(paired[i]) || IsLowSurrogate(paired[i])) {
      paired[i] = kLoneSurrogate;
    }
  }
  return platform::Utf16ToUtf8(paired);
}

}  // namespace zm
