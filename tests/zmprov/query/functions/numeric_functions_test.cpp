/*
 * Checks the numeric opcodes by calling them through the fixture's Run and looking at the typed
 * value, the null flag and the error code. Arguments outside a function's domain must give NULL
 * with no error, while a zero divisor must fail with its own code. Rounding and truncation are
 * checked over doubles, against a formula computed here, and over decimals, against exact printed
 * text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "tests/zmprov/query/functions/call_fixture.h"

namespace zm::test {
namespace {

class NumericFunctions : public CallTest {
 protected:
  // Hands back the whole Result so that a test can look at null; V is for calls that must produce
  // a number.
  Result D(uint8_t op, std::vector<Arg> args) {
    return Run(op, SqlType::kDouble, 0, std::move(args));
  }
  double V(uint8_t op, std::vector<Arg> args) {
    Result r = D(op, std::move(args));
    // A non-fatal check, since a function that returns a value cannot use ASSERT; a NULL is
    // recorded and D() is still read.
    EXPECT_FALSE(r.null);
    return r.D();
  }
  Arg Num(const char* text, int precision, int scale) {
    Arg a{std::make_shared<DataValue>(SqlType::kNumeric, PrecisionScaleWord(precision, scale))};
    // The type word is set before the text is parsed. Text that leaves an error pending is
    // reported here with the literal, not later as a wrong result.
    a.value->SetText(text);
    EXPECT_FALSE(ErrorPending()) << text;
    return a;
  }
  std::string NumText(const Result& r) {
    std::array<char, 80> text{};
    // The string is built from the returned length, so the buffer needs no terminator.
    size_t n = r.value->GetText(text.data(), text.size(), true);
    return std::string(text.data(), n);
  }
};

TEST_F(NumericFunctions, DomainErrorsGiveNullWithoutError) {
  EXPECT_TRUE(D(5, {Dbl(2)}).null);     // acos
  EXPECT_TRUE(D(8, {Dbl(-1.5)}).null);  // asin
  EXPECT_TRUE(D(65, {Dbl(0)}).null);    // log
  EXPECT_TRUE(D(66, {Dbl(-1)}).null);   // log10
  EXPECT_TRUE(D(108, {Dbl(-1)}).null);  // sqrt
  EXPECT_TRUE(D(88, {Dbl(0), Dbl(-1)}).null);
  // A negative base needs a whole exponent. 1.0 / 3 is not whole, so the result is NULL although
  // -8 has the real cube root -2.
  EXPECT_TRUE(D(88, {Dbl(-8), Dbl(1.0 / 3)}).null);
  EXPECT_TRUE(D(10, {Dbl(0), Dbl(0)}).null);  // atan2
  EXPECT_TRUE(D(26, {Dbl(0)}).null);          // cot
  EXPECT_TRUE(D(45, {Dbl(1e6)}).null);        // exp overflows
  // NULL alone does not show whether an error was raised, so the code is read as well.
  EXPECT_EQ(Code(), 0);
  EXPECT_DOUBLE_EQ(V(88, {Dbl(0), Dbl(0)}), 1.0);
  EXPECT_DOUBLE_EQ(V(88, {Dbl(-2), Dbl(3)}), -8.0);
  EXPECT_DOUBLE_EQ(V(87, {}), 3.141592653589793);
  EXPECT_DOUBLE_EQ(V(42, {Dbl(M_PI)}), 180.0);
  EXPECT_DOUBLE_EQ(V(90, {Dbl(180)}), M_PI);
  // NaN is neither above, below nor equal to zero, so its sign depends on the order of the
  // comparisons; -1 pins that outcome.
  EXPECT_EQ(Run(101, SqlType::kSmallint, 0, {Dbl(NAN)}).S(), -1);
  EXPECT_EQ(Run(101, SqlType::kSmallint, 0, {Dbl(0)}).S(), 0);
  EXPECT_EQ(Run(102, SqlType::kSmallint, 0, {Int(-7)}).S(), -1);
  // The whole part of 0.5 and -0.5 is 0, so the sign has to come from the complete decimal value.
  EXPECT_EQ(Run(103, SqlType::kSmallint, 0, {Num("0.5", 5, 2)}).S(), 1);
  EXPECT_EQ(Run(103, SqlType::kSmallint, 0, {Num("-0.5", 5, 2)}).S(), -1);
  EXPECT_EQ(Run(103, SqlType::kSmallint, 0, {Num("0", 5, 2)}).S(), 0);
  // 32768 is one above the smallint maximum of 32767, so negating gives the same 16 bits again.
  EXPECT_EQ(Run(0, SqlType::kSmallint, 0, {Small(-32768)}).S(), -32768);  // wraps
}

TEST_F(NumericFunctions, RoundAndTruncateOverDouble) {
  EXPECT_DOUBLE_EQ(V(94, {Dbl(2.5), Int(0)}), 3.0);
  EXPECT_DOUBLE_EQ(V(94, {Dbl(-2.5), Int(0)}), -3.0);
  EXPECT_DOUBLE_EQ(V(137, {Dbl(-2.7), Int(0)}), -2.0);
  // 1234.5 / 100 is 12.345, which rounds to 12 and scales back to 1200.
  EXPECT_DOUBLE_EQ(V(94, {Dbl(1234.5), Int(-2)}), 1200.0);
  EXPECT_DOUBLE_EQ(V(137, {Dbl(1299), Int(-2)}), 1200.0);
  // Huge places stay bounded: x itself for n > 0, 0 for n < 0.
  EXPECT_DOUBLE_EQ(V(94, {Dbl(1.5), Int(400)}), 1.5);
  EXPECT_DOUBLE_EQ(V(94, {Dbl(1.5), Int(-400)}), 0.0);
  EXPECT_DOUBLE_EQ(V(137, {Dbl(1.5), Int(INT32_MAX)}), 1.5);
  // INT32_MIN has no positive counterpart in 32 bits, so the code under test cannot simply negate
  // the places.
  EXPECT_DOUBLE_EQ(V(137, {Dbl(1.5), Int(INT32_MIN)}), 0.0);
  // Against an independent computation over random values.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  std::uniform_int_distribution<int> places(-4, 6);
  for (int i = 0; i < 2000; ++i) {
    double x = value(random);
    int n = places(random);
    // The power is taken of |n|, so p is a whole number for both signs. With n = -2 the value is
    // divided by 100 rather than multiplied by an inexact 0.01.
    double p = std::pow(10.0, std::abs(n));
    double v = n >= 0 ? x * p : x / p;
    double rounded = std::round(v);  // half away from zero
    double truncated = std::trunc(v);
    EXPECT_DOUBLE_EQ(V(94, {Dbl(x), Int(n)}), n >= 0 ? rounded / p : rounded * p) << x << " " << n;
    EXPECT_DOUBLE_EQ(V(137, {Dbl(x), Int(n)}), n >= 0 ? truncated / p : truncated * p);
  }
}

TEST_F(NumericFunctions, RoundTruncateAndModOverNumeric) {
  const uint16_t word = PrecisionScaleWord(10, 3);
  // A decimal holds 2.345 exactly, so this is a true tie and moves away from zero to 2.35; scale 3
  // prints the extra 0.
  EXPECT_EQ(NumText(Run(95, SqlType::kNumeric, word, {Num("2.345", 10, 3), Int(2)})), "2.350");
  EXPECT_EQ(NumText(Run(95, SqlType::kNumeric, word, {Num("-2.345", 10, 3), Int(2)})), "-2.350");
  EXPECT_EQ(NumText(Run(138, SqlType::kNumeric, word, {Num("2.345", 10, 3), Int(1)})), "2.300");
  EXPECT_EQ(NumText(Run(95, SqlType::kNumeric, word, {Num("45", 10, 3), Int(-1)})), "50.000");
  // round(45, -3) is 0: every negative n rounds, also once -n reaches the precision.
  const uint16_t two = PrecisionScaleWord(2, 0);
  EXPECT_EQ(NumText(Run(95, SqlType::kNumeric, two, {Num("45", 2, 0), Int(-3)})), "0");
  // 45 / 100 is 0.45, which rounds down to 0; at -1 above, 4.5 rounds up to 5 and gives 50.
  EXPECT_EQ(NumText(Run(95, SqlType::kNumeric, two, {Num("45", 2, 0), Int(-2)})), "0");
  EXPECT_EQ(NumText(Run(95, SqlType::kNumeric, word, {Num("1550", 10, 3), Int(-2)})), "1600.000");
  EXPECT_EQ(NumText(Run(138, SqlType::kNumeric, word, {Num("1599", 10, 3), Int(-2)})), "1500.000");
  EXPECT_EQ(NumText(Run(77, SqlType::kNumeric, word, {Num("7.5", 10, 3), Num("2", 10, 3)})),
            "1.500");
  EXPECT_EQ(NumText(Run(77, SqlType::kNumeric, word, {Num("-7.5", 10, 3), Num("2", 10, 3)})),
            "-1.500");
  // The remainder takes the sign of the dividend: -7 = 3 * -2 - 1.
  EXPECT_EQ(Run(76, SqlType::kInteger, 0, {Int(-7), Int(3)}).I(), -1);
  // The quotient 2147483648 does not fit in 32 bits, and plain C++ % is undefined for this pair,
  // yet the remainder must be 0.
  EXPECT_EQ(Run(76, SqlType::kInteger, 0, {Int(INT32_MIN), Int(-1)}).I(), 0);
  EXPECT_EQ(Run(75, SqlType::kSmallint, 0, {Small(7), Small(-3)}).S(), 1);
  for (uint8_t op : {uint8_t{75}, uint8_t{76}, uint8_t{77}}) {
    // Clears the code left by the previous round, which would otherwise satisfy the -628 check by
    // itself.
    ClearError();
    std::vector<Arg> args = op == 77 ? std::vector<Arg>{Num("1", 5, 0), Num("0", 5, 0)}
                                     : std::vector<Arg>{Int(1), Int(0)};
    // Opcode 75 is given smallint arguments, so the integers chosen above are replaced.
    if (op == 75) args = {Small(1), Small(0)};
    Result r = Run(op, op == 77 ? SqlType::kNumeric : SqlType::kInteger, word, args);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.null);
    EXPECT_EQ(Code(), -628);
  }
}

}  // namespace
}  // namespace zm::test
