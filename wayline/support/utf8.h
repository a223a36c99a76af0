#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wayline {

// The UTF-8 form of texts inside WM packets. Peers rely on its quirks: every UTF-16 unit is
// encoded on its own (a surrogate pair becomes two three-byte sequences), and the decoder stops
// at the first sequence it does not accept, keeping what it decoded before.

// Encodes into a buffer of `capacity` bytes, always terminated. Returns 0, or -1 when a
// character does not fit (the output then holds the characters that did). `count` receives the
// bytes written, the terminator not counted.
int32_t Utf16ToUtf8(std::u16string_view text, char* output, int32_t capacity, int32_t* count);
// The whole encoding.
std::string Utf16ToUtf8(std::u16string_view text);

// Decodes at most capacity - 1 characters into a terminated buffer; returns 0, or -1 when the
// output filled before the input ended. `count` receives the characters written.
int32_t Utf8ToUtf16(std::string_view bytes, char16_t* output, int32_t capacity, int32_t* count);
// Everything up to the first sequence that is refused.
std::u16string Utf8ToUtf16(std::string_view bytes);
// The same, appended to `text`.
void AppendUtf8ToUtf16(std::string_view bytes, std::u16string* text);

}  // namespace wayline
