#include <gtest/gtest.h>

#include <string>

#include "tests/zmprov/query/eval/expr_fixture.h"

namespace zm_test {
namespace {

using namespace zm;

using FunctionSignature = ExprFixture;

struct SignatureCase {
  const char* expression;
  const char* type;    // the bound call's type and width
  uint16_t arguments;  // the arguments the call is left with, defaults included
};

// The result type and width each signature program gives, and the defaults it appends. The
// fixture's columns: i integer, s varchar(20), d numeric(10,2), big bigint, bx binary(10).
TEST_F(FunctionSignature, ProgramsTypeTheResultAndSupplyDefaults) {
  const SignatureCase cases[] = {
      {"substr(s, 3)", "varchar(20)", 3},
      {"byte_substr(bx, 1)", "binary(10)", 3},
      {"byte_substr(bx, 1, 4)", "binary(4)", 3},
      {"byte_substr(bx, 1, 3000)", "binary(2000)", 3},
      {"str(d)", "varchar(10)", 3},
      {"str(d, 3000)", "varchar(2000)", 3},
      {"str(d, i)", "varchar(128)", 3},
      {"locate(s, 'b')", "integer", 3},
      {"list(s)", "varchar(2000)", 2},
      {"ifnull(s, 'abc')", "varchar(3)", 3},
      {"insertstr(1, s, 'abc')", "varchar(23)", 3},
      {"stuff(s, 1, 2, 'xyz')", "varchar(23)", 4},
      {"string(s, 'ab')", "varchar(22)", 2},
      {"inttohex(i)", "varchar(8)", 1},
      {"inttohex(big)", "varchar(16)", 1},
      {"dayname(ts)", "varchar(9)", 1},
      {"uuidtostr(newid())", "varchar(36)", 1},
      {"db_property('Name')", "varchar(256)", 1},
      {"sum(d)", "numeric(18,2)", 1},
      {"round(d, -1)", "numeric(11,2)", 2},
      {"round(d, 1)", "numeric(10,2)", 2},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.expression);
    const Outcome out = Bind(c.expression);
    if (out.sqlcode != 0) {
      ADD_FAILURE() << "SQLCODE " << out.sqlcode;
      continue;
    }
    EXPECT_EQ(out.type, c.type);
    ASSERT_EQ(out.node->code == DsOp::kCall || out.node->code == DsOp::kCallDistinct, true);
    ASSERT_NE(out.node->left, nullptr);
    EXPECT_EQ(out.node->left->argument_count, c.arguments);
  }
}

TEST_F(FunctionSignature, WrongCallsAreRefusedWithTheirCodes) {
  const std::pair<const char*, int32_t> cases[] = {
      {"substr(s, 1, 2, 3)", -154},       {"locate(s, 'a', 1, 2)", -154},
      {"str(d, 1, 2, 3)", -154},          {"st_point(1, 2, 3, 4)", -154},
      {"ifnull(s, 1, 2, 3)", -154},       {"upper(distinct s)", -156},
      {"convert(long varchar, s)", -157}, {"max(distinct lv)", -134},
  };
  for (const auto& [expression, code] : cases) {
    SCOPED_TRACE(expression);
    EXPECT_EQ(Bind(expression).sqlcode, code);
  }
}

// greater and lesser become a conditional over copies of their arguments.
TEST_F(FunctionSignature, GreaterBecomesAConditionalOfTheSecondArgumentsType) {
  const Outcome out = Bind("greater(i, d)");
  ASSERT_EQ(out.sqlcode, 0);
  EXPECT_EQ(out.node->kind, DsExprKind::kIf);
  EXPECT_EQ(out.node->left->code, DsOp::kGreater);
  EXPECT_EQ(Bind("lesser(i, d)").node->left->code, DsOp::kLess);
}

}  // namespace
}  // namespace zm_test
