#include "common/codec/hex.h"

#include <gtest/gtest.h>

namespace {

TEST(HexTest, IdentifiersRoundTripInByteOrder) {
  const uint8_t id[kId8Size] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  CWideString text;
  ASSERT_EQ(Id8ToHex(text, id), 0);
  EXPECT_EQ(text, u"0123456789abcdef");
  uint8_t back[kId8Size] = {};
  ASSERT_EQ(HexToId8(text, back), 0);
  EXPECT_TRUE(std::equal(back, back + kId8Size, id));

  const uint8_t second[kId8Size] = {0xFF, 0, 0, 0, 0, 0, 0, 0x10};
  ASSERT_EQ(Id16ToHex(text, id, second), 0);
  EXPECT_EQ(text, u"0123456789abcdefff00000000000010");
  uint8_t a[kId8Size], b[kId8Size];
  ASSERT_EQ(HexToId16(text, a, b), 0);
  EXPECT_TRUE(std::equal(a, a + kId8Size, id));
  EXPECT_TRUE(std::equal(b, b + kId8Size, second));
}

TEST(HexTest, WrongLengthsAreRefusedAndForeignDigitsStayInBounds) {
  uint8_t id[kId8Size] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(HexToId8(CWideString(u"0123456789abcde"), id), -1);
  EXPECT_EQ(HexToId8(CWideString(), id), -1);
  EXPECT_EQ(id[0], 9) << "untouched on failure";

  uint8_t a[kId8Size], b[kId8Size];
  std::fill(a, a + kId8Size, 7);
  std::fill(b, b + kId8Size, 7);
  EXPECT_EQ(HexToId16(CWideString(u"0123456789abcdef0123456789abcde"), a, b), -1);
  EXPECT_TRUE(std::all_of(a, a + kId8Size, [](uint8_t x) { return x == 0; }));
  EXPECT_TRUE(std::all_of(b, b + kId8Size, [](uint8_t x) { return x == 0; }));

  // Only the length is checked; other characters give some nibble.
  EXPECT_EQ(HexToId8(CWideString(u"zzzzzzzzzzzzzzz\uFFFF"), id), 0);
}

TEST(HexTest, ByteDumpsAreUpperCase) {
  CWideString out(u"old");
  const uint8_t bytes[] = {0xAB, 0x01};
  ASSERT_EQ(BytesToHexText(bytes, 2, out), 0);
  EXPECT_EQ(out, u"AB01");
  ASSERT_EQ(BytesToHexText(nullptr, 5, out), 0);
  EXPECT_TRUE(out.IsEmpty());
  out = u"old";
  ASSERT_EQ(BytesToHexText(bytes, 0, out), 0);
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
