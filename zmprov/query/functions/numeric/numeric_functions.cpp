/*
 * Bodies of the numeric SQL functions. A body reads its arguments from the frame, writes its
 * answer into f.result and reports kValue, or reports kNoValue where there is no answer. Computed
 * doubles such as sines and powers leave through SetDouble, and decimal rounding and remainder
 * leave through StoreNumeric, which fits them to the result type. Division by zero also records an
 * error, while a domain error such as the logarithm of zero records none. InstallNumericBodies
 * ties the bodies to their opcodes.
 */
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/number/decimal.h"
#include "zmprov/engine/number/double_text.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/query/functions/body_support.h"

namespace zm {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfTurnDegrees = 180.0;

// NaN is turned into no value here, as for the sine of infinity. An infinite v is stored, so Exp
// tests for one itself.
BodyResult SetDouble(BuiltinFrame& f, double v) {
  if (std::isnan(v)) return BodyResult::kNoValue;
  f.result.Store<double>(v);
  return BodyResult::kValue;
}
double D(BuiltinFrame& f, size_t i) { return f.Arg(i).GetDouble(); }

BodyResult AbsSmall(BuiltinFrame& f) {
  uint16_t v = static_cast<uint16_t>(f.Arg(0).GetSmallInt());
  // Unsigned negation keeps the lowest value defined: -5 is held as 65531 and 0 - 65531 wraps to
  // 5, while -32768 wraps to its own bit pattern.
  f.result.Store<uint16_t>(static_cast<int16_t>(v) < 0 ? static_cast<uint16_t>(0u - v) : v);
  return BodyResult::kValue;
}
BodyResult AbsInt(BuiltinFrame& f) {
  uint32_t v = static_cast<uint32_t>(f.Arg(0).GetInt());
  f.result.Store<uint32_t>(static_cast<int32_t>(v) < 0 ? 0u - v : v);
  return BodyResult::kValue;
}
BodyResult AbsFloat(BuiltinFrame& f) {
  f.result.Store<float>(std::fabs(f.Arg(0).GetFloat()));
  return BodyResult::kValue;
}
BodyResult AbsDouble(BuiltinFrame& f) {
  f.result.Store<double>(std::fabs(D(f, 0)));
  return BodyResult::kValue;
}
BodyResult AbsNumeric(BuiltinFrame& f) {
  Decimal x = f.Arg(0).GetDecimal();
  f.result.SetDecimal(x.IsNegative() ? DecimalNegate(x) : x);
  return BodyResult::kValue;
}

BodyResult Acos(BuiltinFrame& f) {
  double x = D(f, 0);
  // Written as a negated range test so that NaN, which fails each comparison, is refused too.
  if (!(x >= -1.0 && x <= 1.0)) return BodyResult::kNoValue;
  return SetDouble(f, std::acos(x));
}
BodyResult Asin(BuiltinFrame& f) {
  double x = D(f, 0);
  if (!(x >= -1.0 && x <= 1.0)) return BodyResult::kNoValue;
  return SetDouble(f, std::asin(x));
}
BodyResult Atan(BuiltinFrame& f) { return SetDouble(f, std::atan(D(f, 0))); }
BodyResult Atan2(BuiltinFrame& f) {
  double y = D(f, 0);
  double x = D(f, 1);
  if (y == 0.0 && x == 0.0) return BodyResult::kNoValue;
  return SetDouble(f, std::atan2(y, x));
}
BodyResult Ceiling(BuiltinFrame& f) { return SetDouble(f, std::ceil(D(f, 0))); }
BodyResult Floor(BuiltinFrame& f) { return SetDouble(f, std::floor(D(f, 0))); }
BodyResult Cos(BuiltinFrame& f) { return SetDouble(f, std::cos(D(f, 0))); }
BodyResult Sin(BuiltinFrame& f) { return SetDouble(f, std::sin(D(f, 0))); }
BodyResult Tan(BuiltinFrame& f) { return SetDouble(f, std::tan(D(f, 0))); }
BodyResult Cot(BuiltinFrame& f) {
  double x = D(f, 0);
  double s = std::sin(x);
  // This is met at zero but not at multiples of pi: sin(kPi) is about 1.2e-16, so the cotangent
  // there is huge, not missing.
  if (s == 0.0) return BodyResult::kNoValue;
  return SetDouble(f, std::cos(x) / s);
}
BodyResult Degrees(BuiltinFrame& f) { return SetDouble(f, D(f, 0) * kHalfTurnDegrees / kPi); }
BodyResult Radians(BuiltinFrame& f) { return SetDouble(f, D(f, 0) / kHalfTurnDegrees * kPi); }
BodyResult Pi(BuiltinFrame& f) { return SetDouble(f, kPi); }
BodyResult Exp(BuiltinFrame& f) {
  double r = std::exp(D(f, 0));
  if (std::isinf(r)) return BodyResult::kNoValue;  // a range error
  return SetDouble(f, r);
}
BodyResult Log(BuiltinFrame& f) {
  double x = D(f, 0);
  if (!(x > 0.0)) return BodyResult::kNoValue;
  return SetDouble(f, std::log(x));
}
BodyResult Log10(BuiltinFrame& f) {
  double x = D(f, 0);
  if (!(x > 0.0)) return BodyResult::kNoValue;
  return SetDouble(f, std::log10(x));
}
BodyResult Sqrt(BuiltinFrame& f) {
  double x = D(f, 0);
  if (x < 0.0) return BodyResult::kNoValue;
  return SetDouble(f, std::sqrt(x));
}
BodyResult Power(BuiltinFrame& f) {
  double x = D(f, 0);
  double y = D(f, 1);
  // A zero base is settled first: a negative exponent would divide by zero, 0 to the power 0 is
  // taken as 1, and a positive exponent falls through to std::pow.
  if (x == 0.0) {
    if (y < 0.0) return BodyResult::kNoValue;
    if (y == 0.0) return SetDouble(f, 1.0);
  }
  // -2 to the power 3 is -8, but -8 to the power 0.5 has no real value.
  if (x < 0.0 && std::floor(y) != y) return BodyResult::kNoValue;
  return SetDouble(f, std::pow(x, y));
}

BodyResult SignDouble(BuiltinFrame& f) {
  double x = D(f, 0);
  return SetSmall(f, x > 0.0 ? 1 : (x == 0.0 ? 0 : -1));
}
BodyResult SignInt(BuiltinFrame& f) {
  int32_t x = f.Arg(0).GetInt();
  return SetSmall(f, x > 0 ? 1 : (x == 0 ? 0 : -1));
}
BodyResult SignNumeric(BuiltinFrame& f) {
  Decimal x = f.Arg(0).GetDecimal();
  if (x.IsNegative()) return SetSmall(f, -1);
  return SetSmall(f, x.count != 0 ? 1 : 0);
}

// Round or truncate a double at n decimal places; p = 10^|n| grows in a bounded loop.
constexpr int kMaxPowerSteps = 400;
double RoundDouble(double x, int32_t n, bool round) {
  int64_t steps = n < 0 ? -static_cast<int64_t>(n) : n;
  double p = 1.0;
  // The finite test ends the loop near 309 steps, where the power leaves the double range, so a
  // huge n costs little.
  for (int64_t i = 0; i < steps && i < kMaxPowerSteps && std::isfinite(p); ++i) p *= 10.0;
  if (steps > kMaxPowerSteps) p = std::numeric_limits<double>::infinity();
  double v = n >= 0 ? x * p : x / p;
  // Scaling left the double range: with n = 400, or for 1e300 with n = 20, x comes back unchanged;
  // 5.0 with n = -400 gives 0.
  if (!std::isfinite(p) || !std::isfinite(v)) return n > 0 ? x : (n < 0 ? 0.0 : x);
  double r;
  if (round) {
    // Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  } else {
    r = v >= 0 ? std::floor(v) : std::ceil(v);
  }
  // For x = 1.278 and n = 2, v is 127.8 and r is 128, giving 1.28; truncating gives 1.27.
  return n >= 0 ? r / p : r * p;
}
BodyResult RoundDoubleBody(BuiltinFrame& f) {
  return SetDouble(f, RoundDouble(D(f, 0), f.Arg(1).GetInt(), true));
}
BodyResult TruncateDoubleBody(BuiltinFrame& f) {
  return SetDouble(f, RoundDouble(D(f, 0), f.Arg(1).GetInt(), false));
}

// 10^k as a decimal (k below 128).
Decimal PowerOfTen(int k) {
  Decimal d;
  d.count = 1;
  // Digits are base 100, so an odd power needs the digit 10: k = 3 is 10 at exponent 1, or 10 *
  // 100, and k = 4 is 1 at exponent 2.
  d.digits[0] = static_cast<uint8_t>(k % 2 == 1 ? 10 : 1);
  d.sign_exponent = static_cast<uint8_t>(kDecimalPositiveBit | (k / 2 + kDecimalExponentBias));
  return d;
}

// A type other than numeric is converted through a temporary with the result's precision and
// scale. The caller must test ErrorPending before using the value, since a failed conversion is
// not returned.
Decimal NumericArgument(BuiltinFrame& f) {
  const ValueRef& v = f.Arg(0);
  if (v.Type() == SqlType::kNumeric) return v.GetDecimal();
  DataValue converted(SqlType::kNumeric, f.result.Size());
  converted.Assign(v);
  return converted.GetDecimal();
}

// The result's size word carries both precision and scale; a value that cannot be cast to them
// gives no value.
BodyResult StoreNumeric(BuiltinFrame& f, const Decimal& x) {
  uint16_t word = f.result.Size();
  if (!DecimalCastPrecisionScale(PrecisionOf(word), ScaleOf(word), f.result, x)) {
    return BodyResult::kNoValue;
  }
  return BodyResult::kValue;
}

// A negative n counts places left of the decimal point. The database's precision setting, m,
// governs the intermediate steps.
BodyResult RoundNumeric(BuiltinFrame& f, bool round) {
  Decimal x = NumericArgument(f);
  int32_t n = f.Arg(1).GetInt();
  if (ErrorPending()) return BodyResult::kNoValue;
  const int precision = PrecisionOf(f.result.Size());
  const int scale = ScaleOf(f.result.Size());
  const int m = CurrentDatabaseSettings().precision;
  if (n >= 0) {
    if (round) {
      if (n < scale) DecimalRoundPrecisionScale(x, precision, n, m);
    } else {
      // Extra decimal places must not eat into the integer digits: precision 10, scale 2 and n = 5
      // give 13.
      int p = n > scale ? precision + (n - scale) : precision;
      DecimalTruncatePrecisionScale(x, std::min(p, kDecimalMaxPrecision), n, m);
    }
    return StoreNumeric(f, x);
  }
  int64_t k = -static_cast<int64_t>(n);
  // A value below 10^precision is less than a tenth of 10^k here, so even rounding gives zero.
  if (k > precision) return StoreNumeric(f, DecimalZero());
  Decimal p = PowerOfTen(static_cast<int>(k));
  // Shifts the point, drops the fraction and shifts back: 1260 with n = -2 goes 12.6, 13, 1300, or
  // 12.6, 12, 1200 when truncating.
  Decimal q = DecimalDivideP(x, p, m);
  if (round) {
    DecimalRoundPrecisionScale(q, m, 0, m);
  } else {
    DecimalTruncatePrecisionScale(q, m, 0, m);
  }
  return StoreNumeric(f, DecimalMultiplyP(q, p, m));
}
BodyResult RoundNumericBody(BuiltinFrame& f) { return RoundNumeric(f, true); }
BodyResult TruncateNumericBody(BuiltinFrame& f) { return RoundNumeric(f, false); }

BodyResult ModSmall(BuiltinFrame& f) {
  int32_t a = f.Arg(0).GetSmallInt();
  int32_t b = f.Arg(1).GetSmallInt();
  if (b == 0) {
    SetErrorDivisionByZero();
    return BodyResult::kNoValue;
  }
  return SetSmall(f, a % b);
}
BodyResult ModInt(BuiltinFrame& f) {
  // Widened because the lowest int32 divided by -1 overflows in 32 bits; in 64 bits the remainder
  // is 0.
  int64_t a = f.Arg(0).GetInt();
  int64_t b = f.Arg(1).GetInt();
  if (b == 0) {
    SetErrorDivisionByZero();
    return BodyResult::kNoValue;
  }
  f.result.Store<int32_t>(static_cast<int32_t>(a % b));
  return BodyResult::kValue;
}
// Computes a - trunc(a / b) * b, so the sign follows a: for -7.5 and 2 the quotient -3.75 is cut
// to -3 and -1.5 is left.
BodyResult ModNumeric(BuiltinFrame& f) {
  Decimal a = f.Arg(0).GetDecimal();
  Decimal b = f.Arg(1).GetDecimal();
  if (b.IsZero() || (b.count == 0 && !b.IsOverflow())) {
    SetErrorDivisionByZero();
    return BodyResult::kNoValue;
  }
  const int m = CurrentDatabaseSettings().precision;
  Decimal q = DecimalDivideP(a, b, m);
  DecimalTruncatePrecisionScale(q, m, 0, m);
  Decimal r = DecimalSubtractP(a, DecimalMultiplyP(q, b, m), m);
  if (r.IsOverflow()) {
    SetErrorNumericOutOfRange(r);
    return BodyResult::kNoValue;
  }
  return StoreNumeric(f, r);
}

// str(x, length, decimals): right-aligned fixed-point text, rounded half up.
constexpr int32_t kMaxStrLength = 128;
BodyResult Str(BuiltinFrame& f) {
  double x = D(f, 0);
  int32_t length = f.Arg(1).GetInt();
  int32_t decimals = f.Arg(2).GetInt();
  // The arrays below are sized from kMaxStrLength, so length must be bounded before they are
  // filled.
  if (length < 1 || length > kMaxStrLength || length > f.width || !std::isfinite(x)) {
    return BodyResult::kNoValue;
  }
  std::array<char, kDoubleDigitCount + 2> digits{};
  int count = 0;
  int exponent = 0;
  bool negative = std::signbit(x) && x != 0.0;
  if (x != 0.0) {
    DoubleDigits(x, digits.data(), &count, &exponent);
  }
  auto digit_at = [&](int position) {  // the digit of 10^position
    int i = exponent - position;
    return (x != 0.0 && i >= 0 && i < count) ? digits[static_cast<size_t>(i)] - '0' : 0;
  };
  // 123.4 has exponent 2 and three integer digits; a value below 1 still shows a leading 0.
  int int_digits = x != 0.0 && exponent >= 0 ? exponent + 1 : 1;
  int sign = negative ? 1 : 0;
  if (int_digits + sign > length) {
    // Too wide for the field (and for the digit buffers below): all stars.
    ResultText stars(f.result, f.width);
    for (int32_t i = 0; i < length; ++i) stars.AppendByte('*');
    return BodyResult::kValue;
  }
  // One place is kept for the point. For 3.14159 with length 5 and decimals 4, room is 3, so the
  // text is 3.142.
  int room = length - int_digits - sign - 1;
  if (decimals < 0 || decimals > room) decimals = std::max(room, 0);
  // Fixed digits from 10^top down to 10^-decimals, one spare in front for a carry.
  std::array<int, kMaxStrLength + kDoubleDigitCount + 4> fixed{};
  int top = int_digits - 1;
  int n = top + decimals + 1;
  for (int i = 0; i < n; ++i) fixed[static_cast<size_t>(i) + 1] = digit_at(top - i);
  // The first dropped digit alone decides. 9.96 with one decimal holds 0, 9, 9 and carries to 1,
  // 0, 0, so the spare slot becomes a digit.
  if (digit_at(-decimals - 1) >= 5) {
    for (int i = n; i >= 0; --i) {
      if (++fixed[static_cast<size_t>(i)] < 10) break;
      fixed[static_cast<size_t>(i)] = 0;
    }
  }
  int first = fixed[0] != 0 ? 0 : 1;
  int whole = top + 2 - first;  // integer digits after the carry
  bool all_zero = true;
  for (int i = first; i <= n; ++i) all_zero = all_zero && fixed[static_cast<size_t>(i)] == 0;
  // A value that rounds to zero loses its minus: -0.04 with one decimal is 0.0.
  if (all_zero) negative = false;
  sign = negative ? 1 : 0;
  std::array<char, kMaxStrLength + kDoubleDigitCount + 8> text{};
  size_t used = 0;
  if (negative) text[used++] = '-';
  for (int i = 0; i < whole; ++i)
    text[used++] =
        static_cast<char>('0' + fixed[static_cast<size_t>(first) + static_cast<size_t>(i)]);
  if (decimals > 0) {
    text[used++] = '.';
    for (int i = 0; i < decimals; ++i) {
      text[used++] = static_cast<char>(
          '0' +
          fixed[static_cast<size_t>(first) + static_cast<size_t>(whole) + static_cast<size_t>(i)]);
    }
  }
  ResultText out(f.result, f.width);
  // The carry can outgrow the field: 99.6 with length 2 becomes 100 and yields two stars.
  if (whole + sign > length) {
    for (int32_t i = 0; i < length; ++i) out.AppendByte('*');
    return BodyResult::kValue;
  }
  // Decimals pushed out by a carry are cut, and so is a point left last: 9.96 with length 3 and
  // one decimal goes from 10.0 to 10, padded with one space.
  size_t shown = std::min<size_t>(used, static_cast<size_t>(length));
  if (shown > 0 && text[shown - 1] == '.') --shown;
  for (size_t i = shown; i < static_cast<size_t>(length); ++i) out.AppendByte(' ');
  out.Append(reinterpret_cast<const uint8_t*>(text.data()), shown);
  return BodyResult::kValue;
}

}  // namespace

