#include "common/codec/letter_nibble.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(LetterNibbleTest, BytesBecomeLettersAndBack) {
  uint8_t bytes[] = {0x00, 0x1F, 0xA5, 0xFF};
  uint8_t* in = bytes;
  uint16_t count = 4;
  char16_t* text = nullptr;
  ASSERT_EQ(LetterNibbleCodec(&in, &count, &text, kBytesToLetters), 0);
  const std::unique_ptr<char16_t[]> letters(text);
  EXPECT_EQ(std::u16string(letters.get()), u"AABPKFPP");

  uint8_t* out = nullptr;
  uint16_t out_count = 0;
  ASSERT_EQ(LetterNibbleCodec(&out, &out_count, &text, kLettersToBytes), 0);
  const std::unique_ptr<uint8_t[]> decoded(out);
  ASSERT_EQ(out_count, 4);
  EXPECT_TRUE(std::equal(bytes, bytes + 4, decoded.get()));
}

TEST(LetterNibbleTest, DecodingTakesPairsAndChecksNothing) {
  const struct {
    const char16_t* text;
    std::basic_string<uint8_t> bytes;
  } cases[] = {
      {u"AAB", {0x00}},      // the odd last letter is ignored
      {u"aB", {0x01}},       // (32 x 16 + 1) kept to 8 bits
      {u"\u0142B", {0x11}},  // only the low byte of a letter counts
  };
  for (const auto& c : cases) {
    char16_t* text = const_cast<char16_t*>(c.text);
    uint8_t* out = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(LetterNibbleCodec(&out, &count, &text, kLettersToBytes), 0);
    const std::unique_ptr<uint8_t[]> decoded(out);
    EXPECT_EQ(std::basic_string<uint8_t>(decoded.get(), count), c.bytes);
  }
  char16_t empty[] = u"";
  char16_t* text = empty;
  uint8_t* out = reinterpret_cast<uint8_t*>(&text);
  uint16_t count = 9;
  ASSERT_EQ(LetterNibbleCodec(&out, &count, &text, kLettersToBytes), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(LetterNibbleTest, FingerprintIsTheMarkerAndSha1) {
  // SHA-1 of "abc" is a9993e36 4706816a ba3e2571 7850c26c 9cd0d89d.
  uint8_t abc[] = {'a', 'b', 'c'};
  uint8_t* in = abc;
  uint16_t count = 3;
  char16_t* text = nullptr;
  ASSERT_EQ(LetterNibbleCodec(&in, &count, &text, kBytesToFingerprint), 0);
  const std::unique_ptr<char16_t[]> letters(text);
  EXPECT_EQ(std::u16string(letters.get()), u"IDKJJJDODGEHAGIBGKLKDOCFHBHIFAMCGMJMNANIJN");
}

TEST(LetterNibbleTest, UnknownModesAndMissingPointersFail) {
  uint8_t* bytes = nullptr;
  uint16_t count = 0;
  char16_t* text = nullptr;
  EXPECT_EQ(LetterNibbleCodec(&bytes, &count, &text, 3), -1);
  EXPECT_EQ(LetterNibbleCodec(&bytes, &count, &text, kLettersToBytes), -1);
  EXPECT_EQ(LetterNibbleCodec(nullptr, &count, &text, kBytesToLetters), -1);
  count = 2;
  EXPECT_EQ(LetterNibbleCodec(&bytes, &count, &text, kBytesToLetters), -1);
  count = 0;
  ASSERT_EQ(LetterNibbleCodec(&bytes, &count, &text, kBytesToLetters), 0);
  const std::unique_ptr<char16_t[]> letters(text);
  EXPECT_EQ(letters[0], u'\0');
}

}  // namespace
