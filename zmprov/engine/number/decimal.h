#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zm {

// An exact decimal in base 100, in the byte layout that rows, keys and values store:
//   byte 0   n, the number of base-100 digits (0 for zero and for the overflow form)
//   byte 1   bit 7 set for zero or positive values; bits 0-6 the exponent, biased by 64
//   2..n+1   the digits, least significant first, each 0-99
// value = sign x sum digit[i] x 100^(i + exponent - 64). Zero is 00 81, overflow 00 80.
inline constexpr int kDecimalMaxDigits = 64;
inline constexpr int kDecimalExponentBias = 64;
inline constexpr uint8_t kDecimalPositiveBit = 0x80;
inline constexpr uint8_t kDecimalExponentMask = 0x7F;
inline constexpr uint8_t kDecimalZeroSignExponent = 0x81;
inline constexpr uint8_t kDecimalOverflowSignExponent = 0x80;
inline constexpr int kDecimalHeaderSize = 2;
inline constexpr int kDecimalMaxPrecision = 127;

struct Decimal {
  uint8_t count = 0;
  uint8_t sign_exponent = kDecimalZeroSignExponent;
  std::array<uint8_t, kDecimalMaxDigits> digits{};

  int Exponent() const { return sign_exponent & kDecimalExponentMask; }
  bool IsNegative() const { return (sign_exponent & kDecimalPositiveBit) == 0; }
  bool IsZero() const { return count == 0 && Exponent() != 0; }
  bool IsOverflow() const { return count == 0 && Exponent() == 0; }
  // Bytes the record takes when stored: n + 2.
  size_t StoredSize() const { return static_cast<size_t>(count) + kDecimalHeaderSize; }
};

Decimal DecimalZero();
Decimal DecimalOverflow();

// Reads a stored record; the caller guarantees n + 2 readable bytes, n at most 64.
Decimal DecimalLoad(const uint8_t* bytes);
// Reads a record from untrusted bytes: false when it runs past the span, holds more than
// `max_digits` digits or a digit above 99.
bool DecimalLoadChecked(std::span<const uint8_t> bytes, int max_digits, Decimal& out, size_t& used);
// Writes the record's n + 2 bytes and returns that count.
size_t DecimalStore(const Decimal& value, uint8_t* bytes);

// The digit budget of a decimal precision: p / 2 + 1 base-100 digits (at most 64).
int DigitBudget(int precision);

// Core operations; `m` is the digit budget. Arithmetic never raises: overflow, division by zero
// and an overflow-form operand give the overflow form.
Decimal DecimalNormalize(const uint8_t* digits, int count, int exponent, bool negative, int m);
int DecimalCompare(const Decimal& a, const Decimal& b);
Decimal DecimalAdd(const Decimal& a, const Decimal& b, int m);
Decimal DecimalSubtract(const Decimal& a, const Decimal& b, int m);
Decimal DecimalMultiply(const Decimal& a, const Decimal& b, int m);
Decimal DecimalDivide(const Decimal& a, const Decimal& b, int m);
Decimal DecimalNegate(const Decimal& a);
Decimal DecimalAddP(const Decimal& a, const Decimal& b, int precision);
Decimal DecimalSubtractP(const Decimal& a, const Decimal& b, int precision);
Decimal DecimalMultiplyP(const Decimal& a, const Decimal& b, int precision);
Decimal DecimalDivideP(const Decimal& a, const Decimal& b, int precision);

// Cuts to numeric(p, s) in place; an integer part too wide gives the overflow form.
void DecimalTruncate(Decimal& x, int precision, int scale, int m);
void DecimalTruncatePrecisionScale(Decimal& x, int precision, int scale, int max_precision);
// Rounds half away from zero to numeric(p, s) in place.
void DecimalRound(Decimal& x, int precision, int scale, int m);
void DecimalRoundPrecisionScale(Decimal& x, int precision, int scale, int max_precision);

// Base-10 logarithm and power by the engine's series (within the digit budget).
Decimal DecimalLog10(const Decimal& x, int m);
Decimal DecimalExp10(const Decimal& x, int m);
Decimal DecimalLog10P(const Decimal& x, int precision);
Decimal DecimalExp10P(const Decimal& x, int precision);

// Integers.
Decimal DecimalFromInt32(int32_t value, int precision);
Decimal DecimalFromUInt32(uint32_t value, int precision);
Decimal DecimalFromInt64(int64_t value, int precision);
Decimal DecimalFromUInt64(uint64_t value, int precision);
// The integer part, truncated toward zero; 0 when it has more than 5 (10) base-100 digits.
int32_t DecimalToInt32(const Decimal& x);
int64_t DecimalToInt64(const Decimal& x);
bool DecimalIsInt32(const Decimal& x);
bool DecimalFitsUInt32(const Decimal& x);
bool DecimalFitsInt64(const Decimal& x);
bool DecimalFitsUInt64(const Decimal& x);
// The integer part as an unsigned 64-bit value (the caller has checked the range).
uint64_t DecimalToUInt64(const Decimal& x);

// Packed BCD of numeric(p, s): p / 2 + 1 bytes, sign nibble 0xC (0xF) positive, 0xD negative.
size_t PackedBcdSize(int precision);
// Drops digits below 10^-s; false when the integer part has more than p - s digits.
bool DecimalToPacked(const Decimal& x, std::span<uint8_t> out, int precision, int scale);
// False (and the overflow form) for a bad sign nibble or a digit nibble above 9.
bool DecimalFromPacked(std::span<const uint8_t> bcd, int precision, int scale, Decimal& out,
                       int max_precision);

}  // namespace zm
