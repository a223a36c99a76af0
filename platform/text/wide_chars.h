#pragma once

#include <cstddef>

namespace platform {

// Character tests and zero-terminated text helpers over UTF-16 code units. None of them
// depends on the process locale: case follows one built-in table (ASCII, Latin-1, the Latin,
// Greek, Cyrillic, Armenian and Georgian letters and the full-width forms of the BMP).

// White space: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
bool IsWideSpace(char16_t c);
// White space of narrow text: the bytes 0x09 to 0x0D and 0x20.
bool IsNarrowSpace(char c);

char16_t ToUpperWide(char16_t c);
char16_t ToLowerWide(char16_t c);

// Length of a zero-terminated text; the text must not be null.
size_t WideLength(const char16_t* text);

// Sign of the first difference of two zero-terminated texts (code unit order).
int CompareWide(const char16_t* a, const char16_t* b);
// The same after ToLowerWide on both sides.
int CompareWideNoCase(const char16_t* a, const char16_t* b);
// The first occurrence of `pattern` in `text`, or null. An empty pattern matches at the start.
const char16_t* FindWide(const char16_t* text, const char16_t* pattern);

}  // namespace platform
