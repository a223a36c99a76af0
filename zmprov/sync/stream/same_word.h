#pragma once

#include <algorithm>
#include <string_view>

namespace zm::sync {

// Whether two protocol words (header and option names, stream and plug-in names, schemes) are
// the same with ASCII letters folded. Other bytes compare as they are, whatever the locale.
inline bool SameWord(std::string_view a, std::string_view b) {
  constexpr auto fold = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [fold](char x, char y) { return fold(x) == fold(y); });
}

// Whether a text begins with a protocol word, ASCII letters folded.
inline bool StartsWithWord(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameWord(text.substr(0, prefix.size()), prefix);
}

}  // namespace zm::sync
