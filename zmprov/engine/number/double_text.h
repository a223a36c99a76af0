#pragma once

#include <cstddef>
#include <cstdint>

namespace zm {

inline constexpr int kDoubleDigitCount = 18;

// The shortest text of a double that fits `width` characters (plain or scientific, whichever
// shows more digits); writes a NUL after it. 0 when nothing fits, for NaN and for infinities.
size_t DoubleToText(double value, char* out, size_t width);
// The magnitude's shortest digits that read back as the same double, padded with zeros to 18;
// their count without trailing zeros, and the decimal exponent of the first digit.
void DoubleDigits(double value, char* digits, int* count, int* exponent);
// The number at the start of the text (at most its first 127 bytes) by the ordinary decimal
// syntax; text that is not a number reads as 0.
double TextToDouble(const char* text, size_t length);

}  // namespace zm
