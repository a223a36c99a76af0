// Runs the SQL cases in cases/*.sql, each file on a database of its own (collation UTF8BIN,
// case respected). A file is a list of statements, each followed by what it must give:
//
//   # a comment
//   select a, b from t
//     where a > 1 order by a        a line that starts with white space continues the statement
//   > 2 | x                         one row of the result, in order; NULL for a null value
//   > 3 | NULL
//   ! -628                          the SQLCODE (an error or a warning); 0 when not given
//
// A query given no rows must give none. The first difference in a file fails it, naming the
// file's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/zmprov/engine/database/database_fixture.h"
#include "tests/zmprov/query/cases/sql_runner.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {
namespace {

struct SqlCase {
  int line = 0;
  std::string text;
  int32_t code = 0;
  std::vector<std::string> rows;
};

std::vector<SqlCase> LoadFile(const std::filesystem::path& path) {
  std::vector<SqlCase> cases;
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == ' ' || line[0] == '\t') {
      if (!cases.empty()) cases.back().text += "\n" + line;
    } else if (line.rfind("> ", 0) == 0 || line == ">") {
      if (!cases.empty()) cases.back().rows.push_back(line.size() > 2 ? line.substr(2) : "");
    } else if (line.rfind("! ", 0) == 0) {
      if (!cases.empty()) cases.back().code = std::stoi(line.substr(2));
    } else {
      cases.push_back({number, line, 0, {}});
    }
  }
  return cases;
}

class SqlCasesTest : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    InstallTransactionHooks();
    InstallStatementHooks();
  }
  // A new database in place of the last one.
  bool StartFresh() {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    fs_.Delete(kPath);
    fs_.Delete(kTempPath);
    return StartDatabase(true, "collation=UTF8BIN;case=respect;");
  }
};

TEST_F(SqlCasesTest, EachStatementGivesItsRowsOrSqlcode) {
  const auto folder = std::filesystem::path(__FILE__).parent_path();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".sql") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 4u);
  for (const auto& file : files) {
    const std::vector<SqlCase> cases = LoadFile(file);
    ASSERT_FALSE(cases.empty()) << file;
    ASSERT_TRUE(StartFresh()) << Code();
    for (const SqlCase& c : cases) {
      const std::string where = file.filename().string() + ":" + std::to_string(c.line);
      const SqlOutcome out = RunSqlStatement(sqlca_, c.text);
      std::vector<std::string> rows;
      for (const SqlRow& row : out.rows) rows.push_back(FormatSqlRow(row));
      EXPECT_EQ(out.code, c.code) << where << ": " << c.text << " (" << out.first_param << ")";
      EXPECT_EQ(rows, c.rows) << where << ": " << c.text;
      if (out.code != c.code || rows != c.rows) break;
    }
  }
}

}  // namespace
}  // namespace zm
