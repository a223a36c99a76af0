#include "common/codec/scramble.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ScrambleTest, TwicePassesGiveTheTextBackAndOnePassHidesIt) {
  const std::u16string texts[] = {u"a", u"password", u"\u00E9\u4E2D\U0001F600 mixed \u00FF",
                                  std::u16string(300, u'x')};
  for (const std::u16string& text : texts) {
    std::u16string work = text;
    ScrambleText(work.data());
    EXPECT_NE(work, text);
    EXPECT_EQ(std::u16string(work.c_str()).size(), text.size()) << "no character became zero";
    ScrambleText(work.data());
    EXPECT_EQ(work, text);
  }
  ScrambleText(nullptr);
}

// Every byte value in every key position: a byte whose scrambled form would be zero must stay
// unchanged, or the second pass (which skips zero bytes) would lose it and shift the key.
TEST(ScrambleTest, NoByteIsLostInAnyKeyPosition) {
  for (int position = 0; position < 16; ++position) {
    for (int value = 1; value < 256; ++value) {
      std::u16string text(static_cast<size_t>(position), u'\u0101');
      text.push_back(static_cast<char16_t>(value | 0x0100));  // both bytes nonzero
      text.push_back(u'\u0202');
      std::u16string work = text;
      ScrambleText(work.data());
      ASSERT_EQ(std::u16string(work.c_str()).size(), text.size());
      for (char16_t c : work) {
        ASSERT_NE(c & 0xFF, 0);
        ASSERT_NE(c >> 8, 0);
      }
      ScrambleText(work.data());
      ASSERT_EQ(work, text) << "position " << position << " value " << value;
    }
  }
}

TEST(ScrambleTest, EncodedStringsAreBase64AndDecodeBack) {
  const char16_t* texts[] = {u"a", u"secret value", u"\u00E9t\u00E9 \u4E2D"};
  for (const char16_t* text : texts) {
    CWideString encoded;
    ASSERT_EQ(EncodeScrambledString(CWideString(text), encoded), 0);
    // (length + 1) x 2 bytes in base64.
    const int32_t bytes = (CWideString(text).GetLength() + 1) * 2;
    EXPECT_EQ(encoded.GetLength(), (bytes + 2) / 3 * 4);
    for (char16_t c : encoded.View()) {
      EXPECT_TRUE((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                  (c >= u'0' && c <= u'9') || c == u'+' || c == u'/' || c == u'=');
    }
    CWideString decoded;
    ASSERT_EQ(DecodeScrambledString(encoded, decoded), 0);
    EXPECT_EQ(decoded, text);
  }
}

TEST(ScrambleTest, EmptyAndMalformedInput) {
  CWideString out(u"old");
  ASSERT_EQ(EncodeScrambledString(CWideString(), out), 0);
  EXPECT_TRUE(out.IsEmpty());
  ASSERT_EQ(DecodeScrambledString(CWideString(), out), 0);
  EXPECT_TRUE(out.IsEmpty());
  out = u"old";
  EXPECT_EQ(DecodeScrambledString(CWideString(u"QUJDR"), out), -1);
  EXPECT_TRUE(out.IsEmpty());
  // Three bytes and the two zeros added after them make two whole characters; the odd fifth
  // byte is dropped, and nothing is read past the data.
  ASSERT_EQ(DecodeScrambledString(CWideString(u"QUJD"), out), 0);
  EXPECT_EQ(out.GetLength(), 2);
}

}  // namespace
