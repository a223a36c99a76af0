#pragma once

#include "common/text/wide_string.h"
#include "common/text/wide_string_array.h"
#include "common/text/wide_string_list.h"

// Splitting a text into pieces and joining pieces into a text. A split appends every piece
// to its output: "a,b," at "," gives "a", "b" and an empty piece; ",a" an empty piece and "a";
// an empty text none. A null separator splits at each white-space character; an empty one
// leaves the text whole. All return kCommonOk or kCommonOutOfMemory.

// Appends the pieces of `text` to the tail of `out` (the cursor does not move).
int SplitWideString(const char16_t* text, const char16_t* separator, CWideStringList& out);
// Appends the pieces of `text` to `out`.
int SplitWideStringToArray(const char16_t* text, const char16_t* separator, CWideStringArray& out);
// The items in list order with `separator` (null is empty) between neighbours; an empty list
// gives an empty `out`. Reads the list without moving its cursor.
int JoinWideStrings(const CWideStringList& items, const char16_t* separator, CWideString& out);
// Every occurrence of `what` in `text` becomes `with`; an empty `what` changes nothing.
int ReplaceWideString(const char16_t* what, const char16_t* with, CWideString& text);
