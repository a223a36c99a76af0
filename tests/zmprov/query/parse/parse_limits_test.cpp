/*
 * Feeds the parser generated SQL around its limits and checks the SQLCODE: -685 when nesting or
 * operand copies go too deep, -78 when the arena is full, 0 for long text that fits. The last test
 * queries the action and goto tables directly, using a shift action as the next state.
 */
#include <gtest/gtest.h>

#include <string>

#include "zmprov/query/parse/parse_actions.h"
#include "zmprov/query/parse/parse_text.h"

namespace {

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(ParseLimits, DeepNestingFailsWithParseStackNotACrash) {
  zm::SqlStatement statement;
  std::string param;
  const std::string text = "SELECT " + Repeat("(", 1100) + "1" + Repeat(")", 1100);
  EXPECT_EQ(zm::DsParseStatement(statement, text, &param), -685);
  EXPECT_EQ(param, "parse stack");

  zm::SqlStatement shallow;
  const std::string ok = "SELECT " + Repeat("(", 100) + "1" + Repeat(")", 100);
  EXPECT_EQ(zm::DsParseStatement(shallow, ok), 0);
}

// Left recursion can reduce after each item, so the parse stack stays flat however long the chain
// grows.
TEST(ParseLimits, LeftRecursiveChainsParseAtAnyLength) {
  zm::SqlStatement ors;
  EXPECT_EQ(zm::DsParseStatement(ors, "SELECT 1 FROM t WHERE a = 0" + Repeat(" OR a = 1", 10000)),
            0);
  zm::SqlStatement list;
  EXPECT_EQ(
      zm::DsParseStatement(list, "SELECT 1 FROM t WHERE a IN (0" + Repeat(", 1", 20000) + ")"), 0);
  zm::SqlStatement sums;
  EXPECT_EQ(zm::DsParseStatement(sums, "SELECT a" + Repeat(" + a", 20000)), 0);
}

// Each AND waits on the stack for its right side, so depth grows with length: 300 fit, 600 do not.
TEST(ParseLimits, RightRecursiveAndReachesParseStackAtAFewHundred) {
  zm::SqlStatement few;
  EXPECT_EQ(zm::DsParseStatement(few, "SELECT 1 FROM t WHERE a = 0" + Repeat(" AND a = 1", 300)),
            0);
  zm::SqlStatement many;
  EXPECT_EQ(zm::DsParseStatement(many, "SELECT 1 FROM t WHERE a = 0" + Repeat(" AND a = 1", 600)),
            -685);
}

TEST(ParseLimits, CopiesOfDeepOperandsFailCleanly) {
  // BETWEEN copies its operand; a chain too deep to copy fails instead of overflowing the stack.
  zm::SqlStatement deep;
  EXPECT_EQ(zm::DsParseStatement(
                deep, "SELECT 1 FROM t WHERE a" + Repeat(" + a", 5000) + " BETWEEN 1 AND 2"),
            -685);
  // Nested BETWEENs double their copies; the arena bound stops them with -78.
  zm::SqlStatement nested(size_t{1} << 20);
  std::string text = "a";
  // Wraps the previous text each time: a, (a BETWEEN 1 AND 2), ((a BETWEEN 1 AND 2) BETWEEN 1 AND
  // 2). Doubling over 40 levels would need about 2^40 copies of a.
  for (int i = 0; i < 40; ++i) text = "(" + text.append(" BETWEEN 1 AND 2)");
  EXPECT_EQ(zm::DsParseStatement(nested, "SELECT 1 FROM t WHERE " + text), -78);
}

TEST(ParseLimits, TextStopsAtItsFirstNul) {
  zm::SqlStatement statement;
  // The explicit length 17 keeps the NUL and the garbage in the string; a plain literal would end
  // at the NUL.
  EXPECT_EQ(zm::DsParseStatement(statement, std::string("SELECT 1\0 garbage", 17)), 0);
  zm::SqlStatement empty;
  EXPECT_EQ(zm::DsParseStatement(empty, std::string("\0SELECT 1", 9)), -131);
}

}  // namespace

namespace {

TEST(ParseTables, ActionAndGotoLookUps) {
  int action = 0;
  // The first state shifts SELECT and refuses an identifier such as SELEC.
  ASSERT_EQ(zm::DsParseAction(zm::kKwSelect, 0, &action), 0);
  EXPECT_GT(action, 0);
  EXPECT_LT(action, zm::kParseReduceBase);
  EXPECT_EQ(zm::DsParseAction(zm::kTokIdentifier, 0, &action), zm::kParseSyntaxError);
  // After SELECT an empty DISTINCT is reduced; its goto leads on from the SELECT state.
  const int after_select = action = 0;
  int shift = 0;
  zm::DsParseAction(zm::kKwSelect, 0, &shift);
  // Reduce actions are kParseReduceBase plus a production number, which the goto lookup takes
  // without the base.
  ASSERT_EQ(zm::DsParseAction(zm::kTokInteger, shift, &action), 0);
  ASSERT_GE(action, zm::kParseReduceBase);
  EXPECT_GT(zm::DsParseGoto(shift, action - zm::kParseReduceBase), after_select);
}

}  // namespace
