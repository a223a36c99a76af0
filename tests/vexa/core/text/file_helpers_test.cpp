#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_home.h"
#include "vexa/core/text/file_helpers.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

TEST(FileHelpers, WildcardsDeleteOnlyMatchingFiles) {
  qv_test::TempHome home;
  for (const char* name : {"vobinary_cookie_a", "VOBINARY_COOKIE_b", "other.txt"}) {
    std::ofstream(home.File(name)) << "x";
  }
  std::filesystem::create_directory(home.File("vobinary_cookie_dir"));
  DeleteFilesMatching(WidePath(home.Path().string()), u"vobinary_cookie_*");
  EXPECT_FALSE(std::filesystem::exists(home.File("vobinary_cookie_a")));
  EXPECT_FALSE(std::filesystem::exists(home.File("VOBINARY_COOKIE_b")));
  EXPECT_TRUE(std::filesystem::exists(home.File("other.txt")));
  EXPECT_TRUE(std::filesystem::exists(home.File("vobinary_cookie_dir")));
  EXPECT_TRUE(MatchesWildcard(u"noext", u"*.*"));
  EXPECT_TRUE(MatchesWildcard(u"a.b", u"?.b"));
  EXPECT_FALSE(MatchesWildcard(u"ab.b", u"?.b"));
  EXPECT_TRUE(DeleteFileByName(WidePath(home.File("other.txt").string())));
  EXPECT_FALSE(DeleteFileByName(WidePath(home.File("other.txt").string())));
}

TEST(FileHelpers, Base64GroupsDecode) {
  EXPECT_EQ(DecodeBase64Groups(u"aGk="), (std::vector<uint8_t>{'h', 'i'}));
  EXPECT_EQ(DecodeBase64Groups(u"aA=="), (std::vector<uint8_t>{'h'}));
  EXPECT_EQ(DecodeBase64Groups(u"aGV5xx"), (std::vector<uint8_t>{'h', 'e', 'y'}));
  EXPECT_TRUE(DecodeBase64Groups(u"abc").empty());
}

// A corrupt key must not turn into other bytes: the caller then keeps the text as it stands.
TEST(FileHelpers, Base64GroupsRefuseCorruptText) {
  const std::u16string_view corrupt[] = {u"!!!!", u"aGV5aG!5",  u"aA==aGV5", u"a===",
                                         u"aA=x", u"aGV\u00e9", u"aGV\u0179"};
  for (size_t i = 0; i < std::size(corrupt); ++i) {
    EXPECT_TRUE(DecodeBase64Groups(corrupt[i]).empty()) << "case " << i;
  }
}

}  // namespace
}  // namespace vo
