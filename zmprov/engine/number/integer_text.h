#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zmprov/engine/value/sql_type.h"

namespace zm {

// Integer text of a column value: blanks (and characters 9-13) skipped wherever they stand, one
// sign anywhere, digits into 64 bits. Raises -157 for bad text and -158 outside the destination
// (integer, bigint, unsigned int or unsigned bigint); both yield 0.
bool ParseIntegerText(const char* text, size_t length, uint64_t& result, SqlType destination);

size_t UInt64ToText(uint64_t value, char* out);  // NUL-terminated; returns the length
size_t Int64ToText(int64_t value, char* out);
std::string UInt64Text(uint64_t value);
std::string Int64Text(int64_t value);
// Digits only, at most 20, checked by formatting back.
bool TextToUInt64(const char* text, uint64_t& value);
bool TextToInt64(const char* text, int64_t& value);
int CompareInt64(int64_t a, int64_t b);
int CompareUInt64(uint64_t a, uint64_t b);
void DivModInt64(int64_t a, int64_t b, int64_t* quotient, int64_t* remainder);
void DivModUInt64(uint64_t a, uint64_t b, uint64_t* quotient, uint64_t* remainder);

// Digits in base 2-16, cut to n - 1 characters, always terminated; returns the length written.
size_t IntToText(size_t n, char* out, int64_t value, int base);
// An option's number: one sign, then every character adds (c - '0'); empty text gives 0.
int32_t ParseOptionInteger(const char* text);
uint32_t ParseUnsignedText(const char* text);
// The database option n as a number.
int32_t DatabaseOptionNumber(int option);

// The low min(size, width) bytes of a value, big-endian.
void IntegerToBinary(size_t size, uint8_t* out, uint64_t value, size_t width);
// The first min(length, width) bytes, big-endian.
uint64_t BinaryToInteger(size_t width, const uint8_t* in, size_t length);

// Decimal digits of a text up to its first other character (0 for none).
uint32_t ParseDecimal32(const char* text);
uint64_t ParseDecimal64(const char* text);
size_t FormatDecimal64(uint64_t value, char* out);

}  // namespace zm
