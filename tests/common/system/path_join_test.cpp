#include "common/system/path_join.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

std::u16string Take(char16_t* text) {
  const std::unique_ptr<char16_t[]> owned(text);
  return owned ? std::u16string(owned.get()) : u"(null)";
}

TEST(PathJoinTest, SegmentsJoinWithSlashesLeavingOutAbsentOnes) {
  EXPECT_EQ(Take(JoinPathSegments(u"a", u"b", u"c")), u"a/b/c");
  EXPECT_EQ(Take(JoinPathSegments(u"a", u"b")), u"a/b");
  EXPECT_EQ(Take(JoinPathSegments(u"a", nullptr, u"c", nullptr, u"e")), u"a/c/e");
  EXPECT_EQ(Take(JoinPathSegments(u"root", u"", u"x")), u"root//x") << "empty is not absent";
  EXPECT_EQ(Take(JoinPathSegments(nullptr, nullptr)), u"");
  EXPECT_EQ(Take(JoinPathSegments(u"1", u"2", u"3", u"4", u"5")), u"1/2/3/4/5");
}

TEST(PathJoinTest, JoinWithCharAndRemoveDashes) {
  EXPECT_EQ(Take(JoinWithChar(u"user", u"VOMessaging", u':')), u"user:VOMessaging");
  EXPECT_EQ(Take(JoinWithChar(nullptr, u"x", u'\\')), u"\\x");

  CWideString out;
  ASSERT_EQ(RemoveDashes(CWideString(u"6f9619ff-8b86-d011-b42d-00c04fc964ff"), out), 0);
  EXPECT_EQ(out, u"6f9619ff8b86d011b42d00c04fc964ff");
  EXPECT_EQ(out.GetLength(), 32);
  ASSERT_EQ(RemoveDashes(CWideString(u"---"), out), 0);
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
