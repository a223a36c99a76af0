#pragma once

#include "common/text/byte_array.h"

// Base64 with the standard alphabet and "=" padding.

// Appends the text of `source` to `destination` in one line; the destination grows to exactly
// its old size plus 4 x ceil(n / 3). 0, or kCommonOutOfMemory with the destination unchanged.
int Base64Encode(const CByteArray& source, CByteArray& destination);

// The same in lines of 72 characters, each ended by a line feed (byte 10, no carriage
// return); a last, shorter line ends with one too. 55 bytes give 72 characters, a line feed,
// 4 characters and a line feed.
int Base64EncodeLines(const CByteArray& source, CByteArray& destination);

// Replaces `destination` with the bytes that the text in `source` decodes to. "=" ends the
// text; bytes outside the alphabet (line feeds, blanks, zero bytes, anything) are skipped. A
// last group of 2 or 3 digits gives 1 or 2 bytes. -1 when a single digit is left over (the
// destination then holds the bytes before it), 0 otherwise, kCommonOutOfMemory when the
// destination cannot grow.
int Base64Decode(const CByteArray& source, CByteArray& destination);
