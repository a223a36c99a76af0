/*
 * Tests the collation tables, the comparisons and sort keys built on them, and the conversions
 * between UTF-8, UTF-16 and the ANSI code page. A Collation pairs a table record with a mode: in
 * byte mode a text is read as code-page bytes, in UTF-8 mode as code points that are weighed
 * through the same record. Sort keys have to order exactly as Compare() does. Conversions are held
 * to one rule throughout: a short buffer cuts between characters, never inside one. The later
 * tests change the fixture's collation and the ANSI page together, and put the page back at their
 * end.
 */
#include "zmprov/engine/collation/collation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/engine/collation/char_cell.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/collation/utf.h"

namespace zm {
namespace {

// The span does not own its bytes. With a literal argument the temporary string lives until the
// end of the full expression, so use the result there and do not store it. A literal is also taken
// only up to its first NUL.
std::span<const uint8_t> U(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The lookup result is stored unchecked and is null for an unknown name, so pass a name that the
// table holds.
Collation Bytes(const char* name) { return Collation{LookupCollationRecord(name), false}; }
Collation Utf8(const char* name) { return Collation{LookupCollationRecord(name), true}; }

TEST(CollationTables, EveryBuiltinRecordKeepsItsRules) {
  ASSERT_EQ(BuiltinCollations().size(), 29u);
  for (const CollationRecord& r : BuiltinCollations()) {
    SCOPED_TRACE(std::string(r.Name()));
    EXPECT_EQ(LookupCollationRecord(r.Name()), &r);
    // The 128 code points belong to the upper half of the code page. Being distinct and ascending,
    // they can be searched by bisection.
    std::set<uint16_t> points(r.code_points.begin(), r.code_points.end());
    EXPECT_EQ(points.size(), 128u);
    EXPECT_TRUE(std::is_sorted(r.code_points.begin(), r.code_points.end()));
    for (int b = 128; b < 256; ++b) {
      // Applying the map twice returns the byte, so one table serves both directions.
      EXPECT_EQ(r.byte_map[r.byte_map[static_cast<size_t>(b)]], b);
    }
    EXPECT_EQ(r.char_class['_'] & kClassLetter, 0);
    EXPECT_NE(r.char_class['a'] & kClassLetter, 0);
    EXPECT_NE(r.char_class['7'] & kClassDigit, 0);
    EXPECT_EQ(r.sort_no_case['A'], r.sort_no_case['a']);
    EXPECT_LT(r.sort['a'], r.sort['b']);
    int leads = 0;
    // Counts the lead bytes, those whose class says that more bytes follow. Single-byte pages must
    // have none. For UTF8BIN the 51 equals the number of bytes from 0xC2 to 0xF4, the possible
    // leads of a multi-byte UTF-8 character.
    for (uint8_t c : r.char_class) leads += (c & kClassFollowMask) != 0;
    const std::string name(r.Name());
    const int expected = name == "932JPN"                                                    ? 60
                         : name == "936ZHO" || name == "949KOR" || name.rfind("950", 0) == 0 ? 126
                         : name == "EUC_CHINA"                                               ? 96
                         : name == "EUC_JAPAN"                                               ? 96
                         : name == "EUC_KOREA"                                               ? 94
                         : name == "EUC_TAIWAN"                                              ? 95
                         : name == "UTF8BIN"                                                 ? 51
                                                                                             : 0;
    EXPECT_EQ(leads, expected);
  }
  // Names are looked up without regard to case, and both spellings give the same record, not a
  // copy.
  EXPECT_EQ(LookupCollationRecord("1252latin1"), LookupCollationRecord("1252LATIN1"));
  EXPECT_EQ(LookupCollationRecord("nope"), nullptr);
  const CollationRecord& latin1 = *LookupCollationRecord("1252LATIN1");
  EXPECT_EQ(latin1.sort['a'], 130);
  EXPECT_EQ(latin1.sort['A'], 131);
  // In this record 0xC0 to 0xC6 share the weight of 'A' and so compare equal to it, while
  // 1252LT1ACC below gives 0xC0 its own weight, 136 against 134.
  for (int b = 0xC0; b <= 0xC6; ++b) EXPECT_EQ(latin1.sort[static_cast<size_t>(b)], 131);
  const CollationRecord& accents = *LookupCollationRecord("1252LT1ACC");
  EXPECT_EQ(accents.sort['A'], 134);
  EXPECT_EQ(accents.sort[0xC0], 136);
  const CollationRecord& japanese = *LookupCollationRecord("932JPN");
  EXPECT_EQ(japanese.sort['A'], 65);
  EXPECT_EQ(japanese.sort['a'], 97);
  // The case-blind table folds 'A' to the weight of 'a', 97; the case-sensitive one above keeps
  // the plain byte values.
  EXPECT_EQ(japanese.sort_no_case['A'], 97);
  EXPECT_EQ(LookupCollationRecord("UTF8BIN")->reserved2, 65535);
}

TEST(CollationTables, LanguageAlphabets) {
  // Byte mode, so 0xF1 here is the code-page byte of the letter and not part of a UTF-8 sequence.
  const Collation spa = Bytes("1252SPA");
  EXPECT_LT(spa.Compare(U("n"), U("\xF1"), true), 0);  // n before n-tilde
  EXPECT_LT(spa.Compare(U("\xF1"), U("o"), true), 0);
  const Collation swe = Bytes("1252SWEFIN");
  EXPECT_LT(swe.Compare(U("z"), U("\xE5"), true), 0);  // z before a-ring
  EXPECT_LT(swe.Compare(U("\xE5"), U("\xE4"), true), 0);
  EXPECT_LT(swe.Compare(U("\xE4"), U("\xF6"), true), 0);
  const Collation trk = Bytes("1254TRK");
  EXPECT_LT(trk.Compare(U("\xFD"), U("i"), true), 0);  // dotless i before i
  EXPECT_EQ(trk.Compare(U("I"), U("\xFD"), false), 0);
  EXPECT_LT(trk.Compare(U("c"), U("\xE7"), true), 0);
  EXPECT_LT(trk.Compare(U("\xE7"), U("d"), true), 0);
  const Collation pol = Bytes("1250POL");
  EXPECT_LT(pol.Compare(U("l"), U("\xB3"), true), 0);  // l before l-stroke
  EXPECT_LT(pol.Compare(U("\xB3"), U("m"), true), 0);
  const Collation lit = Bytes("1257LIT");
  // Lithuanian places y between i and j, which plain byte order would not do.
  EXPECT_LT(lit.Compare(U("i"), U("y"), true), 0);
  EXPECT_LT(lit.Compare(U("y"), U("j"), true), 0);
}

TEST(CollationCompare, BlanksCaseAndAccents) {
  for (const Collation& c : {Bytes("1252LATIN1"), Utf8("1252LATIN1")}) {
    // Trailing blanks do not count, so an empty text also equals one made of blanks.
    EXPECT_EQ(c.Compare(U("abc"), U("abc   "), true), 0);
    EXPECT_EQ(c.Compare(U(""), U("   "), true), 0);
    EXPECT_EQ(c.Compare(U("A"), U("a"), false), 0);
    // Case is part of the letter's own weight: 'a' is 130 and 'A' is 131, and both stay below 'b'.
    EXPECT_LT(c.Compare(U("a"), U("A"), true), 0);
    EXPECT_LT(c.Compare(U("A"), U("b"), true), 0);
  }
  EXPECT_EQ(Bytes("1252LATIN1").Compare(U("A"), U("\xC0"), true), 0);
  EXPECT_NE(Bytes("1252LT1ACC").Compare(U("A"), U("\xC0"), true), 0);
  const Collation utf8 = Utf8("1252LATIN1");
  // The euro sign weighs as its code-page byte 0x80; CJK sorts after everything, by code point.
  EXPECT_EQ(utf8.WeightOf(0x20AC, true), utf8.record->sort[0x80]);
  // U+4E00 has no byte in the code page, while U+00FF does.
  EXPECT_GT(utf8.Compare(U("\xE4\xB8\x80"), U("\xC3\xBF"), true), 0);
  EXPECT_LT(utf8.Compare(U("\xE4\xB8\x80"), U("\xE4\xB8\x81"), true), 0);
}

TEST(CollationSortKey, KeysOrderAsTextsAndEscapeOutsideCharacters) {
  const Collation utf8 = Utf8("1252LATIN1");
  uint8_t key[3];
  // A character outside the code page takes three key bytes: the escape 254, then the code point's
  // high and low byte. U+0430 gives 254, 4, 48. A shorter key is simply cut, as the two-byte one
  // below shows.
  utf8.SortKey(U("\xD0\xB0"), key, true);  // U+0430
  EXPECT_EQ(std::vector<uint8_t>(key, key + 3), (std::vector<uint8_t>{254, 0x04, 0x30}));
  uint8_t two[2];
  utf8.SortKey(U("\xD0\xB0"), two, true);
  EXPECT_EQ(std::vector<uint8_t>(two, two + 2), (std::vector<uint8_t>{254, 0x04}));
  const std::vector<std::string> texts = {
      "",         "a",        "A", "ab", "b", "\xC3\xA9", "z ", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
      "\xD0\xB0", "a\xD0\xB0"};
  for (const Collation& c : {utf8, Bytes("1252LATIN1")}) {
    for (const std::string& a : texts) {
      for (const std::string& b : texts) {
        // The arrays are not initialised and memcmp reads all 16 bytes, so SortKey() must fill the
        // whole key, past the end of the text as well.
        uint8_t ka[16], kb[16];
        c.SortKey(U(a), ka, true);
        c.SortKey(U(b), kb, true);
        const int by_key = std::memcmp(ka, kb, sizeof(ka));
        const int by_text = c.Compare(U(a), U(b), true);
        // The sign of memcmp is matched against the value itself, so Compare() has to return
        // exactly -1, 0 or 1.
        EXPECT_EQ((by_key > 0) - (by_key < 0), by_text) << a << " vs " << b;
      }
    }
  }
}

TEST(Utf, ConversionsCutAtWholeCharacters) {
  const char16_t lone_high[] = {0xD800, u'A'};
  uint8_t out[8] = {};
  // Both sizes are in bytes here: 4 means two UTF-16 units. The lone surrogate becomes '?' without
  // swallowing the 'A' after it.
  EXPECT_EQ(Utf16ToUtf8(out, lone_high, sizeof(out), 4), 2u);
  EXPECT_EQ(out[0], '?');
  EXPECT_EQ(out[1], 'A');
  const char16_t pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(Utf16ToUtf8(out, pair, sizeof(out), 4), 4u);
  EXPECT_EQ(out[0], 0xF0);
  const std::string three = "\xC3\xA9\xC3\xA9\xC3\xA9";
  const char16_t wide[] = {0xE9, 0xE9, 0xE9};
  size_t consumed = 0;
  // Sizes are now in units for the input and bytes for the output. Five bytes less the terminator
  // leave four, enough for two characters of two bytes; the third is not begun, so two units are
  // consumed.
  EXPECT_EQ(WideToUtf8Buf(out, 5, wide, 3, true, &consumed), 4u);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(consumed, 2u);
  char16_t units[4] = {};
  const std::string smile = "a\xF0\x9F\x98\x80";
  // The emoji needs a surrogate pair. After 'a' one unit is left, so nothing of it is written;
  // with room for three and no terminator asked for, all fits.
  EXPECT_EQ(Utf8ToWideBuf(units, 2, U(smile).data(), 5, false, nullptr), 1u);
  EXPECT_EQ(Utf8ToWideBuf(units, 3, U(smile).data(), 5, false, nullptr), 3u);
  EXPECT_EQ(Utf8ToWideLength(U(smile).data(), 5), 3u);
  const std::string bad = "\x80z";
  EXPECT_EQ(Utf8ToUtf16(units, U(bad).data(), 8, 2), 4u);
  EXPECT_EQ(units[0], u'?');
  EXPECT_EQ(units[1], u'z');
}

// ASCII, a NUL inside the length, multi-byte characters and a room that cuts: what is written,
// what is consumed, and that the measure agrees with a conversion that took everything.
TEST(Utf, Utf8ToWideStopsAtNulRoomAndWholeCharacters) {
  struct Case {
    std::string text;
    size_t room;
    std::u16string expected;
    size_t consumed;
  };
  // The room counts the terminator, so 4 units take "abc". The NUL case builds its string with an
  // explicit length, or the literal would end at "ab". In the last case the stray 0x80 takes the
  // 'y' with it: three bytes are consumed for "x?". Literals are split so that the 'b' is not read
  // as part of the hex escape.
  const Case cases[] = {
      {"abc", 8, u"abc", 3},
      {std::string("ab\0cd", 5), 8, u"ab", 2},
      {"abcdef", 4, u"abc", 3},
      {"a\xC3\xA9"
       "b",
       8, u"a\u00E9b", 4},
      {"a\xC3\xA9"
       "b",
       2, u"a", 1},
      {"\xE2\x82\xACx", 8, u"\u20ACx", 4},
      {"x\x80y", 8, u"x?", 3},
  };
  for (const Case& c : cases) {
    char16_t out[8] = {};
    size_t consumed = 0;
    const size_t written = Utf8ToWideBuf(out, c.room, U(c.text).data(),
                                         static_cast<uint32_t>(c.text.size()), true, &consumed);
    EXPECT_EQ(std::u16string(out, written), c.expected) << c.text;
    EXPECT_EQ(out[written], u'\0') << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
    // The measure knows no room limit, so it can be compared only when the conversion consumed the
    // whole text.
    if (consumed == c.text.size()) {
      EXPECT_EQ(Utf8ToWideLength(U(c.text).data(), static_cast<uint32_t>(c.text.size())), written);
    }
  }
}

class CharCellTest : public test::EngineOperation {};

TEST_F(CharCellTest, CursorParsesIntegersAndCellsStep) {
  const Collation c = Utf8("1252LATIN1");
  auto parse = [&](std::string text, int base, int64_t& v) {
    // The cursor works on the caller's bytes through a non-const pointer, hence the text passed by
    // value.
    CharCursor cursor(c, reinterpret_cast<uint8_t*>(text.data()), text.size());
    return cursor.ParseInt(base, v);
  };
  int64_t v = 0;
  EXPECT_TRUE(parse(" -42", 10, v));
  EXPECT_EQ(v, -42);
  // A trailing blank makes the parse fail, but the number read up to there is still stored.
  EXPECT_FALSE(parse("42 ", 10, v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(parse("ff", 16, v));
  EXPECT_EQ(v, 255);
  EXPECT_FALSE(parse("4a", 10, v));
  std::string text = "h\xC3\xA9llo";
  CharCursor cursor(c, reinterpret_cast<uint8_t*>(text.data()), text.size());
  EXPECT_EQ(cursor.CharCount(), 5u);
  CharCell cell;
  ASSERT_TRUE(cursor.CharAt(1, cell));
  EXPECT_EQ(cell.Raw(), 0xE9u);
  EXPECT_TRUE(cell.IsLetter(c));
  cell.ToUpper(c);
  EXPECT_EQ(cell.Raw(), 0xC9u);
  CharCell a;
  a.SetByte(c, 'a');
  // Next() follows the collation, not the code points: 'A' is the neighbour above 'a' although its
  // code is lower.
  ASSERT_TRUE(a.Next(c, true));
  EXPECT_EQ(a.Raw(), static_cast<uint32_t>('A'));
  ASSERT_TRUE(a.Previous(c, true));
  EXPECT_EQ(a.Raw(), static_cast<uint32_t>('a'));
  CharCell cjk;
  const std::string han = "\xE4\xB8\x80";
  cjk.Load(c, U(han));
  // Outside the code page there are no table weights to follow, so the step is to the next code
  // point.
  ASSERT_TRUE(cjk.Next(c, true));
  EXPECT_EQ(cjk.Raw(), 0x4E01u);
  EXPECT_FALSE(cjk.IsLetter(c));
}

TEST_F(CharCellTest, ByteModeCellsStepTheirLastByte) {
  const Collation sjis = Bytes("932JPN");
  const std::string kanji = "\x82\xA0";
  CharCell cell;
  ASSERT_EQ(cell.Load(sjis, U(kanji)), 2u);
  EXPECT_EQ(cell.Length(sjis), 2u);
  // The lead byte 0x82 stays and the second byte moves: 0xA0 to 0xA1, then back twice to 0x9F.
  ASSERT_TRUE(cell.Next(sjis, true));
  EXPECT_EQ(cell.Byte(sjis, 1), 0xA1);
  ASSERT_TRUE(cell.Previous(sjis, true));
  ASSERT_TRUE(cell.Previous(sjis, true));
  EXPECT_EQ(cell.Byte(sjis, 1), 0x9F);
  EXPECT_TRUE(cell.IsLetter(sjis));
  // A lead byte cut off by the end of the text loads as '?'.
  ASSERT_EQ(cell.Load(sjis, U("\x82")), 1u);
  EXPECT_EQ(cell.Raw(), static_cast<uint32_t>('?'));
  const Collation latin1 = Bytes("1252LATIN1");
  cell.SetByte(latin1, 'z');
  cell.ToUpper(latin1);
  EXPECT_EQ(cell.Raw(), static_cast<uint32_t>('Z'));
}

TEST_F(CharCellTest, DatabaseCharsetCopiesWholeCharacters) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC";
  uint8_t out[8] = {};
  bool truncated = false;
  // The characters take 1, 2 and 3 bytes. Room for five less the terminator leaves four, so the
  // copy ends after the second character, at three bytes.
  EXPECT_EQ(CopyWholeChars(out, 5, U(text).data(), 6, true, &truncated, Utf8CharLength), 3u);
  EXPECT_TRUE(truncated);
  // Five bytes without a terminator still end inside the three-byte euro sign, so the prefix is
  // again three.
  EXPECT_EQ(WholeCharPrefix(U(text).data(), 6, 5), 3u);
  char16_t wide[8];
  EXPECT_EQ(DbToWideChars(wide, 8, U(text).data(), 6, true, nullptr), 3u);
  EXPECT_EQ(wide[2], 0x20AC);
  WideStringArg arg(u"\u00e9t\u00e9");
  EXPECT_STREQ(arg.ToDatabaseCharset(), "\xC3\xA9t\xC3\xA9");
  settings_.BindCollation(LookupCollationRecord("1252LATIN1"), false);
  SetAnsiCodePage(1252);
  EXPECT_EQ(WideToDbChars(out, 8, u"\u20ac\u00e9", 2, true, nullptr), 2u);
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[1], 0xE9);
  // The page is set through a free function and not through settings_, so the test restores it
  // itself.
  SetAnsiCodePage(kUtf8CodePage);
}

// A double-byte ANSI page converts through the system: Shift_JIS here, cut only between
// characters both ways.
TEST_F(CharCellTest, DoubleByteAnsiCodePageConvertsWholeCharacters) {
  settings_.BindCollation(LookupCollationRecord("932JPN"), false);
  SetAnsiCodePage(932);
  uint8_t out[8] = {};
  size_t consumed = 0;
  // Two characters of two bytes and one of a single byte make five; the terminator is written but
  // not counted.
  EXPECT_EQ(WideToDbChars(out, sizeof(out), u"\u65e5\u672ca", 3, true, &consumed), 5u);
  EXPECT_EQ(consumed, 3u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6),
            (std::vector<uint8_t>{0x93, 0xFA, 0x96, 0x7B, 0x61, 0x00}));
  EXPECT_EQ(WideToDbCharLength(u"\u65e5\u672ca", 3), 5u);
  // Room for three bytes and the terminator: the second character does not fit whole.
  EXPECT_EQ(WideToDbChars(out, 4, u"\u65e5\u672ca", 3, true, &consumed), 2u);
  EXPECT_EQ(consumed, 1u);

  const uint8_t sjis[] = {0x93, 0xFA, 0x96, 0x7B, 0x61};
  char16_t wide[8] = {};
  EXPECT_EQ(DbToWideChars(wide, 8, sjis, 5, true, &consumed), 3u);
  EXPECT_EQ(std::u16string(wide), u"\u65e5\u672ca");
  EXPECT_EQ(consumed, 5u);
  // A lead byte cut off by the end is one character that does not convert.
  EXPECT_EQ(DbToWideChars(wide, 8, sjis, 3, true, &consumed), 2u);
  // 0x93 0xFA converts to U+65E5. The leftover 0x96 counts as the second character and is consumed
  // too, which makes three bytes.
  EXPECT_EQ(wide[0], 0x65E5);
  EXPECT_EQ(consumed, 3u);
  // The synchronization server is told the page by this name.
  EXPECT_STREQ(AnsiCodePageCharsetName(), "Windows-31J");
  SetAnsiCodePage(kUtf8CodePage);
  EXPECT_STREQ(AnsiCodePageCharsetName(), "UTF-8");
}

TEST(AnsiCharsetNames, NamesThePagesTheServerKnowsAndWestern1252ForOthers) {
  struct Case {
    uint32_t code_page;
    const char* name;
  };
  // 1258 and 437 are the pages that fall back to windows-1252.
  for (const Case& c : {Case{874, "TIS-620"},
                        {936, "GBK"},
                        {949, "IBM949"},
                        {1250, "windows-1250"},
                        {1257, "windows-1257"},
                        {20936, "GB2312"},
                        {28591, "ISO_8859-1:1987"},
                        {28605, "ISO-8859-15"},
                        {51932, "EUC_JAPAN"},
                        {51949, "EUC-KR"},
                        {1258, "windows-1252"},
                        {437, "windows-1252"}}) {
    EXPECT_STREQ(AnsiCodePageCharsetName(c.code_page), c.name) << c.code_page;
  }
}

}  // namespace
}  // namespace zm
