/*
 * Checks how texts are cut into lists and arrays and joined again. One table of cases runs through
 * both split functions, and the Items overloads turn either container into UTF-8 strings, so the
 * same expected pieces serve for both. The rest covers splitting into a list that already holds an
 * item, joining, and replacing in place.
 */
#include "common/text/split_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf.h"

namespace {

using Texts = std::vector<std::string>;

Texts Items(const CWideStringList& list) {
  Texts items;
  for (const CWideString& item : list) items.push_back(platform::Utf16ToUtf8(item.View()));
  return items;
}

Texts Items(const CWideStringArray& array) {
  Texts items;
  for (int32_t i = 0; i < array.GetSize(); ++i) {
    items.push_back(platform::Utf16ToUtf8(array[i].View()));
  }
  return items;
}

TEST(SplitJoinTest, SplitKeepsEmptyPiecesAndTheTrailingOne) {
  struct Case {
    const char16_t* text;
    const char16_t* separator;
    Texts pieces;
  };
  // A null separator cuts at each whitespace character by itself, so "a\t b" has an empty piece
  // between the tab and the space. An empty separator cuts nothing, and an empty text gives no
  // piece at all.
  const Case cases[] = {
      {u"a,b,", u",", {"a", "b", ""}},
      {u",a", u",", {"", "a"}},
      {u"a,,b,", u",", {"a", "", "b", ""}},
      {u"", u",", {}},
      {u"abc", u",", {"abc"}},
      {u"a::b", u"::", {"a", "b"}},
      {u"a b", nullptr, {"a", "b"}},
      {u"a\t b", nullptr, {"a", "", "b"}},
      {u"k=v", u"=", {"k", "v"}},
      {u"x,y", u"", {"x,y"}},
  };
  for (const Case& c : cases) {
    CWideStringList list;
    ASSERT_EQ(SplitWideString(c.text, c.separator, list), kCommonOk);
    EXPECT_EQ(Items(list), c.pieces) << platform::Utf16ToUtf8(c.text);
    CWideStringArray array;
    ASSERT_EQ(SplitWideStringToArray(c.text, c.separator, array), kCommonOk);
    EXPECT_EQ(Items(array), c.pieces);
  }

  CWideStringList list;
  list.AddTail(CWideString(u"kept"));
  // Puts the list's position on "kept"; the split must append behind it and leave that position
  // alone.
  list.GetFirst();
  SplitWideString(u"1\n2", u"\n", list);
  EXPECT_EQ(Items(list), (Texts{"kept", "1", "2"}));
  EXPECT_EQ(*list.GetCurrent(), u"kept");
}

TEST(SplitJoinTest, JoinPutsTheSeparatorBetweenNeighboursOnly) {
  CWideStringList list;
  // The old text shows that joining an empty list clears the target.
  CWideString out(u"old");
  JoinWideStrings(list, u", ", out);
  EXPECT_TRUE(out.IsEmpty());

  list.AddTail(CWideString(u"a"));
  JoinWideStrings(list, u", ", out);
  EXPECT_EQ(out, u"a");
  list.AddTail(CWideString(u"b"));
  list.AddTail(CWideString(u"c"));
  JoinWideStrings(list, u", ", out);
  EXPECT_EQ(out, u"a, b, c");
  JoinWideStrings(list, u"", out);
  EXPECT_EQ(out, u"abc");

  CWideString text(u"a.b.c");
  ReplaceWideString(u".", u"::", text);
  EXPECT_EQ(text, u"a::b::c");
}

}  // namespace
