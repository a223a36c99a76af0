#pragma once

#include <cstddef>
#include <cstdint>

namespace zm {

// Base64 of RFC 4648 with '=' padding. With a line length (a multiple of 4, not above the
// output), CR LF follows every such run of characters. Returns the characters written or -1.
int32_t Base64Encode(char* out, size_t out_size, const uint8_t* in, size_t n, size_t line_length);
// CR and LF are skipped; returns the bytes written or -1 for bad input.
int32_t Base64Decode(uint8_t* out, size_t out_size, const char* in, size_t n);
int32_t Base64EncodeGroup(char* out, const uint8_t* in, size_t n);
int32_t Base64DecodeGroup(uint8_t* out, const char* in);

// Lower-case hexadecimal, NUL-terminated.
void HexText32(char* out, int width, uint32_t value);
void HexBytes(char* out, const uint8_t* in, size_t n);
int HexBytes16(const uint8_t* in, char* out);
// 36 characters in groups of 8-4-4-4-12, NUL-terminated; returns 36.
int UuidText(const uint8_t* uuid, char* out);
// The socket library needs no start on this platform; 0.
int StartSocketLibrary();

}  // namespace zm
