/*
 * Runs scripts through DsSqlSplitter, from memory or from a file, and checks which statements come
 * out, the line each starts on and the final status. SplitScript calls Next until it returns null
 * and only then reads Status, because text left without a closing go line shows up at the end of
 * input. Most comparisons go through Trim, since statements may carry the line breaks and blanks
 * around them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/zmprov/query/eval/engine_session.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/query/script/sql_file_reader.h"
#include "zmprov/query/script/sql_splitter.h"

namespace {

struct Split {
  std::vector<std::string> statements;
  std::vector<uint32_t> lines;
  int32_t status;
};

// Each statement is copied, and its first line read, before the next call to Next, so the two
// vectors stay parallel.
Split SplitScript(const std::string& script) {
  zm::ZMMemoryReader reader(script);
  zm::DsSqlSplitter splitter(reader);
  Split out;
  while (const char* statement = splitter.Next()) {
    out.statements.emplace_back(statement);
    out.lines.push_back(splitter.FirstLine());
  }
  out.status = splitter.Status();
  return out;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  const size_t b = s.find_last_not_of(" \t\r\n");
  // For an empty or all-blank string a is npos, and substr would throw on it.
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

TEST(SqlSplitter, CutsAtGoLinesWithCrLfLongStatementsAndTrailingBlankLines) {
  const std::string long_statement = "INSERT INTO t VALUES ('" + std::string(600, 'x') + "')";
  const Split s =
      SplitScript("CREATE TABLE t (a int)\r\ngo\r\n" + long_statement + "\r\n  go  \r\n\r\n\r\n");
  ASSERT_EQ(s.statements.size(), 2u);
  EXPECT_EQ(Trim(s.statements[0]), "CREATE TABLE t (a int)");
  EXPECT_EQ(Trim(s.statements[1]), long_statement);
  EXPECT_EQ(s.lines, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(s.status, 0);
}

TEST(SqlSplitter, UnclosedTextAtTheEndIsAnError) {
  EXPECT_EQ(SplitScript("SELECT 1\ngo\nCREATE TABLE u (b int)\n").status, -1315);
  EXPECT_EQ(SplitScript("CREATE TABLE u (b int)\n-- a closing comment\n").status, -1315);
  EXPECT_EQ(SplitScript("CREATE TABLE u (b int)\n-- a closing comment").status, -1315);
  // The explicit length 27 keeps the text behind the NUL in the string. The go line lies behind
  // it, so the statement counts as unclosed.
  EXPECT_EQ(SplitScript(std::string("CREATE TABLE u\0 (b int)\ngo\n", 27)).status, -1315);
  const Split ok = SplitScript("SELECT 1\ngo\n-- trailing comment\n   \n");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.statements.size(), 1u);
}

TEST(SqlSplitter, ANulEndsTheScriptLikeTheEndOfInput) {
  // A go line closes the statement before the NUL; nothing after the NUL is read.
  Split s = SplitScript(std::string("SELECT 1\ngo\0SELECT 2\ngo\n", 24));
  ASSERT_EQ(s.statements.size(), 1u);
  EXPECT_EQ(Trim(s.statements[0]), "SELECT 1");
  EXPECT_EQ(s.status, 0);
  // Here the NUL comes before the second go line, so SELECT 2 is left open.
  s = SplitScript(std::string("SELECT 1\ngo\nSELECT 2\0\ngo\n", 25));
  EXPECT_EQ(s.statements.size(), 1u);
  EXPECT_EQ(s.status, -1315);
}

TEST(SqlSplitter, OnlyALowerCaseGoAloneOnItsLineSeparates) {
  // Quotes do not protect a go line: the literal is cut in two, and "b'" becomes the second
  // statement.
  Split s = SplitScript("SELECT 'a\ngo\nb'\ngo\n");
  ASSERT_EQ(s.statements.size(), 2u);
  EXPECT_EQ(Trim(s.statements[0]), "SELECT 'a");
  s = SplitScript("SELECT 1\nGO\ngo\n");
  ASSERT_EQ(s.statements.size(), 1u);
  EXPECT_EQ(Trim(s.statements[0]), "SELECT 1\nGO");
  // The last go closes its statement even without a line break after it.
  s = SplitScript("SELECT 1\ngone\ngo");
  ASSERT_EQ(s.statements.size(), 1u);
  EXPECT_EQ(Trim(s.statements[0]), "SELECT 1\ngone");
}

TEST(SqlSplitter, BlanksLineCommentsOnlyAtLineStart) {
  const Split s = SplitScript("  -- note\nSELECT a -- kept\ngo\n");
  ASSERT_EQ(s.statements.size(), 1u);
  // The nine characters of "  -- note" become nine spaces and the line break stays.
  EXPECT_EQ(s.statements[0].substr(0, 10), std::string(9, ' ') + "\n");
  EXPECT_NE(s.statements[0].find("-- kept"), std::string::npos);
}

TEST(SqlFileReader, ReadsAFileAndReportsAMissingOne) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("sql_reader_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "script.sql";
  {
    std::ofstream out(path, std::ios::binary);
    out << "SELECT 1\ngo\nSELECT 2\ngo\n";
  }
  zm::ZMFileReader reader;
  ASSERT_TRUE(reader.Open(path.string()));
  zm::DsSqlSplitter splitter(reader);
  std::vector<std::string> statements;
  while (const char* statement = splitter.Next()) statements.push_back(Trim(statement));
  EXPECT_EQ(statements, (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
  reader.Close();

  const zm_test::EngineSession session;
  zm::ZMFileReader missing;
  EXPECT_FALSE(missing.Open((folder / "absent.sql").string()));
  EXPECT_EQ(zm::PendingErrorCode(), zm::SqlCode::kFileCannotOpen);
  // Cleared here so that the pending error checked below can only come from the cut file.
  zm::DiscardPendingError();

  // A file cut short after it was opened must not read as a shorter, complete script.
  ASSERT_TRUE(reader.Open(path.string()));
  std::filesystem::resize_file(path, 0);
  zm::DsSqlSplitter cut(reader);
  // Null also marks the normal end of a script; the pending error tells the two apart.
  EXPECT_EQ(cut.Next(), nullptr);
  EXPECT_TRUE(zm::ErrorPending());
  EXPECT_EQ(zm::PendingErrorCode(), zm::SqlCode::kFileCannotOpen);
  zm::DiscardPendingError();
  reader.Close();
  std::filesystem::remove_all(folder);
}

}  // namespace
