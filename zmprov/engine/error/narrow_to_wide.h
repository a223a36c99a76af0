#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zm {

// Widens narrow status text (UTF-8, the default ANSI code page) into out, cut at a character
// and always terminated when out is not empty. Returns the UTF-16 units the whole text needs.
// Malformed bytes become U+FFFD.
size_t NarrowToWideBounded(std::string_view text, std::span<char16_t> out);

}  // namespace zm
