#include "common/codec/base64.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

CByteArray ArrayOf(const std::string& text) {
  return CByteArray(static_cast<int32_t>(text.size()),
                    reinterpret_cast<const uint8_t*>(text.data()));
}

std::string TextOf(const CByteArray& array) {
  return std::string(reinterpret_cast<const char*>(array.GetData()),
                     static_cast<size_t>(array.GetSize()));
}

TEST(Base64Test, EncodesGroupsAndPadding) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {std::string(1, '\0'), "AA=="},
      {"M", "TQ=="},
      {"Ma", "TWE="},
      {"Man", "TWFu"},
      {"\xFB\xFF\xBF", "+/+/"},
      {"user:pass", "dXNlcjpwYXNz"},
  };
  for (const auto& c : cases) {
    CByteArray out;
    ASSERT_EQ(Base64Encode(ArrayOf(c.in), out), 0);
    EXPECT_EQ(TextOf(out), c.out) << c.in;
    EXPECT_EQ(out.GetCapacity(), out.GetSize()) << "no over-allocation";
  }
}

TEST(Base64Test, AppendsAfterTheDestinationsBytes) {
  CByteArray out = ArrayOf("head:");
  ASSERT_EQ(Base64Encode(ArrayOf("Ma"), out), 0);
  EXPECT_EQ(TextOf(out), "head:TWE=");
}

TEST(Base64Test, EncodingAnArrayIntoItselfAppendsItsOwnText) {
  CByteArray bytes = ArrayOf(std::string(300, 'M'));
  ASSERT_EQ(Base64Encode(bytes, bytes), 0);
  std::string expected(300, 'M');
  for (int i = 0; i < 100; ++i) expected += "TU1N";
  EXPECT_EQ(TextOf(bytes), expected);
}

TEST(Base64Test, LinedEncodingEndsEveryLineWithOneLineFeed) {
  CByteArray out;
  ASSERT_EQ(Base64EncodeLines(ArrayOf(std::string(1, '\0')), out), 0);
  EXPECT_EQ(TextOf(out), "AA==\n");

  out.RemoveAll();
  ASSERT_EQ(Base64EncodeLines(ArrayOf(std::string(54, '\0')), out), 0);
  EXPECT_EQ(TextOf(out), std::string(72, 'A') + "\n");

  out.RemoveAll();
  ASSERT_EQ(Base64EncodeLines(ArrayOf(std::string(55, '\0')), out), 0);
  EXPECT_EQ(TextOf(out), std::string(72, 'A') + "\nAA==\n");

  out.RemoveAll();
  ASSERT_EQ(Base64EncodeLines(CByteArray(), out), 0);
  EXPECT_EQ(out.GetSize(), 0);
}

TEST(Base64Test, DecodesSkippingForeignBytesAndStoppingAtPadding) {
  const struct {
    std::string in;
    int result;
    std::string out;
  } cases[] = {
      {"", 0, ""},
      {"QQ", 0, "A"},
      {"QUI", 0, "AB"},
      {"QUJD", 0, "ABC"},
      {"TWFu\nTWE=\n", 0, "ManMa"},
      {"T W\tF\ru\0"s, 0, "Man"},
      {"TQ==TWFu", 0, "M"},
      {"=TWFu", 0, ""},
      {"+/+/", 0, "\xFB\xFF\xBF"},
      {"Q", -1, ""},
      {"QUJDR", -1, "ABC"},
      {"\x80\xFF!*", 0, ""},
  };
  for (const auto& c : cases) {
    CByteArray out = ArrayOf("stale bytes that must go");
    EXPECT_EQ(Base64Decode(ArrayOf(c.in), out), c.result) << c.in;
    EXPECT_EQ(TextOf(out), c.out) << c.in;
  }
}

TEST(Base64Test, LineBreaksDoNotChangeWhatDecodes) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(i * 7));
  CByteArray plain, lined;
  ASSERT_EQ(Base64Encode(ArrayOf(bytes), plain), 0);
  ASSERT_EQ(Base64EncodeLines(ArrayOf(bytes), lined), 0);
  EXPECT_NE(TextOf(plain), TextOf(lined));
  CByteArray from_plain, from_lined;
  ASSERT_EQ(Base64Decode(plain, from_plain), 0);
  ASSERT_EQ(Base64Decode(lined, from_lined), 0);
  EXPECT_EQ(TextOf(from_plain), bytes);
  EXPECT_EQ(TextOf(from_lined), bytes);
}

}  // namespace
