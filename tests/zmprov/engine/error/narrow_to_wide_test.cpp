/*
 * Checks the UTF-8 to UTF-16 conversion at the limits of its output buffer, and both directions on
 * malformed text, where a substitute character appears and the rest still converts.
 */
#include "zmprov/engine/error/narrow_to_wide.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zm {
namespace {

// "a", U+00E9, U+1F600 (a surrogate pair): five units in all.
constexpr std::string_view kMixed = "a\xC3\xA9\xF0\x9F\x98\x80";

TEST(NarrowToWideTest, CutsOnlyBetweenCharactersAndCountsTheWholeText) {
  struct Case {
    size_t capacity;
    std::u16string kept;
  };
  // The capacity includes the terminator. With 4 units, "a" and U+00E9 leave one unit besides the
  // terminator, too few for the pair, so the text kept is the same as with 3.
  for (const Case& c : {Case{5, u"a\u00E9\U0001F600"}, Case{4, u"a\u00E9"}, Case{3, u"a\u00E9"},
                        Case{2, u"a"}, Case{1, u""}}) {
    std::array<char16_t, 8> out;
    out.fill(u'#');
    EXPECT_EQ(NarrowToWideBounded(kMixed, std::span(out.data(), c.capacity)), 4u) << c.capacity;
    EXPECT_EQ(std::u16string(out.data()), c.kept) << c.capacity;
  }
  EXPECT_EQ(NarrowToWideBounded(kMixed, {}), 4u);
}

TEST(NarrowToWideTest, MalformedBytesBecomeReplacementCharacters) {
  std::array<char16_t, 8> out{};
  NarrowToWideBounded("x\xFFy", out);
  EXPECT_EQ(std::u16string(out.data()), u"x\uFFFDy");
}

TEST(NarrowToWideTest, LoneSurrogatesNarrowToQuestionMarks) {
  EXPECT_EQ(WideToNarrow(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  const char16_t lone[] = {u'k', 0xD800, u'e', 0xDC00, 0};
  EXPECT_EQ(WideToNarrow(lone), "k?e?");
  const char16_t trailing_high[] = {u'z', 0xDBFF, 0};
  EXPECT_EQ(WideToNarrow(trailing_high), "z?");
}

}  // namespace
}  // namespace zm
