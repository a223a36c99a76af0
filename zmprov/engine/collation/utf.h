#pragma once

#include <cstddef>
#include <cstdint>

namespace zm {

// A length argument that asks for NUL-terminated input.
inline constexpr uint32_t kNulTerminated = 0xFFFFFFFF;
inline constexpr char16_t kReplacementUnit = u'?';

// Code points below kAsciiLimit are one byte in every code page; kBmpLimit and above take a
// surrogate pair in UTF-16.
inline constexpr uint32_t kAsciiLimit = 0x80;
inline constexpr uint32_t kBmpLimit = 0x10000;
inline constexpr int kSurrogateShift = 10;
inline constexpr uint32_t kSurrogateMask = 0x3FF;

inline constexpr char16_t kHighSurrogateFirst = 0xD800;
inline constexpr char16_t kHighSurrogateLast = 0xDBFF;
inline constexpr char16_t kLowSurrogateFirst = 0xDC00;
inline constexpr char16_t kLowSurrogateLast = 0xDFFF;
inline bool IsHighSurrogate(char16_t u) {
  return u >= kHighSurrogateFirst && u <= kHighSurrogateLast;
}
inline bool IsLowSurrogate(char16_t u) { return u >= kLowSurrogateFirst && u <= kLowSurrogateLast; }

// The UTF-8 and UTF-16 primitives of the engine. Conversions never fail on bad input: invalid or
// unpaired sequences become '?', cut sequences end the output, and output is written only where a
// whole character fits.
int Utf8SequenceLength(uint8_t lead);
bool Utf8SequenceIsValid(const uint8_t* bytes, int length);
int Utf8EncodeBmp(uint32_t code_point, uint8_t* out);
int Utf8DecodeBmp(const uint8_t* bytes, uint32_t& code_point);
// Decodes one character of at most `available` bytes for weighing: a valid sequence gives its
// code point, anything else the lead byte alone. Returns the bytes used (at least 1).
int Utf8DecodeLoose(const uint8_t* bytes, size_t available, uint32_t& code_point);

// Measure (out null) or convert; sizes in bytes. Returns the output bytes needed or written.
size_t Utf8ToUtf16(char16_t* out, const uint8_t* in, size_t out_bytes, uint32_t in_length);
size_t Utf16ToUtf8(uint8_t* out, const char16_t* in, size_t out_bytes, uint32_t in_bytes);
size_t Utf8ToUtf16Units(const uint8_t* in, uint32_t in_length);

// Bounded conversions that stop at the first character that does not fit; they return the count
// written without the terminator and report how much input was used.
size_t WideToUtf8Buf(uint8_t* out, size_t out_size, const char16_t* in, uint32_t units,
                     bool terminate, size_t* consumed);
size_t Utf8ToWideBuf(char16_t* out, size_t out_units, const uint8_t* in, uint32_t length,
                     bool terminate, size_t* consumed);
size_t WideToUtf8Length(const char16_t* in, uint32_t units);
size_t Utf8ToWideLength(const uint8_t* in, uint32_t length);

}  // namespace zm
