/*
 * Checks that NativePath turns backslashes into slashes and leaves all other text as it is, for
 * narrow strings and for UTF-16 text, which comes out as UTF-8.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(NativePathTest, BackslashesBecomeSlashesAndNothingElseChanges) {
  const struct {
    const char* windows;
    const char* native;
  } cases[] = {
      {"", ""},
      {"plain.txt", "plain.txt"},
      {"\\..\\Server\\Logs", "/../Server/Logs"},
      {"data\\sub\\", "data/sub/"},
      {"/already/native", "/already/native"},
      {"mixed\\and/slash", "mixed/and/slash"},
      {"\xC3\xA9t\xC3\xA9\\f", "\xC3\xA9t\xC3\xA9/f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NativePath(c.windows).string(), c.native) << c.windows;
  }
}

TEST(NativePathTest, WideTextBecomesUtf8) {
  // U+00E9 is one UTF-16 unit and becomes the two bytes C3 A9. The ".." stays, so the path is not
  // normalised.
  EXPECT_EQ(NativePath(u"\\..\\Vantor\u00E9\\Logs").string(), "/../Vantor\xC3\xA9/Logs");
  EXPECT_EQ(NativePath(std::u16string_view(u"")).string(), "");
}

}  // namespace
}  // namespace platform
