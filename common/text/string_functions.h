#pragma once

#include <cstddef>

// Null-tolerant forms of the zero-terminated text functions: a null text reads as the empty
// text, and a null destination is left alone. Wide texts are UTF-16; case follows the
// built-in table of platform::ToUpperWide and ToLowerWide, never the process locale.

size_t SafeStrLen(const char* text);
size_t SafeWcsLen(const char16_t* text);
// Copy `source` with its terminator to `destination`, which must be large enough.
char* StrCpy(char* destination, const char* source);
char16_t* WcsCpy(char16_t* destination, const char16_t* source);
// Append `source` to the zero-terminated text in `destination`, which must be large enough.
char16_t* WcsCat(char16_t* destination, const char16_t* source);
// Sign of the first difference (code-unit order); the second ignores case.
int WcsCmp(const char16_t* a, const char16_t* b);
int WcsICmp(const char16_t* a, const char16_t* b);
// Upper case in place; returns `text`.
char16_t* WcsUpr(char16_t* text);
// The first occurrence of `pattern` in `text`, or null; an empty pattern matches at the start.
const char16_t* WcsStr(const char16_t* text, const char16_t* pattern);
