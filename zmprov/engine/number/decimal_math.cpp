/*
 * Computes base-10 logarithms and powers from the decimal operations. Both functions split the
 * argument so that a short approximation covers a narrow interval, then put the rest back through
 * the exponent and a few constant factors. Intermediate results are cut to the caller's digit
 * budget, so the answers are approximate apart from exact powers of ten.
 */
#include <array>
#include <cstring>

#include "zmprov/engine/number/decimal.h"
#include "zmprov/engine/number/decimal_text.h"

namespace zm {
namespace {

constexpr int kMantissaTopDigit = 50;
constexpr int kHundredthBits = 7;
constexpr int kMinExp10Exponent = 2;
constexpr int kMaxExp10Exponent = 127;

// Parses with the full 64-digit budget, so a coefficient is not shortened before the caller's m
// applies.
Decimal Constant(const char* text) {
  Decimal d;
  ParseDecimalText(text, std::strlen(text), d, kDecimalMaxDigits, nullptr);
  return d;
}

Decimal Int(int v) { return DecimalFromInt32(v, kDecimalMaxPrecision); }

// The value with its exponent moved by `shift` base-100 places.
Decimal Shifted(Decimal d, int shift) {
  if (d.count == 0) return d;
  const int e = d.Exponent() + shift;
  // Moving the exponent leaves the digits as they are; leaving the range 1-127 gives zero below
  // and overflow above.
  if (e < 1) return DecimalZero();
  if (e > kDecimalExponentMask) return DecimalOverflow();
  d.sign_exponent = static_cast<uint8_t>((d.sign_exponent & kDecimalPositiveBit) | e);
  return d;
}

bool IsOneDigit(const Decimal& d, int digit) { return d.count == 1 && d.digits[0] == digit; }

}  // namespace

Decimal DecimalLog10(const Decimal& x, int m) {
  if (x.count == 0 || x.IsNegative()) return DecimalOverflow();
  // K is the number of base-100 places down to 100^0. For x = 2000 (digit 20, exponent 65) K is 2
  // and y is 0.2.
  const int K = x.count + x.Exponent() - kDecimalExponentBias;
  // y' = x / 100^K lies in [0.01, 1): its top digit sits at 100^-1.
  Decimal y = Shifted(x, -K);
  Decimal mantissa_log;
  // A single digit 1 or 10 means y is exactly 0.01 or 0.1, so powers of ten get exact logarithms
  // without the series.
  if (IsOneDigit(y, 1)) {
    mantissa_log = Int(-2);
  } else if (IsOneDigit(y, 10)) {
    mantissa_log = Int(-1);
  } else {
    int k = 0;
    const Decimal two = Int(2);
    // Doubling brings y into [0.5, 1): 0.2 becomes 0.4, then 0.8, with k = 2. A top digit below 50
    // cannot double past 99, so y stays below 1.
    while (y.digits[y.count - 1] < kMantissaTopDigit &&
           y.count + y.Exponent() - kDecimalExponentBias <= 0) {
      y = DecimalMultiply(y, two, m);
      ++k;
    }
    const Decimal c = Constant("0.7071067811865476");
    // With c the square root of one half, u stays within about 0.172 of zero, and ln(y / c) is an
    // odd series in u. This is why the polynomial runs over t = u x u and is multiplied by u once
    // at the end.
    const Decimal u = DecimalDivide(DecimalSubtract(y, c, m), DecimalAdd(y, c, m), m);
    const Decimal t = DecimalMultiply(u, u, m);
    static const char* const kCoefficients[] = {"0.1811136267967",    "0.22223823332791",
                                                "0.2857140915904889", "0.4000000012060489",
                                                "0.666666666663366",  "2.0"};
    Decimal s = Constant("0.16948212488");
    for (const char* coefficient : kCoefficients) {
      s = DecimalAdd(DecimalMultiply(s, t, m), Constant(coefficient), m);
    }
    // Subtracting half of ln 2 turns ln(y / c) into ln y; the next step converts it to base 10.
    s = DecimalSubtract(DecimalMultiply(s, u, m), Constant("0.3465735902799726"), m);
    mantissa_log = DecimalMultiply(s, Constant("0.434294481903252"), m);
    // Takes back the k doublings, one log10(2) each.
    mantissa_log =
        DecimalAdd(mantissa_log, DecimalMultiply(Int(k), Constant("-0.301029995663981"), m), m);
  }
  // 100^K is 10^(2K). For 2000 the sum is about -0.097 - 0.602 + 4 = 3.301.
  return DecimalAdd(mantissa_log, Int(2 * K), m);
}

Decimal DecimalExp10(const Decimal& x, int m) {
  if (x.IsOverflow()) return DecimalOverflow();
  const int32_t n = DecimalToInt32(x);
  // f: the fractional digits of |x|.
  Decimal f = x;
  f.sign_exponent |= kDecimalPositiveBit;
  std::array<uint8_t, kDecimalMaxDigits> digits{};
  int count = 0;
  int lowest = f.Exponent();
  for (int i = 0; i < f.count; ++i) {
    // Keeps the digits below 100^0. They are the lowest ones, so the starting exponent still holds
    // for the copy.
    if (f.Exponent() - kDecimalExponentBias + i < 0)
      digits[static_cast<size_t>(count++)] = f.digits[i];
  }
  Decimal result = Int(1);
  if (count > 0) {
    f = DecimalNormalize(digits.data(), count, lowest, false, kDecimalMaxDigits);
    // The hundredths digit d comes out; the rest r is below 0.01.
    int d = 0;
    Decimal r = f;
    // True when the top fractional digit sits at 100^-1; otherwise the fraction is already below
    // 0.01 and d stays 0.
    if (f.count > 0 && f.count + f.Exponent() - kDecimalExponentBias == 0) {
      d = f.digits[f.count - 1];
      r = DecimalNormalize(f.digits.data(), f.count - 1, f.Exponent(), false, kDecimalMaxDigits);
    }
    if (r.count > 0) {
      const Decimal r2 = DecimalMultiply(r, r, m);
      const Decimal a =
          DecimalMultiply(DecimalAdd(DecimalMultiply(Constant("0.19188209108283713"), r2, m),
                                     Constant("2.171472409516259"), m),
                          r, m);
      const Decimal b = DecimalAdd(Constant("1.8861169701161393"), r2, m);
      // A quotient of the form (b + a) / (b - a), with a odd in r, approximates 10^r for this
      // small r.
      result = DecimalDivide(DecimalAdd(b, a, m), DecimalSubtract(b, a, m), m);
    }
    static const char* const kPowers[kHundredthBits] = {
        "1.023292992280754",  "1.0471285480508996", "1.096478196143185", "1.202264434617413",
        "1.4454397707459274", "2.0892961308540396", "4.365158322401659"};
    for (int i = 0; i < kHundredthBits; ++i) {
      // Entry i holds 10^(2^i / 100), and d is at most 99, so seven bits suffice. For d = 25 = 16
      // + 8 + 1 the factors are entries 0, 3 and 4.
      if ((d >> i) & 1) result = DecimalMultiply(result, Constant(kPowers[i]), m);
    }
    // The fraction was taken from |x|, so a negative x needs the reciprocal before the integer
    // part is applied.
    if (x.IsNegative()) result = DecimalDivide(Int(1), result, m);
  }
  if (n % 2 != 0) result = DecimalMultiply(result, Int(10), m);
  // Clearing the low bit rounds n down to even, also below zero, which matches the factor of 10
  // above. For x = -1.5, n is -1: 10^-0.5 times 10, then shifted by -1 place, gives 10^-1.5.
  const int shift = (n & ~1) / 2;
  const int exponent = result.Exponent() + shift;
  if (exponent < kMinExp10Exponent) return DecimalZero();
  if (exponent >= kMaxExp10Exponent) return DecimalOverflow();
  return Shifted(result, shift);
}

Decimal DecimalLog10P(const Decimal& x, int precision) {
  return DecimalLog10(x, DigitBudget(precision));
}

Decimal DecimalExp10P(const Decimal& x, int precision) {
  return DecimalExp10(x, DigitBudget(precision));
}

}  // namespace zm
