#include "platform/text/wide_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/text/utf.h"

namespace platform {
namespace {

constexpr size_t kRoomy = 256;

// Formats into a roomy buffer and gives the text as UTF-8, so that failures read well.
std::string Wide(const char16_t* format, ...) {
  char16_t buffer[kRoomy];
  va_list args;
  va_start(args, format);
  const int written = FormatWideCounted(buffer, kRoomy, format, args);
  va_end(args);
  if (written < 0) return "<does not fit>";
  return Utf16ToUtf8(std::u16string_view(buffer, static_cast<size_t>(written)));
}

std::string Narrow(const char* format, ...) {
  char buffer[kRoomy];
  va_list args;
  va_start(args, format);
  const int written = FormatNarrowCounted(buffer, kRoomy, format, args);
  va_end(args);
  if (written < 0) return "<does not fit>";
  return std::string(buffer, static_cast<size_t>(written));
}

int Counted(char16_t* buffer, size_t count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = FormatWideCounted(buffer, count, format, args);
  va_end(args);
  return written;
}

TEST(WideFormatTest, TextsFollowTheWindowsMeanings) {
  EXPECT_EQ(Wide(u"[%s]", u"wide"), "[wide]");
  EXPECT_EQ(Wide(u"[%S]", "narrow"), "[narrow]");
  EXPECT_EQ(Wide(u"[%ls|%hs|%ws]", u"a", "b", u"c"), "[a|b|c]");
  EXPECT_EQ(Wide(u"[%s]", static_cast<const char16_t*>(nullptr)), "[(null)]");
  EXPECT_EQ(Wide(u"[%5s|%-5s|%.2s]", u"ab", u"ab", u"abcdef"), "[   ab|ab   |ab]");
  EXPECT_EQ(Wide(u"[%c%lc%C]", u'\u00e9', u'x', 'y'), "[\u00e9xy]");
  EXPECT_EQ(Wide(u"%S", "\xe2\x82\xac"), "\u20ac");  // narrow text read as UTF-8
  EXPECT_EQ(Narrow("[%s|%S|%ls|%c]", "n", u"\u20ac", u"w", 'c'), "[n|\xe2\x82\xac|w|c]");
}

TEST(WideFormatTest, IntegersTakeWidthsFlagsAndWindowsSizes) {
  EXPECT_EQ(Wide(u"%d %i %u", -42, 7, 4000000000u), "-42 7 4000000000");
  EXPECT_EQ(Wide(u"%ld %lu", int32_t{-2147483647 - 1}, uint32_t{4294967295u}),
            "-2147483648 4294967295");
  EXPECT_EQ(Wide(u"%lld %I64d %I64u", int64_t{-9000000000}, int64_t{1} << 40, ~uint64_t{0}),
            "-9000000000 1099511627776 18446744073709551615");
  EXPECT_EQ(Wide(u"%zu %Iu", size_t{12}, size_t{34}), "12 34");
  EXPECT_EQ(Wide(u"%x %X %#x %#X %o %#o", 255, 255, 255, 0, 8, 8), "ff FF 0xff 0 10 010");
  EXPECT_EQ(Wide(u"[%5d|%-5d|%05d|%+d|% d|%.3d|%.0d]", 42, 42, -42, 42, 42, 7, 0),
            "[   42|42   |-0042|+42| 42|007|]");
  EXPECT_EQ(Wide(u"[%*d|%-*d|%.*d]", 4, 1, 3, 2, 2, 3), "[   1|2  |03]");
  EXPECT_EQ(Wide(u"[%*d]", -3, 5), "[5  ]");
  EXPECT_EQ(Wide(u"%hd %hu", 70000, 70000), "4464 4464");
  int target = 0;
  const std::string hex = Wide(u"%p", static_cast<void*>(&target));
  ASSERT_EQ(hex.size(), 16u);
  EXPECT_EQ(std::stoull(hex, nullptr, 16), reinterpret_cast<uintptr_t>(&target));
  EXPECT_EQ(hex.find_first_of("abcdef"), std::string::npos);  // upper-case digits
}

TEST(WideFormatTest, FloatsAreLocaleFreeAndRoundLikePrintf) {
  EXPECT_EQ(Wide(u"%f %.2f %.0f", 1.5, 2.675, 2.5), "1.500000 2.67 2");
  EXPECT_EQ(Wide(u"%e %E %.1e", 12345.678, 0.00012, 9.96), "1.234568e+04 1.200000E-04 1.0e+01");
  EXPECT_EQ(Wide(u"%g %g %g %G", 0.0001, 100000.0, 1e20, 1e-10), "0.0001 100000 1e+20 1E-10");
  EXPECT_EQ(Wide(u"[%8.3f|%-8.2f|%08.2f|%+.1f]", 3.14159, -1.0, -1.5, 2.0),
            "[   3.142|-1.00   |-0001.50|+2.0]");
  EXPECT_EQ(Wide(u"%#.0f %.0e", 3.0, 5.0), "3. 5e+00");
  EXPECT_EQ(Wide(u"%f %F %05f", HUGE_VAL, -HUGE_VAL, HUGE_VAL), "inf -INF   inf");
  EXPECT_EQ(Wide(u"%a", 1.0), "0x1p+0");
}

TEST(WideFormatTest, OddConversionsAreCopiedAndNothingIsWrittenThroughN) {
  int untouched = 5;
  EXPECT_EQ(Wide(u"100%% %n|%y|%", &untouched), "100% %n|%y|%");
  EXPECT_EQ(untouched, 5);
}

TEST(WideFormatTest, CountedResultsTellFitExactFitAndOverflowApart) {
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(Counted(buffer, 4, u"%s", u"abc"), 3);
  EXPECT_EQ(std::u16string_view(buffer, 4), std::u16string_view(u"abc\0", 4));

  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(Counted(buffer, 4, u"%s", u"abcd"), 4);  // fills the buffer, no terminator
  EXPECT_EQ(std::u16string_view(buffer, 5), u"abcd#");

  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_LT(Counted(buffer, 4, u"%d", 12345), 0);
  EXPECT_EQ(buffer[4], u'#');  // nothing past the count
  EXPECT_EQ(Counted(buffer, 0, u""), 0);
}

}  // namespace
}  // namespace platform
