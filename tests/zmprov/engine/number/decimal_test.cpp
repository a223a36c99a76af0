/*
 * Tests the decimal type from its stored bytes up to arithmetic, rounding, text, integer and
 * packed conversions, logarithm and power of ten. Most cases go in through Parse and come out
 * through Text, so a failure may also lie in either of these. The random arithmetic test avoids
 * that dependence on printing: it computes each result a second time in 128-bit integers and
 * compares through Scaled, which reads the digits directly. Overflow is a value of the type and
 * prints as "?", so it can be checked like other results.
 */
#include "zmprov/engine/number/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/engine/number/decimal_text.h"

namespace zm {
namespace {

using Int128 = __int128;

std::vector<uint8_t> Bytes(const Decimal& d) {
  std::vector<uint8_t> out(d.StoredSize());
  DecimalStore(d, out.data());
  return out;
}

std::string Text(const Decimal& d, int scale = 0) {
  char buffer[200];
  const size_t n = DecimalToText(d, buffer, 150, scale);
  return std::string(buffer, n);
}

Decimal Parse(const std::string& text, int m = 32) {
  Decimal d;
  EXPECT_TRUE(ParseDecimalText(text.data(), text.size(), d, m, nullptr)) << text;
  return d;
}

// The exact value of a decimal as a count of 10^-12, for an independent check.
Int128 Scaled(const Decimal& d) {
  Int128 v = 0;
  for (int i = 0; i < d.count; ++i) {
    // Digits are base 100 with the least significant first, and the exponent belongs to the first
    // one. Adding 6 moves the unit to 100^-6, which is 10^-12. For 1.5 the digits are 50 and 1
    // with exponent -1: 50 * 100^5 + 1 * 100^6 = 1.5 * 10^12.
    const int position = d.Exponent() - kDecimalExponentBias + i + 6;  // in units of 10^-12
    // Digits below 10^-12 are dropped, not rounded; the check of the quotient relies on this.
    if (position < 0) continue;
    Int128 digit = d.digits[i];
    for (int k = 0; k < position; ++k) digit *= 100;
    v += digit;
  }
  return d.IsNegative() ? -v : v;
}

// Pads to seven digits so that one always stands before the point: 42 becomes "0000042" and then
// "0.000042", and 0, for which the digit loop yields nothing, becomes "0.000000".
Decimal FromScaled(Int128 v) {
  // v counts 10^-6; build "i.ffffff" text.
  const bool negative = v < 0;
  if (negative) v = -v;
  std::string digits;
  for (Int128 x = v; x > 0; x /= 10)
    digits.insert(digits.begin(), static_cast<char>('0' + int(x % 10)));
  while (digits.size() < 7) digits.insert(digits.begin(), '0');
  digits.insert(digits.end() - 6, '.');
  return Parse((negative ? "-" : "") + digits);
}

TEST(DecimalRecord, StoredBytesOfKnownValues) {
  EXPECT_EQ(Bytes(DecimalFromInt32(2147483647, 30)),
            (std::vector<uint8_t>{0x05, 0xC0, 0x2F, 0x24, 0x30, 0x2F, 0x15}));
  // Two digits follow, 50 and 1; the exponent byte 0xBF stands for 100^-1, as 0xC0 does for 100^0
  // in the integer above.
  EXPECT_EQ(Bytes(Parse("1.5")), (std::vector<uint8_t>{0x02, 0xBF, 0x32, 0x01}));
  EXPECT_EQ(Bytes(Parse("0.05")), (std::vector<uint8_t>{0x01, 0xBF, 0x05}));
  EXPECT_EQ(Bytes(Parse("0")), (std::vector<uint8_t>{0x00, 0x81}));
  // Zero has a single stored form, so neither sign nor scale survives.
  EXPECT_EQ(Bytes(Parse("-0.000")), (std::vector<uint8_t>{0x00, 0x81}));
  EXPECT_EQ(Bytes(DecimalOverflow()), (std::vector<uint8_t>{0x00, 0x80}));
}

TEST(DecimalArithmetic, NegligibleOperandAndSpecialForms) {
  const Decimal big = Parse("1e40");
  // 1e40 + 1 would need 21 base-100 digits, more than the 10 asked for, so the 1 vanishes.
  const Decimal sum = DecimalAdd(big, DecimalFromInt32(1, 30), 10);
  EXPECT_EQ(DecimalCompare(sum, big), 0);
  EXPECT_TRUE(DecimalDivide(big, DecimalZero(), 10).IsOverflow());
  EXPECT_TRUE(DecimalMultiply(DecimalOverflow(), big, 10).IsOverflow());
  EXPECT_TRUE(DecimalSubtract(big, big, 10).IsZero());
  EXPECT_TRUE(DecimalMultiply(Parse("1e100"), Parse("1e100"), 10).IsOverflow());
  // A limit of 4 gives four base-100 digits, hence eight decimals; the next case shows that the
  // tail is cut, since rounding would end in 7.
  EXPECT_EQ(Text(DecimalDivide(Parse("1"), Parse("3"), 4)), ".33333333");
  EXPECT_EQ(Text(DecimalDivide(Parse("-2"), Parse("3"), 4)), "-.66666666");
}

TEST(DecimalArithmetic, RandomValuesMatchWideIntegers) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937_64 rng(20260101);
  std::uniform_int_distribution<int64_t> dist(-999999999999, 999999999999);
  for (int round = 0; round < 3000; ++round) {
    const Int128 a = dist(rng);
    // Every seventh round takes a divisor below 0.001 in size, which gives large quotients and can
    // also give zero, hence the test of b before dividing.
    const Int128 b = round % 7 == 0 ? Int128(dist(rng) % 1000) : Int128(dist(rng));
    const Decimal da = FromScaled(a);
    const Decimal db = FromScaled(b);
    constexpr int m = 32;
    // Values count 10^-6; Scaled() counts 10^-12.
    EXPECT_EQ(Scaled(DecimalAdd(da, db, m)), (a + b) * 1000000);
    EXPECT_EQ(Scaled(DecimalSubtract(da, db, m)), (a - b) * 1000000);
    // Two counts of 10^-6 multiply to a count of 10^-12, so no factor is needed. The product stays
    // below 10^24 and fits 128 bits.
    EXPECT_EQ(Scaled(DecimalMultiply(da, db, m)), a * b);
    EXPECT_EQ(DecimalCompare(da, db), (a > b) - (a < b));
    if (b != 0) {
      // Truncated quotient to 10^-12.
      const Int128 expected = a * 1000000000000 / b;
      // Integer division truncates toward zero, and Scaled drops the tail before it applies the
      // sign, so negative quotients agree as well.
      EXPECT_EQ(Scaled(DecimalDivide(da, db, m)), expected) << int64_t(a) << " / " << int64_t(b);
    }
  }
}

TEST(DecimalRounding, HalfAwayFromZeroAndOverflow) {
  struct Case {
    const char* in;
    int p, s;
    const char* out;
  };
  // The range is checked after rounding: 9.95 becomes 10.0, which still has three digits, while
  // 999.5 becomes 1000 and overflows. 1234.5 fails because 5 digits with 2 decimals leave room for
  // only three before the point.
  for (const Case& c : std::vector<Case>{{"123.456", 5, 2, "123.46"},
                                         {"12.345", 5, 2, "12.35"},
                                         {"-12.345", 5, 2, "-12.35"},
                                         {"-12.344", 5, 2, "-12.34"},
                                         {"9.95", 3, 1, "10.0"},
                                         {"0.125", 3, 2, ".13"},
                                         {"999.5", 3, 0, "?"},
                                         {"1234.5", 5, 2, "?"},
                                         {"99.99", 4, 2, "99.99"}}) {
    Decimal d = Parse(c.in);
    DecimalRound(d, c.p, c.s, 16);
    EXPECT_EQ(Text(d, c.s), c.out) << c.in;
  }
}

TEST(DecimalText, PrintsWithoutLeadingZeroAndScientificWhenNarrow) {
  EXPECT_EQ(Text(Parse(".5")), ".5");
  EXPECT_EQ(Text(Parse("-1200")), "-1200");
  EXPECT_EQ(Text(DecimalOverflow()), "?");
  EXPECT_EQ(Text(Parse("0"), 2), "0.00");
  EXPECT_EQ(Text(Parse("1.5"), 3), "1.500");
  char buffer[40];
  EXPECT_EQ(DecimalToText(Parse("123456789012"), buffer, 10, 0), 7u);
  EXPECT_STREQ(buffer, "1.23E11");
  // A result of 0 means that no text was produced for this width.
  EXPECT_EQ(DecimalToText(Parse("123456"), buffer, 5, 0), 0u);
}

TEST(DecimalText, ScanStopsAtTheNumberAndSaturatesTheExponent) {
  Decimal d;
  size_t used = 0;
  const std::string text = "  -12.5e2xyz";
  ASSERT_TRUE(ParseDecimalText(text.data(), text.size(), d, 16, &used));
  // Two blanks and the seven characters of "-12.5e2" are consumed; "xyz" is left to the caller.
  EXPECT_EQ(used, 9u);
  EXPECT_EQ(Text(d), "-1250");
  const std::string e_alone = "7e";
  ASSERT_TRUE(ParseDecimalText(e_alone.data(), e_alone.size(), d, 16, &used));
  // An "e" without digits is not part of the number.
  EXPECT_EQ(used, 1u);
  const std::string huge = "1e99999999999999";
  // Too large an exponent is refused, whereas one too small succeeds with zero.
  EXPECT_FALSE(ParseDecimalText(huge.data(), huge.size(), d, 16, &used));
  const std::string tiny = "1e-99999999999999";
  ASSERT_TRUE(ParseDecimalText(tiny.data(), tiny.size(), d, 16, &used));
  EXPECT_TRUE(d.IsZero());
  EXPECT_FALSE(ParseDecimalText(".", 1, d, 16, &used));
}

TEST(DecimalIntegers, ConversionsAndRangeChecks) {
  EXPECT_EQ(DecimalToInt32(Parse("-7.9")), -7);
  EXPECT_EQ(DecimalToInt64(Parse("-9223372036854775808")), INT64_MIN);
  // The fraction does not count against this limit, but DecimalIsInt32 below refuses one beyond
  // its maximum.
  EXPECT_TRUE(DecimalFitsInt64(Parse("9223372036854775807.5")));
  EXPECT_FALSE(DecimalFitsInt64(Parse("9223372036854775808")));
  EXPECT_TRUE(DecimalFitsUInt64(Parse("18446744073709551615")));
  EXPECT_FALSE(DecimalFitsUInt64(Parse("-1")));
  EXPECT_TRUE(DecimalIsInt32(Parse("-2147483648")));
  EXPECT_FALSE(DecimalIsInt32(Parse("2147483647.5")));
  EXPECT_EQ(DecimalToUInt64(DecimalFromUInt64(UINT64_MAX, 30)), UINT64_MAX);
}

TEST(DecimalPacked, BcdBothWaysAndBadNibbles) {
  std::vector<uint8_t> bcd(4);
  // numeric(6, 2): 4 bytes, a pad nibble, six digits, the sign.
  ASSERT_TRUE(DecimalToPacked(Parse("-1234.56"), bcd, 6, 2));
  EXPECT_EQ(bcd, (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x6D}));
  Decimal back;
  ASSERT_TRUE(DecimalFromPacked(bcd, 6, 2, back, 30));
  EXPECT_EQ(Text(back), "-1234.56");
  std::vector<uint8_t> odd(3);
  ASSERT_TRUE(DecimalToPacked(Parse("12.345"), odd, 5, 3));
  // Five digits and the sign fill three bytes, so there is no pad nibble. C marks plus and D
  // minus; F is also read as plus.
  EXPECT_EQ(odd, (std::vector<uint8_t>{0x12, 0x34, 0x5C}));
  // Three decimals out of five digits leave two places before the point.
  EXPECT_FALSE(DecimalToPacked(Parse("123.4"), odd, 5, 3));
  EXPECT_FALSE(DecimalFromPacked(std::vector<uint8_t>{0x12, 0x34, 0x5A}, 5, 3, back, 30));
  EXPECT_FALSE(DecimalFromPacked(std::vector<uint8_t>{0x1A, 0x34, 0x5C}, 5, 3, back, 30));
  ASSERT_TRUE(DecimalFromPacked(std::vector<uint8_t>{0x12, 0x34, 0x5F}, 5, 3, back, 30));
  EXPECT_EQ(Text(back), "12.345");
}

