#pragma once

#include <cstddef>
#include <cstdint>

#include "zmprov/engine/error/sqlca.h"

namespace zm::runtime {

// Text services of the runtime layer for the current database of the caller's SQLCA: the
// conversions between its character set and UTF-16, and its collation. A length of -1 means a
// NUL-terminated text. Each enters the engine lock with the SQLCA.

inline constexpr int32_t kTextNulTerminated = -1;
// The runtime layer's interface version.
inline constexpr uint32_t kRuntimeVersionCode = 16;

// Writes at most capacity units, terminated when room is left, and answers the units written;
// with out null, the units the whole text needs (without the terminator).
size_t RuntimeToWideText(SQLCA& sqlca, char16_t* out, size_t capacity, const char* text,
                         int32_t length);
// The same from UTF-16 to the database character set, cut at whole characters.
size_t RuntimeToNarrowText(SQLCA& sqlca, char* out, size_t capacity, const char16_t* text,
                           int32_t length);
// Blank-padded comparison under the database's collation and case setting: negative, 0 or
// positive.
int RuntimeCompareText(SQLCA& sqlca, const char* a, const char* b, int32_t a_length,
                       int32_t b_length);
uint32_t RuntimeVersionCode();

}  // namespace zm::runtime
