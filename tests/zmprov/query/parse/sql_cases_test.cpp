// Runs the statement cases in cases/*.txt. Each case is a line of SQL followed by a line
//   => SQLCODE [| param=TEXT] [| expr=TREE] [| where=TREE] [| from=PLAN] [| plan=PLAN]
// where expr is the first select item of the first select block, where its WHERE condition and
// from its row source. Lines starting with # and blank lines are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/zmprov/query/parse/tree_text.h"
#include "zmprov/query/parse/parse_text.h"

namespace {

// One expectation with its statement; line is where the SQL stands, not the => line, so a failure
// trace points at the statement.
struct SqlCase {
  std::string file;
  int line;
  std::string sql;
  std::string expected;
};

// The folder is found through __FILE__, so the source tree must be reachable at run time. A
// statement stays current until the next SQL line, so two => lines in a row would both check it.
std::vector<SqlCase> LoadCases() {
  std::vector<SqlCase> cases;
  const auto folder = std::filesystem::path(__FILE__).parent_path() / "cases";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    std::string line;
    std::string sql;
    int number = 0;
    int sql_line = 0;
    while (std::getline(in, line)) {
      ++number;
      if (line.empty() || line[0] == '#') continue;
      if (line.rfind("=> ", 0) == 0) {
        cases.push_back({entry.path().filename().string(), sql_line, sql, line.substr(3)});
      } else {
        sql = line;
        sql_line = number;
      }
    }
  }
  return cases;
}

// Goes down the first branch of unions and through query expressions; null if the chain ends
// before a select block.
const zm::DsDfo* FirstSelectBlock(const zm::DsDfo* op) {
  while (op != nullptr) {
    if (op->kind == zm::DsDfoKind::kUnionAll) {
      op = op->branches[0];
    } else if (op->query_expression) {
      op = op->input;
    } else {
      return op;
    }
  }
  return nullptr;
}

std::string Actual(const zm::SqlStatement& s, const std::string& key) {
  const zm::DsDfo* block = FirstSelectBlock(s.plan_root);
  // Answered before the block check, because a plan can be printed even where no select block is
  // found.
  if (key == "plan") return zm_test::PlanText(s.plan_root);
  if (block == nullptr) return "(no block)";
  const zm::DsDfo* source = block->input;
  if (key == "expr") {
    return block->select_list != nullptr ? zm_test::ExprText(block->select_list->left) : "*";
  }
  if (key == "where") {
    return source != nullptr && source->kind == zm::DsDfoKind::kFilter
               ? zm_test::ExprText(source->predicate)
               : "-";
  }
  if (key == "from") {
    if (source != nullptr && source->kind == zm::DsDfoKind::kFilter) source = source->input;
    return zm_test::PlanText(source);
  }
  return "(unknown key " + key + ")";
}

TEST(SqlCases, EachStatementGivesItsTreeOrSqlcode) {
  const std::vector<SqlCase> cases = LoadCases();
  // Guards against a missing or mostly empty case set passing unnoticed.
  ASSERT_GT(cases.size(), 50u);
  for (const SqlCase& c : cases) {
    SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + ": " + c.sql);
    zm::SqlStatement statement;
    std::string param;
    const int32_t code = zm::DsParseStatement(statement, c.sql, &param);
    size_t start = 0;
    bool first = true;
    // Splits at " | ": for "0 | expr=a" the parts are "0" and "expr=a", then start is 13, past the
    // size 10, and the loop ends. The <= lets an empty expectation still be compared with the
    // code, and so fail.
    while (start <= c.expected.size()) {
      size_t end = c.expected.find(" | ", start);
      if (end == std::string::npos) end = c.expected.size();
      const std::string part = c.expected.substr(start, end - start);
      start = end + 3;
      if (first) {
        EXPECT_EQ(std::to_string(code), part);
        first = false;
        continue;
      }
      // Only the first = separates key and value, so where=(= a 1) keeps its operator.
      const size_t eq = part.find('=');
      const std::string key = part.substr(0, eq);
      const std::string want = part.substr(eq + 1);
      // The parameter is compared for failed statements too, while trees are compared only after a
      // successful parse.
      if (key == "param") {
        EXPECT_EQ(param, want);
      } else if (code == 0) {
        EXPECT_EQ(Actual(statement, key), want) << key;
      }
    }
  }
}

}  // namespace