class NumericTextTest : public test::EngineOperation {};

TEST_F(NumericTextTest, NumericFromTextRoundsOrRefuses) {
  Decimal d;
  ASSERT_TRUE(ParseNumericText(5, 2, d, "-12.345", 7));
  EXPECT_EQ(Text(d), "-12.35");
  EXPECT_FALSE(ParseNumericText(5, 2, d, "1234.5", 6));
  EXPECT_EQ(Code(), -157);
  EXPECT_EQ(Param(1), "1234.5");
  EXPECT_EQ(Param(2), "numeric");
  ClearError();
  // Trailing characters are an error here, unlike in ParseDecimalText, which stops in front of
  // them.
  EXPECT_FALSE(ParseNumericText(5, 2, d, "12x", 3));
  ClearError();
  // Blank text counts as zero, not as an error.
  ASSERT_TRUE(ParseNumericText(5, 2, d, "  ", 2));
  EXPECT_TRUE(d.IsZero());
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

TEST(DecimalMath, LogarithmAndPowerOfTen) {
  auto text = [](const Decimal& d) {
    char buffer[100];
    return std::string(buffer, DecimalToText(d, buffer, 60, 0));
  };
  // The parse result is not checked, so callers must pass valid numbers.
  auto parse = [](const char* s) {
    Decimal d;
    ParseDecimalText(s, std::strlen(s), d, 32, nullptr);
    return d;
  };
  EXPECT_EQ(text(DecimalLog10(parse("1000"), 16)), "3");
  EXPECT_EQ(text(DecimalLog10(parse("0.01"), 16)), "-2");
  // The logarithm of zero or of a negative number is reported as overflow.
  EXPECT_TRUE(DecimalLog10(parse("0"), 16).IsOverflow());
  EXPECT_TRUE(DecimalLog10(parse("-5"), 16).IsOverflow());
  EXPECT_EQ(text(DecimalExp10(parse("-2"), 16)), ".01");
  EXPECT_EQ(text(DecimalExp10(parse("-3"), 16)), ".001");
  EXPECT_EQ(text(DecimalExp10(parse("3"), 16)), "1000");
  EXPECT_TRUE(DecimalExp10(parse("400"), 16).IsOverflow());
  EXPECT_TRUE(DecimalExp10(parse("-400"), 16).IsZero());
  for (const char* v : {"2", "7.5", "0.3", "123456.789", "0.000042"}) {
    const double expected = std::log10(std::stod(v));
    EXPECT_NEAR(std::stod(text(DecimalLog10(parse(v), 16))), expected, 1e-12) << v;
  }
  for (const char* v : {"0.5", "1.37", "-2.5", "0.004", "12.3456"}) {
    const double expected = std::pow(10.0, std::stod(v));
    // The results run from about 0.003 to above 10^12, so the error is measured relative to the
    // expected value.
    EXPECT_NEAR(std::stod(text(DecimalExp10(parse(v), 16))) / expected, 1.0, 1e-12) << v;
  }
}

}  // namespace
}  // namespace zm
