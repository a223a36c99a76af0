/*
 * Runs OptionList::Parse over short option texts and checks the nodes it builds, then exercises
 * lookup, typed reading and writing back. Parsing splits the text into key and value nodes.
 * LastMatch picks one of them by key and updates its flags, and OptionNode turns the value text
 * into numbers, booleans or ranges. ToText goes the other way, from nodes to text. The lists are
 * local to each test, so no state passes between tests.
 */
#include "zmprov/engine/options/option_list.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zm {
namespace {

TEST(OptionListTest, ParsesEntriesQuotesAndBrackets) {
  OptionList list;
  // Empty entries between semicolons make no node, and blanks around key and value are dropped.
  // The quotes keep the inner semicolon from ending the third value, so three nodes result.
  ASSERT_EQ(list.Parse("DBF=a.zdb;;  UID = TXT ;CON='x;y'"), OptionResult::kOk);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Nodes()[0]->Key(), "DBF");
  EXPECT_EQ(list.Nodes()[0]->Value(), "a.zdb");
  EXPECT_EQ(list.Nodes()[1]->Key(), "UID");
  EXPECT_EQ(list.Nodes()[1]->Value(), "TXT");
  EXPECT_EQ(list.Nodes()[2]->Value(), "x;y");
  EXPECT_EQ(list.Nodes()[2]->quote(), '\'');
  EXPECT_TRUE(list.Nodes()[2]->flags() & OptionNode::kQuoted);

  OptionList brackets;
  // Brackets also hide a semicolon, and a value may go on after a closing bracket: both groups
  // stay in one value.
  ASSERT_EQ(brackets.Parse("K=(a;b){c}"), OptionResult::kOk);
  ASSERT_EQ(brackets.Count(), 1u);
  EXPECT_EQ(brackets.Nodes()[0]->Value(), "(a;b){c}");
  std::string_view before, inside;
  // Only the first group is split off here. Nothing stands ahead of it, so the text before is
  // empty.
  ASSERT_EQ(brackets.Nodes()[0]->ReadBracketedValue(before, inside), OptionResult::kOk);
  EXPECT_EQ(before, "");
  EXPECT_EQ(inside, "a;b");

  // A quote that does not end the value is an ordinary character.
  OptionList odd;
  ASSERT_EQ(odd.Parse("A='x'y;B=2"), OptionResult::kOk);
  EXPECT_EQ(odd.Nodes()[0]->Value(), "'x'y");
}

TEST(OptionListTest, SyntaxErrors) {
  const struct {
    const char* text;
    OptionResult result;
    size_t nodes;
  } cases[] = {
      {"A=1;B", OptionResult::kSyntax, 1},      {"A='abc", OptionResult::kUnterminated, 0},
      {"A=(x", OptionResult::kUnterminated, 0}, {" ;; ;", OptionResult::kOk, 0},
      {"=5", OptionResult::kSyntax, 0},
  };
  // The node count shows what survives a failure: "A=1;B" keeps A although B has no equals sign,
  // while an unterminated value adds no node.
  for (const auto& c : cases) {
    OptionList list;
    EXPECT_EQ(list.Parse(c.text), c.result) << c.text;
    EXPECT_EQ(list.Count(), c.nodes) << c.text;
  }
  OptionList list;
  list.Parse("A=1; B");
  // Offset 4 is the blank right after the semicolon, where the faulty entry begins, not the B at
  // offset 5.
  EXPECT_EQ(list.ErrorPosition(), 4u);
}

