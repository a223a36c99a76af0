/*
 * Implements base-100 decimal arithmetic as free functions that take values and a digit budget.
 * Add, multiply and divide copy their operands into wider DecimalScratch buffers, work there on
 * magnitudes, then set sign and exponent and hand the result to DecimalNormalize. That function
 * cuts to the budget, strips zero digits at both ends and picks the zero or overflow form when the
 * exponent leaves its range. Comparison relies on values being in that stripped shape. Truncating
 * zeroes unwanted digits and normalizes again, while rounding adds half a unit and then truncates.
 * No state is shared between calls.
 */
#include "zmprov/engine/number/decimal.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/number/decimal_scratch.h"

namespace zm {

Decimal DecimalZero() { return Decimal{}; }

Decimal DecimalOverflow() {
  Decimal d;
  d.sign_exponent = kDecimalOverflowSignExponent;
  return d;
}

Decimal DecimalLoad(const uint8_t* bytes) {
  Decimal d;
  // The clamp keeps the copy below inside the 64-entry digit array whatever the count byte says.
  d.count = std::min<uint8_t>(bytes[0], kDecimalMaxDigits);
  d.sign_exponent = bytes[1];
  std::memcpy(d.digits.data(), bytes + kDecimalHeaderSize, d.count);
  return d;
}

bool DecimalLoadChecked(std::span<const uint8_t> bytes, int max_digits, Decimal& out,
                        size_t& used) {
  if (bytes.size() < kDecimalHeaderSize) return false;
  const int count = bytes[0];
  if (count > max_digits || count > kDecimalMaxDigits) return false;
  // The whole record must lie in the span before the loop below reads its digits.
  if (bytes.size() < static_cast<size_t>(count) + kDecimalHeaderSize) return false;
  for (int i = 0; i < count; ++i) {
    if (bytes[kDecimalHeaderSize + i] >= kDecimalBase) return false;
  }
  // The outputs are written after the last check, so a false return leaves both as the caller had
  // them.
  out = DecimalLoad(bytes.data());
  used = static_cast<size_t>(count) + kDecimalHeaderSize;
  return true;
}

// The buffer needs room for n + 2 bytes. Array entries at or above the count are not written, and
// DecimalLoad gives them back as zeros.
size_t DecimalStore(const Decimal& value, uint8_t* bytes) {
  bytes[0] = value.count;
  bytes[1] = value.sign_exponent;
  std::memcpy(bytes + kDecimalHeaderSize, value.digits.data(), value.count);
  return value.StoredSize();
}

// The extra digit is there because the decimal point can split a digit pair: 123.4 has four
// decimal digits but needs three base-100 digits, 1, 23 and 40.
int DigitBudget(int precision) { return std::clamp(precision / 2 + 1, 1, kDecimalMaxDigits); }

// Brings a digit string to its one canonical form. Digits {0, 0, 5} with exponent 64 become the
// single digit 5 with exponent 66, which is 50000. Low digits are cut, not rounded, and the
// exponent may arrive outside 1-127.
Decimal DecimalNormalize(const uint8_t* digits, int count, int exponent, bool negative, int m) {
  m = std::clamp(m, 1, kDecimalMaxDigits);
  int low = 0;
  while (count > 0 && digits[count - 1] == 0) --count;
  // Leading zeros are already gone, so the budget counts significant digits: {12, 34, 56} with m =
  // 2 keeps {34, 56} and raises the exponent by one.
  if (count - low > m) {
    exponent += count - m;
    low = count - m;
  }
  while (low < count && digits[low] == 0) {
    ++low;
    ++exponent;
  }
  // Digits below the smallest exponent cannot be held: they are cut like any other low digits.
  if (exponent < 1 && low < count) {
    // Exponent 0 is kept for the overflow form, so 1 is the smallest in use. An exponent of -1
    // costs two low digits.
    const int cut = 1 - exponent;
    low += cut;
    exponent = 1;
    while (low < count && digits[low] == 0) {
      ++low;
      ++exponent;
    }
  }
  // Zero comes out in one form whatever sign was passed, so a negative zero is not produced here.
  if (low >= count) return DecimalZero();
  if (exponent > kDecimalExponentMask) return DecimalOverflow();
  Decimal d;
  d.count = static_cast<uint8_t>(count - low);
  d.sign_exponent = static_cast<uint8_t>(exponent | (negative ? 0 : kDecimalPositiveBit));
  std::memcpy(d.digits.data(), digits + low, d.count);
  return d;
}

namespace {

// Compares magnitudes: the position of the top digit, then digits from the top, then length.
int CompareMagnitude(const Decimal& a, const Decimal& b) {
  // Both sums carry the same bias, so their difference is the distance between the top digits.
  const int top_a = a.Exponent() + a.count;
  const int top_b = b.Exponent() + b.count;
  if (top_a != top_b) return top_a - top_b;
  int i = a.count - 1;
  int j = b.count - 1;
  for (; i >= 0 && j >= 0; --i, --j) {
    if (a.digits[i] != b.digits[j]) return a.digits[i] - b.digits[j];
  }
  // With the shared digits equal, the longer number is larger. This needs a non-zero lowest digit,
  // as DecimalNormalize leaves it; a stored trailing zero would make equal values differ.
  return (i + 1) - (j + 1);
}

Decimal FromScratch(const DecimalScratch& s, int m) {
  return DecimalNormalize(s.digits.data(), s.count, s.exponent, s.negative, m);
}

}  // namespace

int DecimalCompare(const Decimal& a, const Decimal& b) {
  // A count of 0 also covers the overflow form, which therefore orders like zero here; IsOverflow
  // tells the two apart.
  if (a.count == 0 || b.count == 0) {
    if (a.count == 0 && b.count == 0) return 0;
    if (a.count == 0) return b.IsNegative() ? 1 : -1;
    return a.IsNegative() ? -1 : 1;
  }
  if (a.Exponent() == 0 || b.Exponent() == 0) return 0;
  if (a.IsNegative() != b.IsNegative()) return a.IsNegative() ? -1 : 1;
  const int magnitude = CompareMagnitude(a, b);
  // Among negative values the larger magnitude is the smaller number, so the order flips.
  const int result = a.IsNegative() ? -magnitude : magnitude;
  return (result > 0) - (result < 0);
}

Decimal DecimalNegate(const Decimal& a) {
  // Zero and overflow have the positive bit set in their fixed encodings, and flipping it would
  // create a second form of each.
  if (a.count == 0) return a;
  Decimal r = a;
  r.sign_exponent ^= kDecimalPositiveBit;
  return r;
}

Decimal DecimalAdd(const Decimal& a, const Decimal& b, int m) {
  if (a.IsOverflow() || b.IsOverflow()) return DecimalOverflow();
  // The lone operand still passes through DecimalNormalize, because it may hold more digits than m
  // allows.
  if (a.count == 0)
    return DecimalNormalize(b.digits.data(), b.count, b.Exponent(), b.IsNegative(), m);
  if (b.count == 0)
    return DecimalNormalize(a.digits.data(), a.count, a.Exponent(), a.IsNegative(), m);
  const Decimal& coarse = a.Exponent() >= b.Exponent() ? a : b;
  const Decimal& fine = a.Exponent() >= b.Exponent() ? b : a;
  // Number of zero digits to put under the coarser operand so that both count in the same unit.
  // For 500 (digit 5, exponent 65) plus 0.25 (digit 25, exponent 63) the shift is 2, and {0, 0, 5}
  // plus {25} gives {25, 0, 5}, or 500.25.
  const int shift = coarse.Exponent() - fine.Exponent();
  // Here the finer operand lies wholly below the m digits that would be kept, so the coarser one
  // is returned, even when the signs differ. The test also bounds the shift needed below.
  if (coarse.count + shift >= fine.count + m) {
    return DecimalNormalize(coarse.digits.data(), coarse.count, coarse.Exponent(),
                            coarse.IsNegative(), m);
  }
  DecimalScratch x = DecimalScratch::From(coarse, shift);
  DecimalScratch y = DecimalScratch::From(fine, 0);
  DecimalScratch r;
  if (coarse.IsNegative() == fine.IsNegative()) {
    r = ScratchAdd(x, y);
    r.negative = coarse.IsNegative();
  } else {
    // ScratchSubtract needs the larger magnitude first, and the result takes that operand's sign.
    const int order = ScratchCompare(x, y);
    if (order == 0) return DecimalZero();
    r = order > 0 ? ScratchSubtract(x, y) : ScratchSubtract(y, x);
    r.negative = order > 0 ? x.negative : y.negative;
  }
  r.exponent = fine.Exponent();
  return FromScratch(r, m);
}

Decimal DecimalSubtract(const Decimal& a, const Decimal& b, int m) {
  if (&a == &b) return DecimalZero();
  return DecimalAdd(a, DecimalNegate(b), m);
}

Decimal DecimalMultiply(const Decimal& a, const Decimal& b, int m) {
  if (a.IsOverflow() || b.IsOverflow()) return DecimalOverflow();
  if (a.count == 0 || b.count == 0) return DecimalZero();
  DecimalScratch r = ScratchMultiply(DecimalScratch::From(a, 0), DecimalScratch::From(b, 0));
  r.negative = a.IsNegative() != b.IsNegative();
  // Each exponent carries the bias once, so their sum has it twice and one is taken off. 0.5 x 300
  // is 50 at 63 times 3 at 65, giving 150 at exponent 64.
  r.exponent = a.Exponent() + b.Exponent() - kDecimalExponentBias;
  return FromScratch(r, m);
}

Decimal DecimalDivide(const Decimal& a, const Decimal& b, int m) {
  // The divisor is tested before the dividend, so zero divided by zero is also overflow.
  if (a.IsOverflow() || b.IsOverflow() || b.count == 0) return DecimalOverflow();
  if (a.count == 0) return DecimalZero();
  m = std::clamp(m, 1, kDecimalMaxDigits);
  // Zeros are added under the dividend until the integer quotient has m or m + 1 digits. For 1 / 3
  // with m = 2 the shift is 2: 10000 / 3 = 3333 with exponent 62, which is 0.3333.
  int shift = b.count + m - a.count;
  // The padded dividend's exponent stays at 1 or above, so a very small dividend can yield fewer
  // quotient digits.
  shift = std::min(shift, a.Exponent() - 1);
  shift = std::max(shift, 0);
  DecimalScratch q = ScratchDivide(DecimalScratch::From(a, shift), DecimalScratch::From(b, 0));
  q.negative = a.IsNegative() != b.IsNegative();
  q.exponent = a.Exponent() - b.Exponent() - shift + kDecimalExponentBias;
  return FromScratch(q, m);
}

Decimal DecimalAddP(const Decimal& a, const Decimal& b, int precision) {
  return DecimalAdd(a, b, DigitBudget(precision));
}
Decimal DecimalSubtractP(const Decimal& a, const Decimal& b, int precision) {
  return DecimalSubtract(a, b, DigitBudget(precision));
}
Decimal DecimalMultiplyP(const Decimal& a, const Decimal& b, int precision) {
  return DecimalMultiply(a, b, DigitBudget(precision));
}
Decimal DecimalDivideP(const Decimal& a, const Decimal& b, int precision) {
  return DecimalDivide(a, b, DigitBudget(precision));
}

void DecimalTruncate(Decimal& x, int precision, int scale, int m) {
  if (x.count == 0) return;
  // Base-100 digits needed for p - s integer places, rounded up.
  const int allowed = (precision - scale + 1) / 2;
  // Position of the top digit relative to 100^0.
  const int top = x.Exponent() - kDecimalExponentBias + x.count - 1;
  const int integer_digits = top >= 0 ? top + 1 : 0;
  // With an odd number of integer places the top base-100 digit may use just its units. For
  // numeric(5, 2), 123 passes with top digit 1, while 1234 has top digit 12 and overflows.
  if (integer_digits > allowed || (integer_digits == allowed && allowed > 0 &&
                                   (precision - scale) % 2 == 1 && x.digits[x.count - 1] >= 10)) {
    x = DecimalOverflow();
    return;
  }
  // Keep digits at positions >= -ceil(s / 2); an odd scale keeps only the tens of the last.
  const int lowest_kept = -((scale + 1) / 2);
  std::array<uint8_t, kDecimalMaxDigits> digits = x.digits;
  for (int i = 0; i < x.count; ++i) {
    const int position = x.Exponent() - kDecimalExponentBias + i;
    // With scale 3 the lowest kept position is -2, so 0.1239, held as {39, 12}, becomes {30, 12},
    // or 0.123.
    if (position < lowest_kept) {
      digits[i] = 0;
    } else if (position == lowest_kept && scale % 2 == 1) {
      digits[i] = static_cast<uint8_t>(digits[i] - digits[i] % 10);
    }
  }
  x = DecimalNormalize(digits.data(), x.count, x.Exponent(), x.IsNegative(), m);
}

void DecimalTruncatePrecisionScale(Decimal& x, int precision, int scale, int max_precision) {
  DecimalTruncate(x, precision, scale, DigitBudget(max_precision));
}

void DecimalRound(Decimal& x, int precision, int scale, int m) {
  if (x.count == 0) return;
  Decimal half;
  half.count = 1;
  int half_position;
  // Half a unit is 5 x 10^-(s+1). It falls on a tens place for an even scale (0.005 is 50 at
  // position -2) and on a units place for an odd one (0.05 is 5 at position -1).
  if (scale % 2 == 0) {
    half.digits[0] = 50;
    half_position = -(scale / 2 + 1);
  } else {
    half.digits[0] = 5;
    half_position = -((scale + 1) / 2);
  }
  // Digits finer than 10^-s: anything below the half's place, or the units of that place.
  bool finer = false;
  for (int i = 0; i < x.count && !finer; ++i) {
    const int position = x.Exponent() - kDecimalExponentBias + i;
    if (x.digits[i] == 0) continue;
    if (position < half_position) finer = true;
    if (position == half_position && (scale % 2 == 0 || x.digits[i] % 10 != 0)) finer = true;
  }
  // A value that already fits the scale skips the addition, as does a half too small for the
  // exponent range.
  if (finer && half_position + kDecimalExponentBias >= 1) {
    // The half takes the sign of x, so the sum moves away from zero: at scale 1, -1.25 becomes
    // -1.30 and is cut to -1.3.
    half.sign_exponent = static_cast<uint8_t>((half_position + kDecimalExponentBias) |
                                              (x.IsNegative() ? 0 : kDecimalPositiveBit));
    // The budget asks for one digit more than x has, leaving room for a carry out of the top, as
    // when 0.995 + 0.005 becomes 1.
    x = DecimalAdd(x, half, std::max(m, x.count + 1));
  }
  // The width check comes after the carry: 9.99 rounded to numeric(2, 1) reaches 10.04 and
  // overflows.
  DecimalTruncate(x, precision, scale, m);
}

void DecimalRoundPrecisionScale(Decimal& x, int precision, int scale, int max_precision) {
  DecimalRound(x, precision, scale, DigitBudget(max_precision));
}

}  // namespace zm
