#include "zmprov/query/eval/plain_like.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zmprov/engine/collation/collation_record.h"
#include "zmprov/query/functions/string/like_pattern.h"

namespace zm {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Collation ByteCollation(const char* name) { return Collation{LookupCollationRecord(name), false}; }
// A collation over UTF-8 text decoded to code points.
Collation Utf8Collation(const char* name) { return Collation{LookupCollationRecord(name), true}; }

struct LikeCase {
  const char* collation;
  bool utf8;
  bool case_sensitive;
  std::string text;
  std::string pattern;
  bool match;
};

TEST(PlainLikeTest, MatchesByTheCollationsWeights) {
  const std::vector<LikeCase> cases = {
      {"UTF8BIN", false, false, "xx77yy", "%77%", true},
      {"UTF8BIN", false, false, "x7y7", "%77%", false},
      {"UTF8BIN", false, false, "ABC", "a_c", true},
      {"UTF8BIN", false, true, "ABC", "a_c", false},
      {"UTF8BIN", false, true, "abc", "abc%", true},
      {"UTF8BIN", false, true, "abc ", "abc", false},  // a trailing blank is a character here
      {"UTF8BIN", false, true, "", "", true},
      {"UTF8BIN", false, true, "a", "", false},
      {"UTF8BIN", false, true, "", "%", true},
      {"UTF8BIN", false, true, "", "_", false},
      // One '_' takes a whole character of two bytes; a character cut off reads as '?'.
      {"UTF8BIN", false, true, "a\xC3\xA9z", "a_z", true},
      {"UTF8BIN", false, true, "a\xC3\xA9z", "a__z", false},
      {"UTF8BIN", false, true, "ab\xC3", "ab?", true},
      {"UTF8BIN", false, true, "ab\xC3", "%b_", true},
      // The second byte of a double-byte character is no character of its own.
      {"932JPN", false, true, "\x81\x41", "%A%", false},
      {"932JPN", false, true,
       "\x81\x41"
       "A",
       "%A", true},
      // Accents weigh as their letter here, so the accented character matches the plain one,
      // as a byte of the code page and decoded from UTF-8.
      {"1252LATIN1", false, false, "caf\xE9", "%cafe", true},
      {"1252LATIN1", false, false, "CAF\xC9", "cafe", true},
      {"1252LATIN1", true, false, "caf\xC3\xA9", "%cafe", true},
      {"1252LATIN1", true, false, "caf\xC3\xA9", "caf_", true},
      {"1252LATIN1", true, false, "caf\xC3\xA9", "caf__", false},
      {"1252LATIN1", true, true, "ABC", "abc", false},
  };
  for (const LikeCase& c : cases) {
    const Collation collation = c.utf8 ? Utf8Collation(c.collation) : ByteCollation(c.collation);
    PlainLike plain;
    plain.Compile(collation, c.case_sensitive, Bytes(c.pattern));
    ASSERT_TRUE(plain.Usable(collation, c.case_sensitive)) << c.pattern;
    EXPECT_EQ(plain.Match(Bytes(c.text)), c.match)
        << c.collation << " '" << c.text << "' LIKE '" << c.pattern << "'";
  }
}

TEST(PlainLikeTest, LeavesOtherPatternsAndSettingsToTheFullMatcher) {
  const Collation binary = ByteCollation("UTF8BIN");
  PlainLike plain;
  for (const char* pattern : {"[ab]%", "%\xC3\xA9%", "a[^b]"}) {
    plain.Compile(binary, true, Bytes(pattern));
    EXPECT_FALSE(plain.Usable(binary, true)) << pattern;
  }
  plain.Compile(binary, true, Bytes("a%"));
  EXPECT_TRUE(plain.Usable(binary, true));
  EXPECT_FALSE(plain.Usable(binary, false));
  EXPECT_FALSE(plain.Usable(ByteCollation("1252LATIN1"), true));
  EXPECT_FALSE(plain.Usable(Utf8Collation("UTF8BIN"), true));
}

// The plain form gives the general matcher's answer for every pattern it takes, over texts with
// multi-byte, cut, invalid and accented characters, in single- and double-byte collations and
// over decoded UTF-8.
TEST(PlainLikeTest, AgreesWithTheFullMatcher) {
  const std::string pattern_chars = "aA7%_? ";
  const std::string text_chars =
      std::string("aA7 ?eE") + "\x81\x41\xC3\xA9\xE9\x89\xF0" + std::string(1, '\0');
  std::mt19937 random(7);
  const auto pick = [&](const std::string& from, size_t max_length) {
    std::string s(random() % (max_length + 1), ' ');
    for (char& ch : s) ch = from[random() % from.size()];
    return s;
  };
  constexpr int kRounds = 20000;
  constexpr size_t kPatternLength = 5;
  constexpr size_t kTextLength = 7;
  int matched = 0;
  struct Setting {
    const char* name;
    bool utf8;
  };
  for (const Setting& setting :
       {Setting{"UTF8BIN", false}, Setting{"1252LATIN1", false}, Setting{"932JPN", false},
        Setting{"1252LATIN1", true}, Setting{"1252LT1ACC", true}}) {
    const char* name = setting.name;
    const Collation collation =
        setting.utf8 ? Utf8Collation(setting.name) : ByteCollation(setting.name);
    for (const bool case_sensitive : {false, true}) {
      for (int round = 0; round < kRounds; ++round) {
        const std::string pattern = pick(pattern_chars, kPatternLength);
        const std::string text = pick(text_chars, kTextLength);
        PlainLike plain;
        plain.Compile(collation, case_sensitive, Bytes(pattern));
        ASSERT_TRUE(plain.Usable(collation, case_sensitive));
        LikeProgram full;
        ASSERT_TRUE(full.Compile(collation, Bytes(pattern), LikeProgram::kNoEscape, false));
        const bool expected = full.Match(collation, case_sensitive, Bytes(text));
        ASSERT_EQ(plain.Match(Bytes(text)), expected)
            << name << " " << case_sensitive << " '" << text << "' LIKE '" << pattern << "'";
        matched += expected ? 1 : 0;
      }
    }
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(matched, kRounds / 10);
}

}  // namespace
}  // namespace zm
