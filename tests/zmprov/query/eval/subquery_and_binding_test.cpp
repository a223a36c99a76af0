/*
 * Runs SQL expressions given as text and checks both their values and the trees that binding makes
 * of them. Run evaluates and yields a text or a sqlcode, while Bind stops at the bound node and
 * its type. Sub-queries take their rows from subquery_values_, so a test must fill it before the
 * Run that reads it. In these tests i is 7.
 */
#include <gtest/gtest.h>

#include "tests/zmprov/query/eval/expr_fixture.h"

namespace zm_test {
namespace {

using namespace zm;

using SubqueryPredicates = ExprFixture;

// A match decides IN even beside a NULL, so {1, NULL, 7} is true. With no match, a NULL among the
// rows leaves the answer unknown for IN and NOT IN alike. EXISTS counts rows and not values, so
// one NULL row is enough for true.
TEST_F(SubqueryPredicates, InAndExistsFollowThreeValuedLogic) {
  struct Case {
    std::vector<std::optional<int32_t>> values;
    std::string in;      // i IN (sub-query), i = 7
    std::string not_in;  // i NOT IN (sub-query)
    std::string exists;
  };
  const std::vector<Case> cases = {
      {{1, std::nullopt, 7}, "true", "false", "true"},
      {{std::nullopt}, "NULL", "NULL", "true"},
      {{}, "false", "true", "false"},
      {{1, 2}, "false", "true", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " " + c.not_in + " " + c.exists);
    subquery_values_ = c.values;
    EXPECT_EQ(Run("i IN (SELECT x FROM u)").text, c.in);
    EXPECT_EQ(Run("i NOT IN (SELECT x FROM u)").text, c.not_in);
    EXPECT_EQ(Run("EXISTS (SELECT x FROM u)").text, c.exists);
  }
  // 7 > 5 satisfies ANY, and 7 > 9 fails and so refuses ALL.
  subquery_values_ = {5, 9};
  EXPECT_EQ(Run("i > ANY (SELECT x FROM u)").text, "true");
  EXPECT_EQ(Run("i > ALL (SELECT x FROM u)").text, "false");
}

TEST_F(SubqueryPredicates, ScalarSubqueryGivesItsOneValueOrFails) {
  subquery_values_ = {4};
  EXPECT_EQ(Run("(SELECT x FROM u) + 1").text, "'5'");
  // No row stands for NULL, which the addition carries on; a second row is an error and not a
  // choice of one.
  subquery_values_ = {};
  EXPECT_EQ(Run("(SELECT x FROM u) + 1").text, "NULL");
  subquery_values_ = {4, 5};
  EXPECT_EQ(Run("(SELECT x FROM u) + 1").sqlcode, -186);
}

using Binding = ExprFixture;

// The type comes from the operand beside the marker or from the cast around it. Where neither
// gives one, as in "? = ?" or "-?", binding fails with -156.
TEST_F(Binding, HostVariablesTakeTheirTypeFromTheOtherOperand) {
  Outcome out = Bind("? = s");
  ASSERT_EQ(out.sqlcode, 0);
  EXPECT_EQ(TypeText(out.node->left), "varchar(21)");
  out = Bind("s LIKE ?");
  ASSERT_EQ(out.sqlcode, 0);
  EXPECT_EQ(TypeText(out.node->right), "varchar(40)");
  out = Bind("s || ?");
  ASSERT_EQ(out.sqlcode, 0);
  EXPECT_EQ(TypeText(out.node->right), "varchar(256)");
  EXPECT_EQ(Bind("? = ?").sqlcode, -156);
  EXPECT_EQ(Bind("-?").sqlcode, -156);
  out = Bind("cast(? as integer)");
  ASSERT_EQ(out.sqlcode, 0);
  EXPECT_EQ(TypeText(out.node->left), "integer");
}

TEST_F(Binding, ConstantsAreFoldedAndInListsBecomeOrChains) {
  Outcome out = Bind("-5");
  ASSERT_EQ(out.sqlcode, 0);
  EXPECT_EQ(out.node->kind, DsExprKind::kConstant);
  EXPECT_EQ(out.node->int_value, -5);
  out = Bind("convert(integer, '12')");
  ASSERT_EQ(out.sqlcode, 0);
  EXPECT_EQ(out.node->kind, DsExprKind::kConstant);
  // The constant is converted while binding, so bad text is reported before anything is evaluated.
  EXPECT_EQ(Bind("cast('x' as integer)").sqlcode, -157);

  out = Bind("i IN (1, 2, 3)");
  ASSERT_EQ(out.sqlcode, 0);
  EXPECT_EQ(out.node->code, DsOp::kPassThrough);
  // The chain leans left: ((i = 1 OR i = 2) OR i = 3), held in the right link of the pass-through
  // node.
  const DsExpr* chain = out.node->right;
  ASSERT_EQ(chain->code, DsOp::kOr);
  EXPECT_EQ(chain->left->code, DsOp::kOr);
  EXPECT_EQ(chain->right->code, DsOp::kEqual);
  EXPECT_EQ(chain->left->left->code, DsOp::kEqual);
}

TEST_F(Binding, WidthsAndPrecisionsAreHeldAtTheirLimitsInsteadOfWrapping) {
  // Two varchar(40000) operands: the sum of widths stops at 65535.
  EXPECT_EQ(Bind("w || w").type, "varchar(65535)");
  // Three factors of 100 digits would need precision 300. The type is held at 255 and binding
  // succeeds; the value that does not fit fails with -158 when it is computed.
  const std::string big(100, '9');
  Outcome out = Bind(big + " * " + big + " * " + big);
  EXPECT_EQ(out.type, "numeric(255,0)");
  EXPECT_EQ(Run(big + " * " + big + " * " + big).sqlcode, -158);
  // This is numeric(100,99). Precisions and scales add up: 100 + 100 + 2 = 202 and 99 + 99 + 1 =
  // 199. Three such factors would give (300,297), so both stop at 255.
  const std::string fraction = "1." + std::string(99, '1');
  EXPECT_EQ(Bind(fraction + " * " + fraction + " * 1.1").type, "numeric(202,199)");
  EXPECT_EQ(Bind(fraction + " * " + fraction + " * " + fraction).type, "numeric(255,255)");
}

}  // namespace
}  // namespace zm_test

