#include "platform/text/wide_chars.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(WideCharsTest, CaseMapsByTheBuiltInTable) {
  struct Pair {
    char16_t upper;
    char16_t lower;
  };
  const Pair both_ways[] = {
      {u'A', u'a'},           {u'Z', u'z'},           {u'\u00c0', u'\u00e0'},
      {u'\u00de', u'\u00fe'}, {u'\u0178', u'\u00ff'}, {u'\u0100', u'\u0101'},
      {u'\u0139', u'\u013a'}, {u'\u017d', u'\u017e'}, {u'\u0391', u'\u03b1'},
      {u'\u03a3', u'\u03c3'}, {u'\u0386', u'\u03ac'}, {u'\u0401', u'\u0451'},
      {u'\u042f', u'\u044f'}, {u'\u0462', u'\u0463'}, {u'\u0531', u'\u0561'},
      {u'\u1ea0', u'\u1ea1'}, {u'\uff21', u'\uff41'},
  };
  for (const Pair& p : both_ways) {
    EXPECT_EQ(ToLowerWide(p.upper), p.lower) << static_cast<int>(p.upper);
    EXPECT_EQ(ToUpperWide(p.lower), p.upper) << static_cast<int>(p.lower);
  }
  // Letters without a partner, and the one-way mappings.
  EXPECT_EQ(ToUpperWide(u'\u00df'), u'\u00df');
  EXPECT_EQ(ToUpperWide(u'\u00f7'), u'\u00f7');
  EXPECT_EQ(ToLowerWide(u'\u00d7'), u'\u00d7');
  EXPECT_EQ(ToUpperWide(u'\u00b5'), u'\u039c');
  EXPECT_EQ(ToUpperWide(u'\u0131'), u'I');
  EXPECT_EQ(ToUpperWide(u'i'), u'I');
  EXPECT_EQ(ToLowerWide(u'\u0130'), u'i');
  EXPECT_EQ(ToUpperWide(u'\u03c2'), u'\u03a3');
  EXPECT_EQ(ToUpperWide(u'1'), u'1');
  EXPECT_EQ(ToLowerWide(u'\u4e2d'), u'\u4e2d');
}

TEST(WideCharsTest, WhiteSpaceAndTextHelpers) {
  for (char16_t c : u"\t\n\v\f\r \u0085\u00a0\u2003\u3000") {
    if (c != 0) {
      EXPECT_TRUE(IsWideSpace(c)) << static_cast<int>(c);
    }
  }
  EXPECT_FALSE(IsWideSpace(u'x'));
  EXPECT_FALSE(IsWideSpace(u'\u200b'));
  EXPECT_TRUE(IsNarrowSpace('\t'));
  EXPECT_FALSE(IsNarrowSpace('\xa0'));

  EXPECT_EQ(WideLength(u"abc"), 3u);
  EXPECT_LT(CompareWide(u"ab", u"abc"), 0);
  EXPECT_GT(CompareWide(u"\u00e9", u"z"), 0);
  EXPECT_EQ(CompareWideNoCase(u"\u00c9T\u00c9", u"\u00e9t\u00e9"), 0);
  EXPECT_LT(CompareWideNoCase(u"A", u"b"), 0);
  const char16_t* text = u"abcabd";
  EXPECT_EQ(FindWide(text, u"abd"), text + 3);
  EXPECT_EQ(FindWide(text, u""), text);
  EXPECT_EQ(FindWide(text, u"abe"), nullptr);
}

}  // namespace
}  // namespace platform
