/*
 * Converts decimals to and from machine integers and packed BCD. Integers are split into base-100
 * digits and finished by DecimalNormalize; the way back rebuilds the integer part in 128 bits,
 * which the range predicates compare with the target type's limits. The integer getters do no full
 * range check, so a caller runs the matching predicate first. The BCD pair maps each base-100
 * digit to two nibbles, addressed by their distance from the sign nibble at the end.
 */
#include <algorithm>
#include <limits>

#include "zmprov/engine/number/decimal.h"
#include "zmprov/engine/number/decimal_scratch.h"

namespace zm {
namespace {

constexpr int kInt32Digits100 = 5;
constexpr int kInt64Digits100 = 10;
// 100^19 = 10^38 still fits an unsigned 128-bit value.
constexpr int kWideDigits100 = 19;
constexpr int kBcdSignPositive = 0xC;
constexpr int kBcdSignNegative = 0xD;
constexpr int kBcdSignUnsigned = 0xF;
constexpr int kNibbleBits = 4;
constexpr uint8_t kNibbleMask = 0x0F;

Decimal FromMagnitude(unsigned __int128 magnitude, bool negative, int precision) {
  // The largest 128-bit value takes 20 base-100 digits, so 24 entries are enough.
  std::array<uint8_t, 24> digits{};
  int count = 0;
  while (magnitude != 0) {
    digits[static_cast<size_t>(count++)] = static_cast<uint8_t>(magnitude % kDecimalBase);
    magnitude /= kDecimalBase;
  }
  // Zero arrives with a count of 0 and becomes the zero form. A small precision cuts low digits:
  // 123456 at precision 3 has a budget of 2 and becomes 123400.
  return DecimalNormalize(digits.data(), count, kDecimalExponentBias, negative,
                          DigitBudget(precision));
}

int TopPosition(const Decimal& x) { return x.Exponent() - kDecimalExponentBias + x.count - 1; }

// Counts implied zeros too: 50000 is stored as one digit at exponent 66 but has three integer
// digits.
int IntegerDigits100(const Decimal& x) {
  if (x.count == 0) return 0;
  const int top = TopPosition(x);
  return top >= 0 ? top + 1 : 0;
}

// Looks at the exponent alone, which is enough when the lowest stored digit is non-zero, as after
// DecimalNormalize.
bool HasFraction(const Decimal& x) { return x.count != 0 && x.Exponent() < kDecimalExponentBias; }

// The integer part's magnitude; the caller checks that it has at most 19 base-100 digits.
unsigned __int128 IntegerMagnitude(const Decimal& x) {
  unsigned __int128 v = 0;
  for (int i = x.count - 1; i >= 0; --i) {
    const int position = x.Exponent() - kDecimalExponentBias + i;
    // Positions fall from the top, so the first negative one ends the integer part: 1234.56 yields
    // 12, then 1234, then stops.
    if (position < 0) break;
    v = v * kDecimalBase + x.digits[i];
  }
  // Zero digits between the lowest stored digit and 100^0.
  for (int p = x.Exponent() - kDecimalExponentBias; p > 0; --p) v *= kDecimalBase;
  return v;
}

bool IntegerPartWithin(const Decimal& x, unsigned __int128 negative_limit,
                       unsigned __int128 positive_limit) {
  // Zero lies within every range, and the overflow form within none.
  if (x.count == 0) return x.IsZero();
  // This must come before IntegerMagnitude, whose 128-bit accumulator would wrap on longer values.
  if (IntegerDigits100(x) > kWideDigits100) return false;
  const unsigned __int128 v = IntegerMagnitude(x);
  return v <= (x.IsNegative() ? negative_limit : positive_limit);
}

}  // namespace

Decimal DecimalFromInt32(int32_t value, int precision) {
  return DecimalFromInt64(value, precision);
}
Decimal DecimalFromUInt32(uint32_t value, int precision) {
  return FromMagnitude(value, false, precision);
}
Decimal DecimalFromInt64(int64_t value, int precision) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic avoids signed overflow for the smallest int64, whose magnitude
  // is 2^63.
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return FromMagnitude(magnitude, negative, precision);
}
Decimal DecimalFromUInt64(uint64_t value, int precision) {
  return FromMagnitude(value, false, precision);
}

int32_t DecimalToInt32(const Decimal& x) {
  // Five digits reach 9999999999, past the int32 range, so a value that passes this test can still
  // wrap in the cast. DecimalIsInt32 tells beforehand.
  if (x.count == 0 || IntegerDigits100(x) > kInt32Digits100) return 0;
  const auto v = static_cast<uint64_t>(IntegerMagnitude(x));
  return static_cast<int32_t>(x.IsNegative() ? uint64_t{0} - v : v);
}

int64_t DecimalToInt64(const Decimal& x) {
  if (x.count == 0 || IntegerDigits100(x) > kInt64Digits100) return 0;
  const auto v = static_cast<uint64_t>(IntegerMagnitude(x));
  return static_cast<int64_t>(x.IsNegative() ? uint64_t{0} - v : v);
}

// The sign is ignored, so -5 gives 5; DecimalFitsUInt64 rejects such a value.
uint64_t DecimalToUInt64(const Decimal& x) {
  if (x.count == 0 || IntegerDigits100(x) > kInt64Digits100) return 0;
  return static_cast<uint64_t>(IntegerMagnitude(x));
}

