#pragma once

#include <string_view>

namespace platform {

// A message for the person at the machine. With no desktop to show it on, it goes to standard
// error as "caption: text". UTF-8; returns once the text is written.
void ShowMessageBox(std::string_view caption, std::string_view text);
void ShowMessageBox(std::u16string_view caption, std::u16string_view text);

}  // namespace platform