// An opcode must be paired with the body for its argument type, because the bodies choose their
// getters without testing the type; decimal rounding is the exception and converts through
// NumericArgument.
void InstallNumericBodies(BodyTable& t) {
  t[kOpAbsSmallint] = AbsSmall;
  t[kOpAbsInteger] = AbsInt;
  t[kOpAbsFloat] = AbsFloat;
  t[kOpAbsDouble] = AbsDouble;
  t[kOpAbsNumeric] = AbsNumeric;
  t[kOpAcos] = Acos;
  t[kOpAsin] = Asin;
  t[kOpAtan] = Atan;
  t[kOpAtan2] = Atan2;
  t[kOpCeiling] = Ceiling;
  t[kOpCos] = Cos;
  t[kOpCot] = Cot;
  t[kOpDegrees] = Degrees;
  t[kOpExp] = Exp;
  t[kOpFloor] = Floor;
  t[kOpLog] = Log;
  t[kOpLog10] = Log10;
  t[kOpModSmallint] = ModSmall;
  t[kOpModInteger] = ModInt;
  t[kOpModNumeric] = ModNumeric;
  t[kOpPi] = Pi;
  t[kOpPower] = Power;
  t[kOpRadians] = Radians;
  t[kOpRoundDouble] = RoundDoubleBody;
  t[kOpRoundNumeric] = RoundNumericBody;
  t[kOpSignDouble] = SignDouble;
  t[kOpSignInteger] = SignInt;
  t[kOpSignNumeric] = SignNumeric;
  t[kOpSin] = Sin;
  t[kOpSqrt] = Sqrt;
  t[kOpStr] = Str;
  t[kOpTan] = Tan;
  t[kOpTruncateDouble] = TruncateDoubleBody;
  t[kOpTruncateNumeric] = TruncateNumericBody;
}

}  // namespace zm
