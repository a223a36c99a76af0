#include "platform/text/code_page.h"

#include <gtest/gtest.h>

#include "platform/text/utf.h"

namespace platform {
namespace {

constexpr uint32_t kWesternEuropean = 1252;
constexpr uint32_t kCyrillic = 1251;
constexpr uint32_t kNoSuchCodePage = 12345;

TEST(Utf16Utf8Test, ConvertsBothWaysAndReplacesIllFormedInput) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  };
  const Case both_ways[] = {
      {u"", ""},
      {u"A", "A"},
      {u"\u00e9", "\xc3\xa9"},
      {u"\u20ac", "\xe2\x82\xac"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
  };
  for (const Case& c : both_ways) {
    EXPECT_EQ(Utf16ToUtf8(c.wide), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide);
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xd800') + u"x"), "\xef\xbf\xbdx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xdc00')), "\xef\xbf\xbd");
  EXPECT_EQ(Utf8ToUtf16("\xc0\x80"), u"\ufffd\ufffd");            // overlong NUL
  EXPECT_EQ(Utf8ToUtf16("\xed\xa0\x80"), u"\ufffd\ufffd\ufffd");  // encoded surrogate
  EXPECT_EQ(Utf8ToUtf16("a\xe2\x82"), u"a\ufffd");                // cut short
  EXPECT_EQ(Utf8ToUtf16("\xe2\x82z"), u"\ufffdz");
  EXPECT_EQ(Utf8ToUtf16("\xf4\x90\x80\x80"), u"\ufffd\ufffd\ufffd\ufffd");  // past U+10FFFF
}

TEST(CodePageTest, ConvertsThroughNumberedCodePages) {
  EXPECT_EQ(WideToCodePage(u"\u00e9\u20ac", kWesternEuropean), std::string("\xe9\x80"));
  EXPECT_EQ(CodePageToWide("\xe9\x80", kWesternEuropean), std::u16string(u"\u00e9\u20ac"));
  EXPECT_EQ(WideToCodePage(u"\u042f", kCyrillic), std::string("\xdf"));
  // A character the code page lacks becomes "?".
  EXPECT_EQ(WideToCodePage(u"a\u4e2db", kWesternEuropean), std::string("a?b"));
  EXPECT_EQ(WideToCodePage(u"x", kNoSuchCodePage), std::nullopt);
  EXPECT_EQ(CodePageToWide("x", kNoSuchCodePage), std::nullopt);
  EXPECT_FALSE(IsCodePageSupported(kNoSuchCodePage));
}

TEST(CodePageTest, AnsiCodePageIsUtf8UntilChanged) {
  EXPECT_EQ(GetAnsiCodePage(), kCodePageUtf8);
  EXPECT_EQ(WideToCodePage(u"\u00e9", kCodePageAnsi), std::string("\xc3\xa9"));

  ASSERT_TRUE(SetAnsiCodePage(kWesternEuropean));
  EXPECT_EQ(WideToCodePage(u"\u00e9", kCodePageAnsi), std::string("\xe9"));
  EXPECT_EQ(CodePageToWide("\xe9", kCodePageAnsi), std::u16string(u"\u00e9"));

  EXPECT_FALSE(SetAnsiCodePage(kNoSuchCodePage));
  EXPECT_EQ(GetAnsiCodePage(), kWesternEuropean);
  ASSERT_TRUE(SetAnsiCodePage(kCodePageAnsi));
  EXPECT_EQ(GetAnsiCodePage(), kCodePageUtf8);
}

}  // namespace
}  // namespace platform
