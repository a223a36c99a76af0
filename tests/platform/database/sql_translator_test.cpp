#include "platform/database/sql_translator.h"

#include <gtest/gtest.h>

#include "platform/database/com_error.h"
#include "tests/support/turkish_locale.h"

namespace platform::database {
namespace {

struct Case {
  const char16_t* sql;
  Engine engine;
  Dialect dialect;
  const char* expected;
};

TEST(SqlTranslatorTest, RewritesEachEngineWithoutTouchingLiterals) {
  const Case cases[] = {
      {u"SELECT A FROM T WHERE B = ? AND C = ?", Engine::kPostgres, Dialect::kTrelm,
       "SELECT A FROM T WHERE B = $1 AND C = $2"},
      {u"SELECT A FROM T WHERE B = ?", Engine::kSqlite, Dialect::kTrelm,
       "SELECT A FROM T WHERE B = ?"},
      {u"INSERT INTO T (\"HIDDEN\",\"Mixed\") VALUES ('?', ? )", Engine::kPostgres, Dialect::kTrelm,
       "INSERT INTO T (\"hidden\",\"mixed\") VALUES ('?', $1 )"},
      {u"INSERT INTO T (\"HIDDEN\") VALUES (1)", Engine::kSqlite, Dialect::kTrelm,
       "INSERT INTO T (\"HIDDEN\") VALUES (1)"},
      {u"UPDATE T SET D = CURRENT_TIMESTAMP WHERE N = 'CURRENT_TIMESTAMP'", Engine::kSqlite,
       Dialect::kTrelm,
       "UPDATE T SET D = datetime('now','localtime') WHERE N = 'CURRENT_TIMESTAMP'"},
      {u"UPDATE T SET D = NOW() WHERE N = 'now()'", Engine::kPostgres, Dialect::kVescor,
       "UPDATE T SET D = LOCALTIMESTAMP(0) WHERE N = 'now()'"},
      {u"select NOW() from system.iota", Engine::kSqlite, Dialect::kVescor,
       "select datetime('now','localtime') "},
      {u"SELECT 'a\\\\b', 'c\\d', 'it''s'", Engine::kSqlite, Dialect::kTrelm,
       "SELECT 'a\\b', 'c\\d', 'it''s'"},
      {u"SELECT 'a\\\\b'", Engine::kSqlite, Dialect::kVescor, "SELECT 'a\\\\b'"},
      {u"SELECT A FROM T WHERE H = True OR E = false", Engine::kPostgres, Dialect::kVescor,
       "SELECT A FROM T WHERE H = 1 OR E = 0"},
      {u"SELECT IIF(S = 1 OR (S = 16), true, false) FROM T", Engine::kPostgres, Dialect::kVescor,
       "SELECT CASE WHEN S = 1 OR (S = 16) THEN 1 ELSE 0 END FROM T"},
      {u"SELECT IIF(S = 1, true, false) FROM T", Engine::kSqlite, Dialect::kVescor,
       "SELECT IIF(S = 1, true, false) FROM T"},
      {u"SELECT A -- a comment's ?\nFROM T /* ' ? */", Engine::kPostgres, Dialect::kTrelm,
       "SELECT A -- a comment's ?\nFROM T /* ' ? */"},
      {u"SELECT '\u00e9\U0001F600' FROM T", Engine::kPostgres, Dialect::kTrelm,
       "SELECT '\xc3\xa9\xf0\x9f\x98\x80' FROM T"},
  };
  for (const Case& c : cases) {
    const auto batch = TranslateSql(c.sql, c.engine, c.dialect);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].kind, TranslatedStatement::Kind::kSql);
    EXPECT_EQ(batch[0].sql, c.expected);
  }
}

TEST(SqlTranslatorTest, RecognisesTheProductsSpecialStatements) {
  auto batch =
      TranslateSql(u"SET TEMPORARY OPTION max_cursor_count = 48", Engine::kSqlite, Dialect::kTrelm);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0].kind, TranslatedStatement::Kind::kNoOp);

  batch = TranslateSql(u"select GET_IDENTITY('CFG_TEMPLATES')", Engine::kPostgres, Dialect::kTrelm);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0].kind, TranslatedStatement::Kind::kNextIdentity);
  EXPECT_EQ(batch[0].table, "CFG_TEMPLATES");

  batch = TranslateSql(
      u"INSERT INTO T (\"A\") VALUES ( ? );select LASTAUTOINC(STATEMENT) from "
      u"system.iota",
      Engine::kPostgres, Dialect::kVescor);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].sql, "INSERT INTO T (\"a\") VALUES ( $1 )");
  EXPECT_EQ(batch[0].parameter_count, 1u);
  EXPECT_EQ(batch[1].sql, "SELECT lastval()");
  EXPECT_EQ(batch[1].first_parameter, 1u);
  EXPECT_EQ(batch[1].parameter_count, 0u);

  batch = TranslateSql(u"select LASTAUTOINC(STATEMENT) from system.iota", Engine::kSqlite,
                       Dialect::kVescor);
  EXPECT_EQ(batch[0].sql, "SELECT last_insert_rowid()");

  batch = TranslateSql(u"select CURRENT_TIMESTAMP", Engine::kSqlite, Dialect::kTrelm);
  EXPECT_EQ(batch[0].date_columns, std::vector<size_t>{0});
  batch = TranslateSql(u"select CURRENT_TIMESTAMP, 1", Engine::kSqlite, Dialect::kTrelm);
  EXPECT_TRUE(batch[0].date_columns.empty());
}

// Keywords and names fold by ASCII alone: under a Turkish locale the C library would fold i and I
// to other letters.
TEST(SqlTranslatorTest, FoldsWordsAlikeUnderATurkishLocale) {
  const qv_test::TurkishLocale turkish;
  ASSERT_TRUE(turkish.Set()) << "the tests' Turkish locale is missing";
  auto batch = TranslateSql(u"select lastautoinc(statement) from system.iota", Engine::kSqlite,
                            Dialect::kVescor);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0].sql, "SELECT last_insert_rowid()");
  batch = TranslateSql(u"SELECT iif(S = 1, true, false) FROM T WHERE \"HIDDEN\" = ?",
                       Engine::kPostgres, Dialect::kVescor);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0].sql, "SELECT CASE WHEN S = 1 THEN 1 ELSE 0 END FROM T WHERE \"hidden\" = $1");
}

TEST(SqlTranslatorTest, RefusesBrokenOrZeroBearingText) {
  const std::u16string with_zero = std::u16string(u"SELECT 'a") + u'\0' + u"b'";
  const std::u16string broken[] = {u"SELECT 'open", u"SELECT \"open", u"SELECT /* open", with_zero};
  for (const auto& sql : broken) {
    try {
      TranslateSql(sql, Engine::kSqlite, Dialect::kTrelm);
      ADD_FAILURE() << "accepted a broken statement";
    } catch (const ComError& error) {
      EXPECT_EQ(error.Result(), static_cast<int32_t>(ResultCode::kInvalidArgument));
    }
  }
}

}  // namespace
}  // namespace platform::database
