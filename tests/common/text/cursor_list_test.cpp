#include "common/text/wide_string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf.h"

namespace {

std::vector<std::string> Items(const CWideStringList& list) {
  std::vector<std::string> items;
  for (const CWideString& item : list) items.push_back(platform::Utf16ToUtf8(item.View()));
  return items;
}

std::string Current(CWideStringList& list) {
  const CWideString* current = list.GetCurrent();
  return current == nullptr ? "<none>" : platform::Utf16ToUtf8(current->View());
}

using Texts = std::vector<std::string>;

TEST(CursorListTest, InsertionFollowsTheCursorRules) {
  CWideStringList list;
  list.InsertAfterCurrent(CWideString(u"a"));  // an empty list: AddHead, no cursor
  EXPECT_EQ(Current(list), "<none>");
  list.InsertAfterCurrent(CWideString(u"b"));  // no cursor: after the head
  EXPECT_EQ(Current(list), "b");
  list.AddTail(CWideString(u"d"));
  EXPECT_EQ(Current(list), "b");
  list.InsertAfterCurrent(CWideString(u"c"));
  EXPECT_EQ(Current(list), "c");
  list.AddHead(CWideString(u"0"));
  EXPECT_EQ(Current(list), "c");
  EXPECT_EQ(Items(list), (Texts{"0", "a", "b", "c", "d"}));
  EXPECT_EQ(list.GetCount(), 5);

  list.MoveToLast();
  list.InsertAfterCurrent(CWideString(u"e"));  // after the tail: the new tail
  list.AddTail(CWideString(u"f"));
  EXPECT_EQ(Items(list), (Texts{"0", "a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(Current(list), "e");

  CWideStringList other;
  other.InsertAfter(CWideString(u"x"));  // unlike InsertAfterCurrent, the cursor moves
  EXPECT_EQ(Current(other), "x");
  other.InsertAfter(CWideString(u"y"));
  EXPECT_EQ(Items(other), (Texts{"x", "y"}));
  EXPECT_EQ(Current(other), "y");
}

TEST(CursorListTest, WalkingPastTheEndStaysAtTheEndUntilGetFirst) {
  CWideStringList list;
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.GetLast(), nullptr);
  list.AddTail(CWideString(u"a"));
  list.AddTail(CWideString(u"b"));
  EXPECT_EQ(*list.GetFirst(), u"a");
  EXPECT_EQ(*list.GetNext(), u"b");
  EXPECT_EQ(list.GetNext(), nullptr);
  EXPECT_EQ(list.GetNext(), nullptr);
  EXPECT_EQ(list.GetCurrent(), nullptr);
  EXPECT_EQ(*list.GetFirst(), u"a");
  EXPECT_EQ(*list.GetLast(), u"b");

  *list.GetFirst() += u"!";  // items change in place
  EXPECT_EQ(Items(list), (Texts{"a!", "b"}));

  list.AddTail(CWideString(u"c"));
  list.GetFirst();
  list.GetNext();
  EXPECT_EQ(list.DeleteNode(), kCommonOk);
  EXPECT_EQ(Current(list), "c");
  EXPECT_EQ(Items(list), (Texts{"a!", "c"}));
  list.DeleteNode();
  EXPECT_EQ(Current(list), "<none>");
  EXPECT_EQ(list.DeleteNode(), kCommonNotFound);
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetFirst(), nullptr);
}

TEST(CursorListTest, CopiesCarryTheCursorExceptOnTheHead) {
  CWideStringList source;
  for (const char16_t* text : {u"a", u"b", u"c"}) source.AddTail(CWideString(text));
  source.GetFirst();
  source.GetNext();

  CWideStringList copy(source);
  EXPECT_EQ(Items(copy), (Texts{"a", "b", "c"}));
  EXPECT_EQ(Current(copy), "b");
  copy.AddTail(CWideString(u"d"));  // the copy's tail is its last item
  EXPECT_EQ(Items(copy), (Texts{"a", "b", "c", "d"}));
  EXPECT_EQ(Items(source), (Texts{"a", "b", "c"}));

  source.GetFirst();
  copy = source;
  EXPECT_EQ(Items(copy), (Texts{"a", "b", "c"}));
  EXPECT_EQ(Current(copy), "<none>");
  CWideStringList& same = copy;
  copy = same;
  EXPECT_EQ(copy.GetCount(), 3);

  source.GetLast();
  source.GetNext();
  CWideStringList uncursored(source);
  EXPECT_EQ(Current(uncursored), "<none>");
  CWideStringList empty;
  CWideStringList empty_copy(empty);
  empty_copy.AddTail(CWideString(u"z"));
  EXPECT_EQ(Items(empty_copy), (Texts{"z"}));
  EXPECT_EQ(empty.GetCount(), 0);
}

}  // namespace
