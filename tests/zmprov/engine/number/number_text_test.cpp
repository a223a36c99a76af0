/*
 * Tests the text forms of doubles and integers and the narrowing conversions between number types.
 * Doubles are printed into a given width and read back, integers are taken to the limits of their
 * types, and narrowing must either truncate or refuse with an error that names the value. The
 * narrowing tests use the engine fixture because they look at the error code and its parameters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/number/decimal_text.h"
#include "zmprov/engine/number/double_text.h"
#include "zmprov/engine/number/integer_text.h"

namespace zm {
namespace {

std::string DoubleText(double v, size_t width) {
  char out[140];
  const size_t n = DoubleToText(v, out, width);
  // A length of 0 means that no form fits or the value has none, as with NaN and infinity.
  return n == 0 ? "<none>" : std::string(out, n);
}

TEST(DoubleText, ShortestFittingForm) {
  EXPECT_EQ(DoubleText(0.000125, 8), ".000125");
  EXPECT_EQ(DoubleText(0, 8), "0");
  EXPECT_EQ(DoubleText(1.5, 12), "1.5");
  EXPECT_EQ(DoubleText(-2.0, 12), "-2");
  EXPECT_EQ(DoubleText(123456789.0, 12), "123456789");
  EXPECT_EQ(DoubleText(1e20, 12), "1E20");
  EXPECT_EQ(DoubleText(-1.5e20, 8), "-1.5E20");
  EXPECT_EQ(DoubleText(1.0 / 3.0, 8), ".3333333");
  // The last digit that fits is rounded.
  EXPECT_EQ(DoubleText(2.0 / 3.0, 5), ".6667");
  // Rounding carries through all the nines, and the result becomes shorter.
  EXPECT_EQ(DoubleText(9.9999999, 4), "10");
  EXPECT_EQ(DoubleText(1.25e-10, 8), "1.25E-10");
  EXPECT_EQ(DoubleText(std::nan(""), 12), "<none>");
  EXPECT_EQ(DoubleText(HUGE_VAL, 12), "<none>");
  EXPECT_EQ(DoubleText(-5, 1), "<none>");
  // A double shows the digits it was written with, not its binary tail, and reads back whole.
  EXPECT_EQ(DoubleText(0.1, 32), ".1");
  EXPECT_EQ(DoubleText(1.1, 32), "1.1");
  EXPECT_EQ(DoubleText(2.675, 32), "2.675");
  EXPECT_EQ(DoubleText(DBL_MAX, 32), "1.7976931348623157E308");
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns reach very large and very small exponents, which a uniform range of
    // values would hardly do.
    const uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    if (!std::isfinite(v)) continue;
    const std::string text = DoubleText(v, 32);
    EXPECT_EQ(TextToDouble(text.data(), text.size()), v) << text;
  }
  EXPECT_EQ(TextToDouble(" +1.5e2", 7), 150.0);
  EXPECT_EQ(TextToDouble("1e-999", 6), 0.0);
  EXPECT_EQ(TextToDouble("-1e999", 6), -HUGE_VAL);
  // Hexadecimal and "nan", both of which strtod accepts, give 0 here.
  EXPECT_EQ(TextToDouble("0x10", 4), 0.0);
  EXPECT_EQ(TextToDouble("nan", 3), 0.0);
}

TEST(IntegerText, FormatsAndParsesTheEdges) {
  EXPECT_EQ(Int64Text(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(UInt64Text(0), "0");
  uint64_t u = 0;
  EXPECT_TRUE(TextToUInt64("18446744073709551615", u));
  EXPECT_FALSE(TextToUInt64("18446744073709551616", u));
  EXPECT_FALSE(TextToUInt64("-1", u));
  int64_t s = 0;
  EXPECT_TRUE(TextToInt64("-9223372036854775808", s));
  EXPECT_EQ(s, INT64_MIN);
  EXPECT_FALSE(TextToInt64("9223372036854775808", s));
  char out[8];
  EXPECT_EQ(IntToText(8, out, -255, 16), 3u);
  EXPECT_STREQ(out, "-ff");
  // The size includes the terminator, and the result is the length kept, not the full length of 6.
  EXPECT_EQ(IntToText(4, out, 123456, 10), 3u);
  EXPECT_STREQ(out, "123");
  EXPECT_EQ(ParseOptionInteger("-42"), -42);
  EXPECT_EQ(ParseOptionInteger("+7"), 7);
  EXPECT_EQ(ParseOptionInteger(""), 0);
  uint8_t be[4];
  IntegerToBinary(4, be, 0x01020304, 4);
  // The bytes are stored most significant first, so the first two alone read as 0x0102.
  EXPECT_EQ(BinaryToInteger(4, be, 2), 0x0102u);
}

class NarrowingTest : public test::EngineOperation {};

TEST_F(NarrowingTest, RangeFailuresNameTheValue) {
  uint32_t u = 0;
  EXPECT_TRUE(DoubleToUnsignedInt(65535.9, u));
  EXPECT_EQ(u, 65535u);
  // The fraction is dropped before the range check: -0.5 becomes 0 and passes, while -1 is
  // refused.
  EXPECT_TRUE(DoubleToUnsignedInt(-0.5, u));
  EXPECT_EQ(u, 0u);
  EXPECT_FALSE(DoubleToUnsignedInt(-1.0, u));
  EXPECT_EQ(Code(), -158);
  EXPECT_EQ(Param(1), "-1");
  ClearError();
  uint16_t h = 0;
  EXPECT_FALSE(BigintToUnsignedSmallint(70000, h));
  EXPECT_EQ(Param(1), "70000");
  ClearError();
  EXPECT_TRUE(UnsignedIntToUnsignedSmallint(65535, h));
  Decimal d;
  ASSERT_TRUE(ParseDecimalText("2147483647.9", 12, d, 16, nullptr));
  int32_t i = 0;
  // DecimalIsInt32 by itself refuses 2147483647.5, but the checked conversion accepts a fraction
  // beyond the maximum and cuts it off.
  EXPECT_TRUE(DecimalToInt32Checked(d, DecimalIsInt32, i));
  EXPECT_EQ(i, 2147483647);
  ASSERT_TRUE(ParseDecimalText("2147483648", 10, d, 16, nullptr));
  EXPECT_FALSE(DecimalToInt32Checked(d, DecimalIsInt32, i));
  EXPECT_EQ(Param(1), "2147483648");
}

}  // namespace
}  // namespace zm