TEST(OptionListTest, LastMatchPrefersPrefixedThenLater) {
  OptionList list;
  ASSERT_EQ(list.Parse("A=1;A=2"), OptionResult::kOk);
  // The key is matched without regard to case and the later entry wins. The marks clear kUnread on
  // the winner and flag the earlier one as a duplicate.
  EXPECT_EQ(list.LastMatch("a", OptionList::kMarkRead | OptionList::kMarkDuplicates),
            list.Nodes()[1].get());
  EXPECT_TRUE(list.Nodes()[0]->flags() & OptionNode::kDuplicate);
  EXPECT_FALSE(list.Nodes()[1]->flags() & OptionNode::kUnread);

  OptionList tagged;
  ASSERT_EQ(tagged.Parse("tls_port=1;port=2;x_port=3"), OptionResult::kOk);
  const std::array<std::string_view, 2> prefixes{"tls", "!x"};
  // A plain prefix lets tls_port answer for port; one starting with "!" excludes its entries. The
  // prefixed entry wins although port=2 comes later in the text.
  tagged.FlagPrefixedKeys(prefixes, {});
  EXPECT_EQ(tagged.LastMatch("port", 0)->Value(), "1");
  EXPECT_TRUE(tagged.Nodes()[2]->flags() & OptionNode::kExcluded);
}

TEST(OptionListTest, TypedReaders) {
  const struct {
    const char* value;
    bool suffix;
    OptionResult result;
    uint32_t expected;
  } numbers[] = {
      {"64K", true, OptionResult::kOk, 65536},    {"5G", true, OptionResult::kOk, 4294967295u},
      {"12Q", true, OptionResult::kWrongType, 0}, {"0x10", false, OptionResult::kOk, 16},
      {"010", false, OptionResult::kOk, 8},       {"5k", false, OptionResult::kWrongType, 0},
      {"", false, OptionResult::kWrongType, 0},   {"2m", true, OptionResult::kOk, 2097152},
  };
  // Suffixes count in powers of 1024, so 64K is 64 * 1024 = 65536. 5G would be 5368709120, which
  // does not fit in 32 bits and is held at 4294967295 without an error. A leading 0 means octal,
  // so 010 is 8.
  for (const auto& n : numbers) {
    OptionNode node("k", n.value, 0);
    uint32_t out = 0;
    EXPECT_EQ(node.GetUnsigned(out, n.suffix), n.result) << n.value;
    if (n.result == OptionResult::kOk) {
      EXPECT_EQ(out, n.expected) << n.value;
    }
  }
  bool b = false;
  EXPECT_EQ(OptionNode("k", "TRUE", 0).GetBool(b), OptionResult::kOk);
  EXPECT_TRUE(b);
  EXPECT_EQ(OptionNode("k", "Off", 0).GetBool(b), OptionResult::kOk);
  EXPECT_FALSE(b);
  EXPECT_EQ(OptionNode("k", "maybe", 0).GetBool(b), OptionResult::kWrongType);
  uint32_t low = 0, high = 0;
  // The dash splits the value into both ends of a range.
  EXPECT_EQ(OptionNode("k", "3-9", 0).ReadValue(low, high), OptionResult::kOk);
  EXPECT_EQ(low, 3u);
  EXPECT_EQ(high, 9u);
}

TEST(OptionListTest, ToTextWritesQuotesAndSizes) {
  OptionList list;
  list.Append("A", "1");
  list.Append("B", "x", '\'');
  // An empty buffer asks for the size: 4 for "A=1;", 6 for "B='x';" and 1 for the terminator make
  // 11.
  EXPECT_EQ(list.ToText({}, ';'), 11u);
  std::array<char, 11> out{};
  EXPECT_EQ(list.ToText(out, ';'), 11u);
  EXPECT_STREQ(out.data(), "A=1;B='x';");
  std::array<char, 4> small{};
  // Four bytes hold three characters and the terminator, so the text is cut but still ends
  // properly.
  list.ToText(small, ';');
  EXPECT_STREQ(small.data(), "A=1");
}

TEST(OptionListTest, PlainValues) {
  EXPECT_TRUE(ParameterValueIsPlain("secret"));
  // Not plain are an empty value, a blank at either end, a semicolon, a leading quote and a tab.
  for (const char* bad : {"", " a", "a ", "a;b", "\"a", "'a", "a\tb"}) {
    EXPECT_FALSE(ParameterValueIsPlain(bad)) << bad;
  }
}

}  // namespace
}  // namespace zm
