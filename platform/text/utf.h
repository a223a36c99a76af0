#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD (EF BF BD), as the system converter does.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Each ill-formed sequence (overlong, surrogate, beyond U+10FFFF, cut short)
// becomes one U+FFFD and decoding goes on after it.
std::u16string Utf8ToUtf16(std::string_view text);

// The most bytes one code point takes in UTF-8.
inline constexpr size_t kMaxUtf8Bytes = 4;

// The code point that starts at text[i] (i < text.size()), joining a surrogate pair; a lone
// surrogate gives U+FFFD. *units is how many UTF-16 units it took, 1 or 2.
char32_t CodePointAt(std::u16string_view text, size_t i, size_t* units);

// Writes the UTF-8 bytes of a code point (at most U+10FFFF) at out, which has room for
// kMaxUtf8Bytes; the number of bytes written. For writers that fill their own buffer.
size_t PutUtf8(char32_t code_point, char* out);

}  // namespace platform
