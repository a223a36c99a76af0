#include "common/text/narrow_string.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text/byte_array.h"
#include "common/text/result_code.h"

namespace {

TEST(NarrowStringTest, HoldsCopiesAndTrims) {
  CNarrowString s(static_cast<const char*>(nullptr));
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_STREQ(s.c_str(), "");
  s = "  text \t\n";
  CNarrowString copy(s);
  copy.TrimRight();
  EXPECT_STREQ(copy.c_str(), "  text");
  copy.TrimLeft();
  EXPECT_STREQ(copy.c_str(), "text");
  s.Trim();
  EXPECT_STREQ(s.c_str(), "text");
  EXPECT_EQ(s.GetLength(), 4);
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());

  auto* block = new char[3]{'o', 'k', 0};
  s.Attach(block);
  EXPECT_STREQ(s.c_str(), "ok");
  delete[] s.Detach();
  EXPECT_FALSE(s.HasBuffer());
}

TEST(NarrowStringTest, FormatGrowsItsBufferUntilTheTextFits) {
  for (size_t length : {size_t{512}, size_t{513}, size_t{3000}}) {
    const std::string text(length, 'n');
    CNarrowString s;
    ASSERT_EQ(s.Format("%s", text.c_str()), kCommonOk);
    EXPECT_EQ(s.View(), text);
  }
  CNarrowString s;
  ASSERT_EQ(s.Format("%s=%S/%ld/%.1f", "k", u"\u00e9", int32_t{-1}, 0.25), kCommonOk);
  EXPECT_STREQ(s.c_str(), "k=\xc3\xa9/-1/0.2");
}

TEST(NarrowStringTest, BytesCarryTheTerminatorAndReadingStopsAtTheDataEnd) {
  CByteArray bytes;
  CNarrowString("ab").ToByteArray(bytes);
  EXPECT_EQ(bytes, CByteArray(3, reinterpret_cast<const uint8_t*>("ab")));
  CNarrowString().ToByteArray(bytes);
  EXPECT_EQ(bytes.GetSize(), 1);

  CNarrowString s;
  s.AssignFromByteArray(CByteArray(3, reinterpret_cast<const uint8_t*>("xyz")));
  EXPECT_STREQ(s.c_str(), "xyz");
  s.AssignFromByteArray(CByteArray(3, reinterpret_cast<const uint8_t*>("a\0b")));
  EXPECT_STREQ(s.c_str(), "a");
  s.AssignFromByteArray(CByteArray());
  EXPECT_FALSE(s.HasBuffer());
}

}  // namespace
