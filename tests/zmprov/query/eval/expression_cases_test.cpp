// Runs the expression cases in cases/*.txt: each line is
//   EXPRESSION => RESULT [| type=TYPE]
// where RESULT is the value as text in quotes, NULL, true, false, or an SQLCODE. The expression
// is parsed as the first select item, bound against the fixture's columns i (integer 7),
// n (integer NULL), s (varchar(20) 'abc'), d (numeric(10,2) 12.50), e (numeric(8,4) 1.2345),
// big (bigint 9000000000), ts (timestamp 2015-03-07 15:04), lv (long varchar NULL) and
// b (binary(10) NULL), bx (binary 0x0f0f), bf (binary 0xff), compiled and evaluated. Lines starting
// with # are skipped.
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/zmprov/query/eval/expr_fixture.h"

namespace zm_test {
namespace {

struct ExprCase {
  std::string where;
  std::string expression;
  std::string expected;
};

std::vector<ExprCase> LoadCases() {
  std::vector<ExprCase> cases;
  const auto folder = std::filesystem::path(__FILE__).parent_path() / "cases";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (line.empty() || line[0] == '#') continue;
      const size_t arrow = line.find(" => ");
      if (arrow == std::string::npos) continue;
      cases.push_back({entry.path().filename().string() + ":" + std::to_string(number),
                       line.substr(0, arrow), line.substr(arrow + 4)});
    }
  }
  return cases;
}

using ExpressionCases = ExprFixture;

TEST_F(ExpressionCases, EachExpressionGivesItsValueTypeOrSqlcode) {
  const std::vector<ExprCase> cases = LoadCases();
  ASSERT_GT(cases.size(), 40u);
  for (const ExprCase& c : cases) {
    SCOPED_TRACE(c.where + ": " + c.expression);
    const Outcome out = Run(c.expression);
    std::string want = c.expected;
    std::string want_type;
    const size_t bar = want.find(" | type=");
    if (bar != std::string::npos) {
      want_type = want.substr(bar + 8);
      want = want.substr(0, bar);
    }
    const bool is_code =
        want.find_first_not_of("-0123456789") == std::string::npos && !want.empty();
    if (is_code) {
      EXPECT_EQ(std::to_string(out.sqlcode), want);
    } else {
      EXPECT_EQ(out.sqlcode, 0);
      EXPECT_EQ(out.text, want);
    }
    if (!want_type.empty()) {
      EXPECT_EQ(out.type, want_type);
    }
  }
}

}  // namespace
}  // namespace zm_test
