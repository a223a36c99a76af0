/*
 * Pins down the behaviour of the wide string class: comparing, searching, cutting, editing in
 * place, formatting, and converting to bytes and code pages. Two themes run through the tests. A
 * string without a buffer differs from an empty text that has one, and some calls tell them apart;
 * and a string may be source and target of the same call. The last test covers who owns the
 * character block when it is handed in or out.
 */
#include "common/text/wide_string.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text/byte_array.h"
#include "common/text/narrow_string.h"
#include "common/text/result_code.h"
#include "platform/text/utf.h"

namespace {

std::string Utf8(const CWideString& s) { return platform::Utf16ToUtf8(s.View()); }

TEST(WideStringTest, StringsWithoutBufferAndEmptyTextsCompareAsTheyAlwaysHave) {
  const CWideString none(static_cast<const char16_t*>(nullptr));
  const CWideString empty(u"");
  EXPECT_EQ(none.GetLength(), 0);
  EXPECT_EQ(empty.GetLength(), 0);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(empty.IsEmpty());
  // Between two string objects, a missing buffer and an empty text are equal. Against a raw
  // pointer they differ: null matches just the string without a buffer, and u"" ranks above it.
  EXPECT_EQ(none.Compare(empty), 0);
  EXPECT_EQ(empty.Compare(none), 0);
  EXPECT_TRUE(none == empty);
  EXPECT_EQ(empty.Compare(static_cast<const char16_t*>(nullptr)), 1);
  EXPECT_EQ(none.Compare(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(none.Compare(u""), -1);
  EXPECT_FALSE(none == u"");  // no buffer is not the plain empty text
  EXPECT_TRUE(empty == u"");
  EXPECT_FALSE(CWideString(empty).HasBuffer());  // copying an empty string drops the buffer
  // c_str() must give a readable terminator even when there is no buffer, so callers can pass it
  // on without a null test.
  EXPECT_STREQ(reinterpret_cast<const char*>(none.c_str()), "");

  EXPECT_EQ(CWideString(u"x").Compare(CWideString()), 1);
  EXPECT_EQ(CWideString().Compare(CWideString(u"x")), -1);
  EXPECT_GT(CWideString(u"b").Compare(u"a"), 0);
  EXPECT_TRUE(CWideString(u"ab") != CWideString(u"ac"));

  EXPECT_EQ(CWideString().CompareNoCase(CWideString()), 0);
  EXPECT_EQ(CWideString().CompareNoCase(CWideString(u"x")), -1);
  // Unlike Compare, the case-blind comparison ranks a string without a buffer below an empty text
  // even when both are objects.
  EXPECT_EQ(CWideString().CompareNoCase(CWideString(u"")), -1);
  EXPECT_EQ(CWideString(u"\u00c9t\u00c9").CompareNoCase(CWideString(u"\u00e9T\u00e9")), 0);
  EXPECT_LT(CWideString(u"abc").CompareNoCase(u"ABD"), 0);
  EXPECT_EQ(CWideString(u"Y").CompareNoCase(u"y"), 0);
  EXPECT_EQ(CWideString().CompareNoCase(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(CWideString(u"a").CompareNoCase(static_cast<const char16_t*>(nullptr)), 1);
}

TEST(WideStringTest, FindAndWhitespaceSearchStopAtTheEnd) {
  const CWideString abc(u"abc");
  EXPECT_EQ(abc.Find(u"", 0), 0);
  EXPECT_EQ(abc.Find(u"bc"), 1);
  // A start equal to the length is allowed and finds nothing.
  EXPECT_EQ(abc.Find(u"c", 3), kCommonNotFound);
  EXPECT_EQ(abc.Find(u"a", 1), kCommonNotFound);
  EXPECT_EQ(abc.Find(u"x"), kCommonNotFound);
  // The empty search text matches at 0 in "abc" above, but a string without a buffer has no place
  // to match.
  EXPECT_EQ(CWideString().Find(u""), kCommonNotFound);
  const CWideString spaced(u"ab c\td");
  EXPECT_EQ(spaced.FindWhitespace(), 2);
  EXPECT_EQ(spaced.FindWhitespace(3), 4);
  // Index 5 is the last character, 'd', and 6 is the length; both report the whitespace search's
  // own code.
  EXPECT_EQ(spaced.FindWhitespace(5), kCommonNoWhitespace);
  EXPECT_EQ(spaced.FindWhitespace(6), kCommonNoWhitespace);
  EXPECT_EQ(spaced.GetAt(1), u'b');
  EXPECT_EQ(CWideString().GetAt(0), 0);
}

TEST(WideStringTest, PiecesAreCutAtTheEndsOfTheText) {
  const CWideString abc(u"abc");
  struct Case {
    CWideString piece;
    const char* expected;
  };
  // This form of Mid writes into an argument, so the results are made before the table that holds
  // them.
  CWideString mid_past, mid_cut, mid_zero;
  abc.Mid(3, 1, mid_past);
  abc.Mid(1, 5, mid_cut);
  abc.Mid(0, 0, mid_zero);
  const Case cases[] = {
      {abc.Left(5), "abc"},  {abc.Left(0), ""},   {abc.Left(-1), ""}, {abc.Left(2), "ab"},
      {abc.Right(5), "abc"}, {abc.Right(1), "c"}, {abc.Right(0), ""}, {mid_past, ""},
      {mid_cut, "bc"},       {mid_zero, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(c.piece), c.expected);

  // Each call reads from the string it writes to: "abcdef" becomes "abcd", then "bc" from index 1,
  // then "c".
  CWideString self(u"abcdef");
  self.Left(4, self);
  EXPECT_EQ(Utf8(self), "abcd");
  self.Mid(1, 2, self);
  EXPECT_EQ(Utf8(self), "bc");
  self.Right(1, self);
  EXPECT_EQ(Utf8(self), "c");
}

TEST(WideStringTest, EditsInPlace) {
  CWideString s(u"abcdef");
  EXPECT_EQ(s.Delete(4, 10), kCommonOk);
  EXPECT_EQ(Utf8(s), "abcd");
  // Deleting at the length itself succeeds and removes nothing; one past it, or a negative index,
  // is refused. A count that runs over the end, as in Delete(4, 10), is cut.
  EXPECT_EQ(s.Delete(4, 1), kCommonOk);
  EXPECT_EQ(s.Delete(5, 1), kCommonNotFound);
  EXPECT_EQ(s.Delete(-1, 1), kCommonNotFound);
  EXPECT_EQ(s.Delete(1, 2), kCommonOk);
  EXPECT_EQ(Utf8(s), "ad");
  // SetAt needs an existing character: index 2 is the length of "ad", so it cannot be used to
  // append.
  EXPECT_EQ(s.SetAt(2, u'x'), kCommonNotFound);
  EXPECT_EQ(s.SetAt(1, u'x'), kCommonOk);
  EXPECT_EQ(Utf8(s), "ax");

  s = u"abcdef";
  s.TruncateLeft(2);
  EXPECT_EQ(Utf8(s), "cdef");
  s.TruncateRight(1);
  EXPECT_EQ(Utf8(s), "cde");
  s.TruncateRight(0);
  EXPECT_EQ(Utf8(s), "cde");
  s.TruncateLeft(3);
  EXPECT_TRUE(s.IsEmpty());

  // The argument is a set of characters, not a suffix, so mixed spaces and tabs go in whatever
  // order they stand.
  s = u"ab \t \t";
  s.TrimRight(u" \t");
  EXPECT_EQ(Utf8(s), "ab");
  s = u"   ";
  s.TrimRight(u" \t");
  EXPECT_TRUE(s.IsEmpty());
  s = u"\\\\path\\\\";
  s.TrimLeft(u"\\");
  s.TrimRight(u"\\");
  EXPECT_EQ(Utf8(s), "path");
  // The no-break space counts as whitespace here, while the space between a and b is inside the
  // text and stays.
  s = u" \t a b\u00a0\n";
  s.TrimWhitespace();
  EXPECT_EQ(Utf8(s), "a b");
  s = u"  x  ";
  s.TrimLeftWhitespace();
  EXPECT_EQ(Utf8(s), "x  ");
  s.TrimRightWhitespace();
  EXPECT_EQ(Utf8(s), "x");

  // Upper case leaves the sharp s as it is instead of widening it to two letters, so the length
  // holds and MakeLower gets the first text back.
  s = u"stra\u00dfe \u00e9\u044f";
  s.MakeUpper();
  EXPECT_EQ(Utf8(s), "STRA\u00dfE \u00c9\u042f");
  s.MakeLower();
  EXPECT_EQ(Utf8(s), "stra\u00dfe \u00e9\u044f");
  CWideString none;
  none.MakeLower();
  EXPECT_FALSE(none.HasBuffer());
}

TEST(WideStringTest, ReplaceChangesEveryOccurrenceAndNothingForAnEmptySearch) {
  struct Case {
    const char16_t* text;
    const char16_t* what;
    const char16_t* with;
    const char* expected;
  };
  // In "-a-" the new text contains the search text; it must not be searched again, or the
  // replacing would not end. The last row shows that case matters.
  const Case cases[] = {
      {u"a-b-c", u"-", u"+", "a+b+c"},
      {u"abcab", u"ab", u"", "c"},
      {u"-a-", u"-", u"--", "--a--"},
      {u"abc", u"", u"x", "abc"},
      {u"abc", u"x", u"y", "abc"},
      {u"Company ID or company ID", u"Company ID", u"Farm ID", "Farm ID or company ID"},
  };
  for (const Case& c : cases) {
    CWideString s(c.text);
    EXPECT_EQ(s.Replace(c.what, c.with), kCommonOk);
    EXPECT_EQ(Utf8(s), c.expected);
  }
}

TEST(WideStringTest, AppendingKeepsEveryCharacter) {
  CWideString s;
  constexpr int kAppends = 100000;
  // Alternating letters make a lost or doubled character visible: two equal neighbours would show
  // up as "aa" below.
  for (int i = 0; i < kAppends; ++i) s += (i % 2 == 0) ? u"a" : u"b";
  ASSERT_EQ(s.GetLength(), kAppends);
  EXPECT_EQ(s.GetAt(kAppends - 1), u'b');
  EXPECT_EQ(s.Find(u"aa"), kCommonNotFound);

  CWideString twice(u"ab");
  // The appended text lies in the string's own buffer, so growing must not release it before it is
  // copied. The length goes from 2 to 4 to 8.
  twice += twice;
  twice += twice.c_str();
  EXPECT_EQ(Utf8(twice), "abababab");
  twice += static_cast<const char16_t*>(nullptr);
  twice += CWideString();
  EXPECT_EQ(twice.GetLength(), 8);

  CWideString none;
  // Appending an empty string object creates no buffer, but appending the raw u"" does, which is
  // why the last comparison with u"" holds.
  none += CWideString(u"");
  EXPECT_FALSE(none.HasBuffer());
  none += u"";
  EXPECT_TRUE(none == u"");
}

TEST(WideStringTest, FormatGrowsItsBufferUntilTheTextFits) {
  // The lengths lie on both sides of 512 and 1024, where room for the terminator decides whether
  // the text fits; 5000 is well beyond both.
  for (size_t length : {511u, 512u, 513u, 1024u, 1025u, 5000u}) {
    const std::u16string text(length, u'x');
    CWideString s(u"old");
    ASSERT_EQ(s.Format(u"%s", text.c_str()), kCommonOk);
    EXPECT_EQ(s.GetLength(), static_cast<int32_t>(length));
    EXPECT_EQ(s.View(), text);
  }
  CWideString s;
  // %s takes UTF-16 text and %S narrow text; %ld must read a 32-bit value, whatever the size of
  // long on the platform.
  ASSERT_EQ(s.Format(u"%s:%S:%ld:%d", u"a", "b", int32_t{-5}, 7), kCommonOk);
  EXPECT_EQ(Utf8(s), "a:b:-5:7");
  const CWideString wide(u"w");
  ASSERT_EQ(s.Format(u"%s/%S/%s", wide, CNarrowString("n"), s), kCommonOk);  // s itself too
  EXPECT_EQ(Utf8(s), "w/n/a:b:-5:7");
}

TEST(WideStringTest, BytesCarryTheTerminatorAndReadingStopsAtTheDataEnd) {
  CByteArray bytes;
  ASSERT_EQ(CWideString(u"ab").ToByteArray(bytes), kCommonOk);
  // Two characters and the terminator, at two bytes each with the low byte first, make 6. A string
  // without a buffer still writes the 2 bytes of the terminator.
  ASSERT_EQ(bytes.GetSize(), 6);
  EXPECT_EQ(bytes, CByteArray(6, reinterpret_cast<const uint8_t*>("a\0b\0\0\0")));
  ASSERT_EQ(CWideString().ToByteArray(bytes), kCommonOk);
  EXPECT_EQ(bytes, CByteArray(2, reinterpret_cast<const uint8_t*>("\0\0")));

  struct Case {
    int32_t size;
    const char* data;
    const char* expected;
  };
  const Case cases[] = {
      {4, "h\0i\0", "hi"},     // no terminator: ends with the data
      {5, "h\0i\0z", "hi"},    // an odd last byte is no character
      {6, "h\0\0\0x\0", "h"},  // ends at the terminator
      {1, "h", ""},
  };
  for (const Case& c : cases) {
    // The old text would show through if a short or empty input left the target unchanged.
    CWideString s(u"old");
    EXPECT_EQ(s.AssignFromByteArray(CByteArray(c.size, reinterpret_cast<const uint8_t*>(c.data))),
              kCommonOk);
    EXPECT_EQ(Utf8(s), c.expected);
  }
  CWideString s(u"old");
  s.AssignFromByteArray(CByteArray());
  EXPECT_FALSE(s.HasBuffer());
}

TEST(WideStringTest, ConvertsToAndFromCodePages) {
  const CWideString text(u"\u00e9\u20ac");
  CNarrowString narrow;
  // In UTF-8 (65001) the two characters take 2 and 3 bytes; code page 0 gives the same bytes here.
  // In 1252 they take one byte each. An unknown code page empties the target instead of keeping
  // the last result.
  text.ToNarrow(narrow, 65001);
  EXPECT_STREQ(narrow.c_str(), "\xc3\xa9\xe2\x82\xac");
  text.ToNarrow(narrow, 0);
  EXPECT_STREQ(narrow.c_str(), "\xc3\xa9\xe2\x82\xac");
  text.ToNarrow(narrow, 1252);
  EXPECT_STREQ(narrow.c_str(), "\xe9\x80");
  text.ToNarrow(narrow, 12345);
  EXPECT_TRUE(narrow.IsEmpty());

  CWideString back;
  CNarrowString("\xe9\x80").ToWide(back, 1252);
  EXPECT_EQ(back, text);
  CNarrowString("\xc3\xa9\xe2\x82\xac").ToWide(back, 65001);
  EXPECT_EQ(back, text);
  CNarrowString().ToWide(back, 65001);
  EXPECT_TRUE(back.IsEmpty());
}

TEST(WideStringTest, AttachDetachAndGetBufferPassNewBlocks) {
  CWideString s;
  // The block must come from new[] and end in a zero, because the string takes it over and the
  // test does not delete it.
  auto* block = new char16_t[3]{u'h', u'i', 0};
  s.Attach(block);
  EXPECT_EQ(Utf8(s), "hi");
  // "hi!" and its terminator need four places and the attached block has three, so the text must
  // move to a new one.
  s += u"!";
  EXPECT_EQ(Utf8(s), "hi!");
  // Detach passes ownership back, so the caller frees the block with delete[]; a second call has
  // nothing to give and returns null.
  char16_t* out = s.Detach();
  EXPECT_FALSE(s.HasBuffer());
  EXPECT_EQ(std::u16string_view(out), u"hi!");
  delete[] out;
  EXPECT_EQ(s.Detach(), nullptr);

  s = u"abc";
  // GetBuffer(5) keeps "abc" and fills the other places with zeros, terminator included. Text
  // written through the pointer counts at once, without a closing call, since the zeros behind it
  // end the string.
  char16_t* buffer = s.GetBuffer(5);
  EXPECT_EQ(std::u16string_view(buffer, 6), std::u16string_view(u"abc\0\0\0", 6));
  buffer[3] = u'd';
  buffer[4] = u'e';
  EXPECT_EQ(Utf8(s), "abcde");
  // Asking for less than the text's length cuts it.
  s.GetBuffer(1);
  EXPECT_EQ(Utf8(s), "a");
}

}  // namespace