bool DecimalIsInt32(const Decimal& x) {
  if (HasFraction(x)) return false;
  // The limits are magnitudes, and the negative side reaches one further, to 2^31.
  return IntegerPartWithin(x, uint64_t{1} << 31, (uint64_t{1} << 31) - 1);
}

bool DecimalFitsUInt32(const Decimal& x) {
  if (HasFraction(x)) return false;
  return IntegerPartWithin(x, 0, std::numeric_limits<uint32_t>::max());
}

// Unlike the 32-bit tests this one accepts a fraction and judges the integer part, so 1.5 fits.
bool DecimalFitsInt64(const Decimal& x) {
  return IntegerPartWithin(x, uint64_t{1} << 63, (uint64_t{1} << 63) - 1);
}

bool DecimalFitsUInt64(const Decimal& x) {
  // A negative limit of 0 still admits values such as -0.5, whose integer part is 0.
  return IntegerPartWithin(x, 0, std::numeric_limits<uint64_t>::max());
}

// Room for p digit nibbles and a sign nibble, rounded up to whole bytes: both p = 4 and p = 5 take
// 3 bytes.
size_t PackedBcdSize(int precision) { return static_cast<size_t>(precision / 2) + 1; }

// Writes each decimal digit at a nibble chosen by its power of ten. For numeric(5, 2), 12.5 gives
// the bytes 01 25 0C: the 5 has power -1, so k = 2, just above the hundredths digit.
bool DecimalToPacked(const Decimal& x, std::span<uint8_t> out, int precision, int scale) {
  const size_t size = std::min(out.size(), PackedBcdSize(precision));
  // Decimal places for which x holds no digit must read as 0.
  std::fill(out.begin(), out.begin() + static_cast<ptrdiff_t>(size), uint8_t{0});
  if (size == 0) return false;
  const int nibbles = static_cast<int>(size) * 2;
  // Nibble k counted from the end: k = 0 is the sign, k = 1 the 10^-s digit.
  auto put = [&](int k, int value) {
    const int index = nibbles - 1 - k;
    uint8_t& byte = out[static_cast<size_t>(index / 2)];
    if (index % 2 == 0) {
      byte = static_cast<uint8_t>((byte & kNibbleMask) | (value << kNibbleBits));
    } else {
      byte = static_cast<uint8_t>((byte & ~kNibbleMask) | value);
    }
  };
  put(0, x.IsNegative() && x.count != 0 ? kBcdSignNegative : kBcdSignPositive);
  int integer_digits = 0;
  for (int i = 0; i < x.count; ++i) {
    const int position = x.Exponent() - kDecimalExponentBias + i;
    for (int half = 0; half < 2; ++half) {
      const int power = position * 2 + half;  // the digit's power of ten
      const int value = half == 0 ? x.digits[i] % 10 : x.digits[i] / 10;
      if (power < -scale) continue;
      // Zero halves do not count, since 5 is held as the pair 05 and has one integer digit.
      if (power >= 0 && value != 0) integer_digits = std::max(integer_digits, power + 1);
      const int k = power + scale + 1;
      if (k < nibbles) put(k, value);
    }
  }
  // An even precision leaves a spare top nibble, so fitting the buffer proves nothing. In
  // numeric(4, 2), 123.4 finds a nibble for its 1 but has three integer digits against two
  // allowed.
  return integer_digits <= precision - scale;
}

bool DecimalFromPacked(std::span<const uint8_t> bcd, int precision, int scale, Decimal& out,
                       int max_precision) {
  const size_t size = PackedBcdSize(precision);
  // Set first so that the early false returns leave the overflow form in the output.
  out = DecimalOverflow();
  if (bcd.size() < size) return false;
  const int nibbles = static_cast<int>(size) * 2;
  auto get = [&](int k) {
    const int index = nibbles - 1 - k;
    const uint8_t byte = bcd[static_cast<size_t>(index / 2)];
    return index % 2 == 0 ? byte >> kNibbleBits : byte & kNibbleMask;
  };
  const int sign = get(0);
  if (sign != kBcdSignPositive && sign != kBcdSignNegative && sign != kBcdSignUnsigned) {
    return false;
  }
  // Base-100 digits at exponent 64 - ceil(s / 2): powers of ten from -2 x ceil(s / 2) up.
  const int low_power = -2 * ((scale + 1) / 2);
  std::array<uint8_t, kDecimalScratchDigits> digits{};
  int count = 0;
  for (int k = 1; k < nibbles; ++k) {
    const int value = get(k);
    if (value > 9) return false;
    const int power = k - 1 - scale;
    // Neighbouring powers share a slot as units and tens. With scale 1 the first digit has power
    // -1 and low_power is -2, so it is the tens of slot 0: the 5 of 12.5 is stored as 50.
    const int slot = (power - low_power) / 2;
    if (slot >= kDecimalScratchDigits) return false;
    digits[static_cast<size_t>(slot)] = static_cast<uint8_t>(
        digits[static_cast<size_t>(slot)] + value * ((power - low_power) % 2 == 0 ? 1 : 10));
    count = std::max(count, slot + 1);
  }
  // low_power is even, so halving it is exact. Leading zero nibbles may be included in the count,
  // and DecimalNormalize drops them.
  out = DecimalNormalize(digits.data(), count, kDecimalExponentBias + low_power / 2,
                         sign == kBcdSignNegative, DigitBudget(max_precision));
  return !out.IsOverflow();
}

}  // namespace zm