namespace zm_test {
namespace {

using LongChains = ExprFixture;

TEST_F(LongChains, TenThousandOrsBindAndEvaluateWithoutDeepRecursion) {
  std::string ors = "i = 0";
  for (int k = 1; k < 10000; ++k) ors += " OR i = " + std::to_string(k);
  EXPECT_EQ(Run(ors).text, "true");
  std::string in = "i IN (0";
  // The list holds 0 and then 101 to 5099, so 7 is missing and the whole chain has to be
  // evaluated.
  for (int k = 1; k < 5000; ++k) in += ", " + std::to_string(k + 100);
  EXPECT_EQ(Run(in + ")").text, "false");
  std::string sum = "i";
  for (int k = 0; k < 5000; ++k) sum += " + 1";
  EXPECT_EQ(Run(sum).text, "'5007'");
}

}  // namespace
}  // namespace zm_test

namespace zm_test {
namespace {

using ErrorPositions = ExprFixture;

TEST_F(ErrorPositions, DivisionByZeroPointsAtTheDivisor) {
  // "SELECT i + 7 / 0": the divisor stands at offset 15.
  EXPECT_EQ(Run("i + 7 / 0").sqlcode, -628);
  EXPECT_EQ(Context().error_position, 15u);
  // The SQLCA counts the position from 1, so offset 15 becomes 16.
  EXPECT_EQ(sqlca().SqlCount(), 16);
}

}  // namespace
}  // namespace zm_test
