#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zm {

// Widens narrow status text (UTF-8, the default ANSI code page) into out, cut at a character
// and always terminated when out is not empty. Returns the UTF-16 units the whole text needs.
// Malformed bytes become U+FFFD.
size_t NarrowToWideBounded(std::string_view text, std::span<char16_t> out);

// UTF-16 to UTF-8 (the default ANSI code page). A lone surrogate becomes '?'.
std::string WideToNarrow(std::u16string_view text);

}  // namespace zm
