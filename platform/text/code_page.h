#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Numbered code pages, as stored settings and callers name them.
inline constexpr uint32_t kCodePageAnsi = 0;  // the process-wide "ANSI code page" setting
inline constexpr uint32_t kCodePageUtf8 = 65001;

// The process-wide ANSI code page: 65001 until SetAnsiCodePage changes it. Thread-safe.
uint32_t GetAnsiCodePage();

// Makes `code_page` the ANSI code page; 0 restores the default (65001). False, and no change,
// when the code page cannot be converted on this system.
bool SetAnsiCodePage(uint32_t code_page);

// True when text can be converted to and from `code_page` (0 is the ANSI code page).
bool IsCodePageSupported(uint32_t code_page);

// Wide text to `code_page` (0 is the ANSI code page). Characters the code page lacks become
// "?". Nothing (nullopt) when the code page is unknown.
std::optional<std::string> WideToCodePage(std::u16string_view text, uint32_t code_page);

// Bytes in `code_page` to wide text. Bytes that form no character become U+FFFD. Nothing
// (nullopt) when the code page is unknown.
std::optional<std::u16string> CodePageToWide(std::string_view bytes, uint32_t code_page);

}  // namespace platform
