/*
 * Checks the text opcodes through the fixture's Run and drives the LIKE matcher directly, first
 * compiling a pattern and then matching text against it. Many cases use a two-byte letter to tell
 * character counts from byte counts. Others pin what happens at the edges: depending on the
 * opcode, an odd position or length gives an empty string, NULL or an error code. The last tests
 * cover pattern positions and the key bounds derived from a pattern's fixed prefix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zmprov/query/functions/call_fixture.h"
#include "zmprov/engine/collation/collation.h"
#include "zmprov/query/functions/string/like_pattern.h"

namespace zm::test {
namespace {

class StringFunctions : public CallTest {
 protected:
  // The null check keeps an empty string apart from NULL, which many cases here depend on. A
  // narrow width is passed only where cutting is the point of the test.
  std::string S(uint8_t op, std::vector<Arg> args, uint16_t width = 100) {
    Result r = Run(op, SqlType::kVarchar, width, std::move(args));
    EXPECT_FALSE(r.null);
    return r.Str();
  }
  int32_t I(uint8_t op, std::vector<Arg> args) {
    Result r = Run(op, SqlType::kInteger, 0, std::move(args));
    EXPECT_FALSE(r.null);
    return r.I();
  }
};

TEST_F(StringFunctions, CharacterPositionsAndCuts) {
  EXPECT_TRUE(Run(7, SqlType::kSmallint, 0, {Text("")}).null);
  EXPECT_EQ(Run(7, SqlType::kSmallint, 0, {Text("A")}).S(), 65);
  EXPECT_TRUE(Run(7, SqlType::kSmallint, 0, {Text("\xC3\xA9")}).null);  // a two-byte character
  // 256 is one above the largest single byte value.
  EXPECT_TRUE(Run(17, SqlType::kVarchar, 1, {Small(256)}).null);
  EXPECT_EQ(S(17, {Small(65)}), "A");
  EXPECT_EQ(I(18, {Text("h\xC3\xA9llo")}), 5);
  // The same text has five characters but six bytes, because the accented letter takes two.
  EXPECT_EQ(I(13, {Text("h\xC3\xA9llo")}), 6);
  // For a value that is not text the size is its storage, eight bytes for a double.
  EXPECT_EQ(I(13, {Dbl(1)}), 8);
  EXPECT_EQ(S(61, {Text("abc"), Int(0)}), "");
  // The count is in characters: two of them are three bytes here.
  EXPECT_EQ(S(61, {Text("h\xC3\xA9llo"), Int(2)}), "h\xC3\xA9");
  EXPECT_EQ(S(93, {Text("abc"), Int(0)}), "");
  EXPECT_EQ(S(93, {Text("abc"), Int(5)}), "abc");
  EXPECT_EQ(S(93, {Text("abcdef"), Int(2)}), "ef");
  // substr over characters.
  EXPECT_EQ(S(126, {Text("abcdef"), Int(0), Int(3)}), "ab");
  // Position 0 is a place before the first character and uses up one unit of length: positions 0
  // and 1 are asked for, and only 1 exists.
  EXPECT_EQ(S(126, {Text("abc"), Int(0), Int(2)}), "a");
  EXPECT_EQ(S(126, {Text("abcdef"), Int(3), Int(65535)}), "cdef");
  EXPECT_EQ(S(126, {Text("abc"), Int(2), Int(0)}), "");
  Run(126, SqlType::kVarchar, 10, {Text("abc"), Int(2), Int(-1)});
  EXPECT_EQ(Code(), -158);
  ClearError();
  // byte substrings accept negative starts and lengths.
  EXPECT_EQ(S(15, {Text("abcdef"), Int(-2), Int(2)}), "ef");
  // A negative length reaches back from the start, which is included: bytes 2 and 3.
  EXPECT_EQ(S(15, {Text("abcdef"), Int(3), Int(-2)}), "bc");
  // Start 0 acts like 1 here and costs no length, unlike substr above, where it does.
  EXPECT_EQ(S(15, {Text("abcdef"), Int(0), Int(2)}), "ab");
  EXPECT_EQ(S(15, {Text("abcdef"), Int(9), Int(2)}), "");
  EXPECT_EQ(S(15, {Text("abcdef"), Int(5), Int(10)}), "ef");
  // Text results stop at the width, never inside a character.
  EXPECT_EQ(S(126, {Text("h\xC3\xA9llo"), Int(1), Int(9)}, 2), "h");
  // The text goes in after the given position; a negative position, as in the next line, puts it
  // in front.
  EXPECT_EQ(S(56, {Int(1), Text("abc"), Text("XY")}), "aXYbc");
  EXPECT_EQ(S(56, {Int(-1), Text("abc"), Text("XY")}), "XYabc");
  // Three characters from position 2, "bcd", are removed and "XY" takes their place.
  EXPECT_EQ(S(125, {Text("abcdef"), Int(2), Int(3), Text("XY")}), "aXYef");
  // A start beyond the end gives NULL, not the unchanged text.
  EXPECT_TRUE(Run(125, SqlType::kVarchar, 10, {Text("abc"), Int(5), Int(1), Text("x")}).null);
  EXPECT_EQ(S(91, {Text("ab"), Int(3)}), "ababab");
  // The third copy is cut in the middle, since the width counts the whole result.
  EXPECT_EQ(S(91, {Text("ab"), Int(3)}, 5), "ababa");
  // Repeating nothing stays empty, however large the count.
  EXPECT_EQ(S(91, {Text(""), Int(1000000000)}), "");
  EXPECT_EQ(S(91, {Text("ab"), Int(-1)}), "");
  EXPECT_EQ(S(107, {Int(3)}), "   ");
  EXPECT_EQ(S(107, {Int(300)}, 4), "    ");
  EXPECT_EQ(S(107, {Int(-3)}), "");
}

TEST_F(StringFunctions, SearchReplaceCaseAndTrim) {
  // The search begins at position 4, but the answer counts from the start of the text.
  EXPECT_EQ(I(64, {Text("abcabc"), Text("c"), Int(4)}), 6);
  EXPECT_EQ(I(64, {Text("abcabc"), Text("c"), Int(-1)}), 3);
  EXPECT_EQ(I(64, {Text("abcabc"), Text("c"), Int(0)}), 3);
  // An empty search text is found at 1 whatever the start position.
  EXPECT_EQ(I(64, {Text("abcabc"), Text(""), Int(5)}), 1);
  EXPECT_EQ(I(64, {Text("abcabc"), Text("c"), Int(9)}), 0);
  // The first "a" begins a match that fails on the second letter; the search must try again from
  // position 2 and not skip past it.
  EXPECT_EQ(I(64, {Text("aab"), Text("ab"), Int(0)}), 2);
  EXPECT_EQ(I(64, {Text("ABC"), Text("bc"), Int(0)}), 2);  // case ignored by default
  // This opcode takes the search text first, the reverse of opcode 64.
  EXPECT_EQ(I(22, {Text("bc"), Text("abcd")}), 2);
  // Search texts of any length.
  std::string needle(300, 'n');
  // The match starts after the two letters "ab"; the arguments are given width 400 so that the 300
  // letters fit.
  EXPECT_EQ(I(64, {Text("ab" + needle + "c", 400), Text(needle, 400), Int(0)}), 3);
  EXPECT_EQ(S(92, {Text("x" + needle, 400), Text(needle, 400), Text("y")}), "xy");
  EXPECT_EQ(S(92, {Text("abcabc"), Text("bc"), Text("X")}), "aXaX");
  // Matches do not overlap: the search goes on after each replaced pair, so four letters give two
  // results.
  EXPECT_EQ(S(92, {Text("aaaa"), Text("aa"), Text("b")}), "bb");
  // An empty search text replaces nothing.
  EXPECT_EQ(S(92, {Text("abc"), Text(""), Text("X")}), "abc");
  EXPECT_EQ(S(92, {Text("ab"), Text("abc"), Text("X")}), "ab");
  EXPECT_EQ(S(139, {Text("aBc1")}), "ABC1");
  EXPECT_EQ(S(60, {Text("aBc1")}), "abc1");
  EXPECT_EQ(S(67, {Text("  a b  ")}), "a b  ");
  EXPECT_EQ(S(96, {Text("  a b  ")}), "  a b");
  EXPECT_EQ(S(136, {Text("  a b  ")}), "a b");
  EXPECT_EQ(S(136, {Text("   ")}), "");
  EXPECT_EQ(S(123, {Text("ab"), Text("cd")}, 3), "abc");
}

TEST_F(StringFunctions, CodesAndNumbersAsText) {
  Result robert = Run(106, SqlType::kSmallint, 0, {Text("Robert")});
  EXPECT_EQ(static_cast<uint16_t>(robert.S()), 30962);
  // In Soundex b and p belong to the same group, so both names get the same code.
  EXPECT_EQ(Run(106, SqlType::kSmallint, 0, {Text("Rupert")}).S(), robert.S());
  EXPECT_EQ(Run(106, SqlType::kSmallint, 0, {Text("123")}).S(), 0);
  EXPECT_EQ(Run(43, SqlType::kSmallint, 0, {Text("Robert"), Text("Rupert")}).S(), 4);
  EXPECT_EQ(Run(104, SqlType::kSmallint, 0, {Text("abc"), Text("abc")}).S(), 100);
  // Two empty texts count as identical.
  EXPECT_EQ(Run(104, SqlType::kSmallint, 0, {Text(""), Text("")}).S(), 100);
  // Worked by hand: matches a, b and d score 4 each, 12 x 200 / (4 x 8).
  EXPECT_EQ(Run(104, SqlType::kSmallint, 0, {Text("abcd"), Text("abxd")}).S(), 75);
  EXPECT_EQ(Run(104, SqlType::kSmallint, 0, {Text("abc"), Text("xyz")}).S(), 0);
  EXPECT_EQ(S(57, {Int(255)}), "000000ff");
  EXPECT_EQ(S(57, {Int(-1)}), "ffffffff");
  Arg big{std::make_shared<DataValue>(SqlType::kBigint, 0)};
  // In two's complement -2 has all bits set but the lowest, which gives fifteen f digits and an e.
  big.value->Store<int64_t>(-2);
  EXPECT_EQ(S(58, {big}), "fffffffffffffffe");
  EXPECT_EQ(I(50, {Text("ff")}), 255);
  EXPECT_EQ(I(50, {Text("7FFFFFFF")}), INT32_MAX);
  Run(50, SqlType::kInteger, 0, {Text("xyz")});
  EXPECT_EQ(Code(), -735);
  ClearError();
  // No digits at all is an error, not zero.
  Run(50, SqlType::kInteger, 0, {Text("")});
  EXPECT_EQ(Code(), -735);
  ClearError();
  // Rounds to 123.5 and pads on the left to six characters.
  EXPECT_EQ(S(122, {Dbl(123.456), Int(6), Int(1)}), " 123.5");
  // Six digits cannot fit in three places; the field is filled with stars, not cut, so a wrong
  // number is never shown.
  EXPECT_EQ(S(122, {Dbl(123456), Int(3), Int(0)}), "***");
  // Rounding to one decimal adds a digit, 99.96 to 100.0, so the fit has to be judged on the
  // rounded text.
  EXPECT_EQ(S(122, {Dbl(99.96), Int(5), Int(1)}), "100.0");
  EXPECT_EQ(S(122, {Dbl(-2.5), Int(4), Int(0)}), "  -3");
  // A negative number of decimals fills the width: "1." and eight decimals make ten characters.
  EXPECT_EQ(S(122, {Dbl(1.25), Int(10), Int(-1)}), "1.25000000");
  EXPECT_EQ(S(122, {Dbl(0.5), Int(4), Int(2)}), "0.50");
  EXPECT_TRUE(Run(122, SqlType::kVarchar, 100, {Dbl(1), Int(0), Int(0)}).null);
  // A requested width of 6 is more than the result type's 5, so the answer is NULL.
  EXPECT_TRUE(Run(122, SqlType::kVarchar, 5, {Dbl(1), Int(6), Int(0)}).null);
}

struct LikeCase {
  const char* text;
  const char* pattern;
  bool match;
};

TEST_F(StringFunctions, LikePatterns) {
  // The less obvious rows: a pattern must cover the whole text, so "ab" does not match "abc".
  // "%_%_%_%" needs at least three characters. A percent sign inside brackets is literal, an empty
  // set matches nothing, an unclosed set does not match, and a trailing hyphen in a set does not
  // stand for itself. The run of a's makes the matcher retry where each percent sign ends.
  const LikeCase cases[] = {
      {"", "", true},
      {"abc", "", false},
      {"abc", "%", true},
      {"", "%", true},
      {"a%b", "a[%]b", true},
      {"axb", "a[%]b", false},
      {"abc", "a[]c", false},
      {"abc", "a_c", true},
      {"ac", "a_c", false},
      {"b", "[a-c]", true},
      {"b", "[^a-c]", false},
      {"d", "[^a-c]", true},
      {"abc", "abc", true},
      {"ABC", "abc", true},
      {"abc", "ab", false},
      {"abcabc", "%bc", true},
      {"abcab", "%bc", false},
      {"abc", "%_%_%_%", true},
      {"ab", "%_%_%_%", false},
      {"x-", "x[a-]", false},
      {"xa", "x[a-]", true},
      {"xb", "x[ab", false},
      {"aaaaaaaaab", "%a%a%b", true},
      {"h\xC3\xA9llo", "h_llo", true},
      {"c", "[abc]", true},
      {"e", "[abc]", false},
  };
  Collation c = CurrentCollation();
  for (const LikeCase& k : cases) {
    LikeProgram program;
    std::string pattern = k.pattern;
    std::string text = k.text;
    // The return value is not looked at, because the table also holds malformed patterns; only the
    // outcome of Match counts.
    program.Compile(c, {reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size()},
                    LikeProgram::kNoEscape, false);
    EXPECT_EQ(program.Match(c, false, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
              k.match)
        << "'" << k.text << "' LIKE '" << k.pattern << "'";
  }
  // A pattern far beyond 127 letters still compiles and matches itself.
  std::string long_text(600, 'q');
  // This one object is compiled three times below, so each Compile has to replace the earlier
  // pattern completely.
  LikeProgram program;
  ASSERT_TRUE(
      program.Compile(c, {reinterpret_cast<const uint8_t*>(long_text.data()), long_text.size()},
                      LikeProgram::kNoEscape, false));
  EXPECT_TRUE(program.Match(
      c, false, {reinterpret_cast<const uint8_t*>(long_text.data()), long_text.size()}));
  // Escapes make the next meta character literal.
  std::string escaped = "a!%b";
  ASSERT_TRUE(
      program.Compile(c, {reinterpret_cast<const uint8_t*>(escaped.data()), 4}, '!', false));
  std::string hit = "a%b";
  std::string miss = "axb";
  EXPECT_TRUE(program.Match(c, false, {reinterpret_cast<const uint8_t*>(hit.data()), 3}));
  // Without the escape the percent sign would accept the x, so this case proves that it became
  // literal.
  EXPECT_FALSE(program.Match(c, false, {reinterpret_cast<const uint8_t*>(miss.data()), 3}));
  std::string bad = "a!x";
  // The escape character stands before an ordinary letter, which Compile must reject.
  EXPECT_FALSE(program.Compile(c, {reinterpret_cast<const uint8_t*>(bad.data()), 3}, '!', false));
}

TEST_F(StringFunctions, PatternIndex) {
  // The position is where the matched part starts, not counting what a leading percent sign skips.
  // Without a trailing percent sign the match must reach the end of the text: "%c" gives 3 for
  // "abc", while "ab" gives 0.
  const struct {
    const char* pattern;
    const char* text;
    int32_t position;
  } cases[] = {
      {"%b%", "abc", 2}, {"%c", "abc", 3}, {"a_c", "abc", 1},  {"a_c", "xbc", 0},
      {"abc", "abc", 1}, {"%", "abc", 1},  {"%b%", "", 0},     {"ab", "abc", 0},
      {"%z%", "abc", 0}, {"[]", "abc", 0}, {"%[c]", "abc", 3},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(I(86, {Text(k.pattern), Text(k.text)}), k.position)
        << "patindex('" << k.pattern << "', '" << k.text << "')";
  }
}

TEST_F(StringFunctions, LikePrefixBounds) {
  std::array<uint8_t, 16> low{};
  std::array<uint8_t, 16> high{};
  std::string pattern = "abc%";
  // Set before the bounds are computed, to agree with the case-sensitive comparisons further down.
  settings_.case_sensitive = true;
  ASSERT_TRUE(DsLikePrefixBounds(low.size(), low.data(), high.size(), high.data(),
                                 {reinterpret_cast<const uint8_t*>(pattern.data()), 4}));
  // The last character becomes its neighbours in collation order.
  ASSERT_EQ(low[0], 3);
  // Byte 0 of each buffer holds the length, and the text starts at offset 2.
  ASSERT_EQ(high[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(low.data() + 2), 2), "ab");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(high.data() + 2), 2), "ab");
  Collation c = CurrentCollation();
  // Three bytes only, so the percent sign is left out and the bounds are compared with the plain
  // prefix "abc".
  std::span<const uint8_t> text{reinterpret_cast<const uint8_t*>(pattern.data()), 3};
  EXPECT_LT(c.Compare({low.data() + 2, 3}, text, true), 0);
  EXPECT_GT(c.Compare({high.data() + 2, 3}, text, true), 0);
  std::string none = "%abc";
  // A pattern that starts with a percent sign has no fixed prefix, so there are no bounds to give.
  EXPECT_FALSE(DsLikePrefixBounds(low.size(), low.data(), high.size(), high.data(),
                                  {reinterpret_cast<const uint8_t*>(none.data()), 4}));
}

}  // namespace
}  // namespace zm::test
