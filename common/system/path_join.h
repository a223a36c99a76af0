#pragma once

#include "common/text/wide_string.h"

// Joining and trimming of path and identifier texts.

// A new text of the given segments joined by "/"; a null segment and its separator are left
// out. Null when memory runs out. The caller releases the result with delete[].
char16_t* JoinPathSegments(const char16_t* first, const char16_t* second,
                           const char16_t* third = nullptr, const char16_t* fourth = nullptr,
                           const char16_t* fifth = nullptr);

// A new text: first, the character, second (null texts read as empty). Null when memory runs
// out. The caller releases the result with delete[].
char16_t* JoinWithChar(const char16_t* first, const char16_t* second, char16_t separator);

// `out` becomes the text with every "-" removed (a GUID text of 36 characters gives 32).
// 0, or kCommonOutOfMemory.
int RemoveDashes(const CWideString& text, CWideString& out);
