#include "platform/text/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(AsciiTest, OnlyAsciiLettersFold) {
  struct Case {
    std::u16string_view a;
    std::u16string_view b;
    bool equal;
  };
  const Case cases[] = {
      {u"Set-Cookie", u"set-cookie", true},
      {u"WM2", u"wm2", true},
      {u"", u"", true},
      {u"AZ", u"az", true},
      {u"@[", u"`{", false},                        // the neighbours of A and Z stay apart
      {u"\u00c9t\u00e9", u"\u00e9t\u00e9", false},  // other letters match exactly
      {u"Cookie", u"Cookies", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsciiEqualsIgnoringCase(c.a, c.b), c.equal) << c.a.size() << " " << c.b.size();
  }
  EXPECT_TRUE(AsciiEqualsIgnoringCase(std::string("Read_Committed"), "read_COMMITTED"));
  EXPECT_FALSE(AsciiEqualsIgnoringCase("@[", "`{"));
  // Bytes of UTF-8 text are never letters.
  EXPECT_FALSE(AsciiEqualsIgnoringCase("\xC3\x89", "\xC3\xA9"));
  EXPECT_EQ(AsciiLowerText(u"Max-Age=\u00c0"), u"max-age=\u00c0");
  EXPECT_EQ(AsciiLowerText("Basic Realm"), "basic realm");
  EXPECT_EQ(AsciiUpperText(u"execute@vonet:\u00e9"), u"EXECUTE@VONET:\u00e9");
}

TEST(AsciiTest, LettersAndDigitsAreAsciiOnly) {
  for (const char16_t c : std::u16string_view(u"AZaz09")) {
    EXPECT_TRUE(IsAsciiLetterOrDigit(c)) << static_cast<int>(c);
  }
  for (const char16_t c : std::u16string_view(u"@[`{/:\u00c0\u00e9\uff21")) {
    EXPECT_FALSE(IsAsciiLetterOrDigit(c)) << static_cast<int>(c);
  }
  EXPECT_TRUE(IsAsciiLetter('q'));
  EXPECT_FALSE(IsAsciiLetter('5'));
  EXPECT_FALSE(IsAsciiLetter(static_cast<char>(0xC3)));
}

}  // namespace
}  // namespace platform
