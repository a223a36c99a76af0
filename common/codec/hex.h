#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text/wide_string.h"

// Identifiers of 8 and 16 bytes as lower-case hexadecimal text, in byte order (first byte
// first, high nibble first), and byte runs as upper-case hexadecimal dumps.

inline constexpr size_t kId8Size = 8;

// -1 unless the text has exactly 16 characters; else the bytes and 0. The text should hold
// only 0-9 and a-f; other characters give some nibble, never a read outside the text.
int HexToId8(const CWideString& text, uint8_t id[kId8Size]);
// 16 lower-case digits; 0, or kCommonOutOfMemory.
int Id8ToHex(CWideString& out, const uint8_t id[kId8Size]);

// -1, with both halves zero, unless the text has exactly 32 characters; else 0.
int HexToId16(const CWideString& text, uint8_t first[kId8Size], uint8_t second[kId8Size]);
int Id16ToHex(CWideString& out, const uint8_t first[kId8Size], const uint8_t second[kId8Size]);

// Empties `out`, then for bytes and a length above 0 writes two upper-case digits per byte.
// 0, or kCommonOutOfMemory.
int BytesToHexText(const uint8_t* bytes, int32_t length, CWideString& out);
