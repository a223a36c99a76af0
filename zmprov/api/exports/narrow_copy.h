#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/code_page.h"

namespace zm::api {

// A narrow copy of a UTF-16 argument in the ANSI code page, made for the length of one call.
// Connection strings carry passwords and keys, so the copy is wiped when it goes. Absent for a
// null argument or a text that cannot be converted.
class NarrowCopy {
 public:
  explicit NarrowCopy(const char16_t* text) {
    if (text != nullptr) text_ = platform::WideToCodePage(text, platform::kCodePageAnsi);
  }
  ~NarrowCopy() { Wipe(text_); }
  NarrowCopy(const NarrowCopy&) = delete;
  NarrowCopy& operator=(const NarrowCopy&) = delete;

  bool Ok() const { return text_.has_value(); }
  std::string_view View() const { return text_ ? std::string_view(*text_) : std::string_view(); }

  static void Wipe(std::optional<std::string>& text) {
    if (text) std::fill(text->begin(), text->end(), '\0');
  }

 private:
  std::optional<std::string> text_;
};

// A UTF-16 copy of narrow text from the ANSI code page; nothing when it cannot be converted.
inline std::optional<std::u16string> WideFromAnsi(std::string_view text) {
  return platform::CodePageToWide(text, platform::kCodePageAnsi);
}

}  // namespace zm::api
