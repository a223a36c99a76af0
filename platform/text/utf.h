#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD (EF BF BD), as the system converter does.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Each ill-formed sequence (overlong, surrogate, beyond U+10FFFF, cut short)
// becomes one U+FFFD and decoding goes on after it.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace platform
