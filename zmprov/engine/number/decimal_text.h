#pragma once

#include <cstddef>
#include <cstdint>

#include "zmprov/engine/number/decimal.h"

namespace zm {

// Scans a decimal number: blanks, a sign, digits, a point and digits, an exponent. Fails when
// nothing numeric is found or the value overflows; `consumed` is the length up to its end.
bool ParseDecimalText(const char* text, size_t length, Decimal& out, int m, size_t* consumed);
// numeric(p, s) from text under the database precision; raises -157 (the text, "numeric").
bool ParseNumericText(int precision, int scale, Decimal& out, const char* text, size_t length);
// Decimal digits and places of a value (a leading 0 of the top digit and a trailing 0 of a
// fractional lowest digit do not count).
void DecimalDigitCounts(const Decimal& x, int* digits, int* places);
int DecimalIntegerDigits(const Decimal& x);
// Writes at most `width` characters and a NUL; returns the length, 0 when it does not fit.
// scale 0 shows as many places as the value has.
size_t DecimalToText(const Decimal& x, char* out, size_t width, int scale);

}  // namespace zm
