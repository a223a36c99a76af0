/*
 * Runs the database layer's connections, SQL builders, prepared statements and cursors against the
 * setups it is instantiated with, and checks what comes back. In the parameterised tests SetUp
 * opens a connection to a fresh database, rows go in through AddTemplate or an InsertBuilder, and
 * queries read them again. The plain tests further down open their own connections, either from
 * explicit connection strings or with no settings at all. FormatValue links the two groups:
 * conditions are built from its literals, so a wrong escape shows up both as different text and as
 * a row that is not found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "lumtrail/db/builders/sql_builders.h"
#include "lumtrail/db/connection/base_connection.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/statement/prepared_statement.h"
#include "lumtrail/db/value/exceptions.h"
#include "platform/text/utf.h"
#include "tests/lumtrail/db/test_database.h"
#include "tests/lumtrail/db/test_settings.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/temp_home.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

namespace T = schema::CFG_TEMPLATES;
namespace Trace = schema::CFG_TRACE;

using lt_db_test::Setup;

// A fresh configuration database with the schema, on the engine and for the product asked.
class EngineTest : public ::testing::TestWithParam<Setup> {
 protected:
  void SetUp() override {
    connection_ = CreateDBConnection(lt_db_test::FreshDatabase(GetParam(), home_));
  }

  // Returns the identity value the database gave the new row. The static_cast is not checked at
  // run time, so it relies on the factory returning an object derived from BaseOLEDBConnection.
  // The description is the fixed text "d", which the duplicate column test reads back.
  int32_t AddTemplate(const std::u16string& name) {
    InsertBuilder insert(*connection_, T::TABLE);
    insert.SetIdentityColumn(T::TEMPLATE_ID);
    insert.AddColumnValue(T::TEMPLATE_NAME, SQLValue(name));
    insert.AddColumnValue(T::TEMPLATE_DESC, SQLValue(u"d"));
    return static_cast<BaseOLEDBConnection&>(*connection_).ExecuteInsert(insert).GetInt();
  }

  // Members are destroyed in reverse order, so the connection goes before the settings and the
  // home folder it was opened with. Keep connection_ last.
  qv_test::TempHome home_;
  lt_db_test::TestSettings settings_;
  std::unique_ptr<DBConnection> connection_;
};

TEST_P(EngineTest, NamesReadBackUnchangedThroughLiteralsAndParameters) {
  // The name mixes a quote, a backslash, the parameter mark, an accented letter and a character
  // that takes two UTF-16 units, so an error in escaping, placeholder handling or conversion
  // changes it.
  const std::u16string name = u"a'\\?\u00e9\U0001F600";
  const int32_t first = AddTemplate(name);
  const int32_t second = AddTemplate(u"plain");
  EXPECT_GT(first, 0);
  // Consecutive values can be expected only because no other insert into this table runs between
  // the two calls.
  EXPECT_EQ(second, first + 1);

  SelectBuilder select(*connection_);
  select.AddColumn(T::TEMPLATE_ID);
  select.AddColumn(T::TEMPLATE_NAME);
  select.AddTable(T::TABLE);
  // The condition takes its right side as SQL text, so the value has to be turned into a literal
  // first.
  select.AddWhereCondition(T::TEMPLATE_NAME, u"=", connection_->FormatValue(SQLValue(name)));
  const DBRowList rows = connection_->ExecuteQueryGetAllRows(select.GetSQL());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().GetValue(T::TEMPLATE_ID).GetInt(), first);
  EXPECT_EQ(rows.front().GetValue(T::TEMPLATE_NAME).GetString(), name);

  auto statement = connection_->CreatePreparedStatement(
      u"SELECT TEMPLATE_ID FROM CFG_TEMPLATES WHERE TEMPLATE_NAME = ?");
  // The parameter is declared once and its value then set twice. The second run must find the
  // second row, which shows that a statement can be used again without keeping its old value.
  statement->AddParameter(u"name", SQLValue::kString, 0, PARAM_DIRECTION_IN);
  statement->SetParameterValue(u"name", SQLValue(name));
  EXPECT_EQ(connection_->ExecuteScalar(*statement).GetInt(), first);
  statement->SetParameterValue(u"name", SQLValue(u"plain"));
  EXPECT_EQ(connection_->ExecuteScalar(*statement).GetInt(), second);
}

TEST_P(EngineTest, ResultsHonourLimitsAndEmptyAnswers) {
  for (const char16_t* name : {u"x", u"y", u"z"}) AddTemplate(name);
  const std::u16string all = u"SELECT TEMPLATE_NAME FROM CFG_TEMPLATES ORDER BY TEMPLATE_NAME";
  bool truncated = false;
  // Three rows exist and two are allowed, so the list stops at two and the flag reports that more
  // were there.
  DBRowList rows = connection_->ExecuteQueryGetAllRows(all, 2, &truncated);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_TRUE(truncated);
  // A limit equal to the number of rows is not a truncation: three rows under a limit of 3 leave
  // the flag false. It tells of rows left out, not of a limit reached.
  rows = connection_->ExecuteQueryGetAllRows(all, 3, &truncated);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_FALSE(truncated);
  EXPECT_EQ(rows.back().GetValue(size_t{0}).GetString(), u"z");

  const std::u16string none = u"SELECT TEMPLATE_ID FROM CFG_TEMPLATES WHERE TEMPLATE_ID = -1";
  // A scalar query with no rows gives a null value instead of throwing, so callers have to test
  // IsNull before they use the result.
  EXPECT_TRUE(connection_->ExecuteScalar(none).IsNull());
  rows = connection_->ExecuteQueryGetAllRows(none, 5, &truncated);
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(truncated);
  auto cursor = connection_->ExecuteQuery(none);
  EXPECT_FALSE(cursor->MoveFirst());

  // Two columns of one name: each gets its own field.
  cursor = connection_->ExecuteQuery(
      u"SELECT TEMPLATE_NAME AS N, TEMPLATE_DESC AS N FROM CFG_TEMPLATES WHERE TEMPLATE_NAME = "
      u"'x'");
  ASSERT_TRUE(cursor->MoveFirst());
  const DBRow row = cursor->GetRow();
  EXPECT_EQ(row.GetValue(size_t{0}).GetString(), u"x");
  EXPECT_EQ(row.GetValue(size_t{1}).GetString(), u"d");
  EXPECT_FALSE(cursor->MoveNext());
  // This row has the result's own column names, so the exception can come only from the cursor
  // standing past its single row.
  DBRow past(row.GetColumnNames());
  EXPECT_THROW(cursor->GetRow(past), DBException);  // no current row
  DBRow other(std::vector<std::u16string>{u"M"});
  try {
    // Moving back to the first row gives the cursor a current row again, so the failure that
    // follows is about the names. The message gives the result's column N, which the row lacks,
    // and not the row's own M.
    cursor->MoveFirst();
    cursor->GetRow(other);
    FAIL() << "a row without the result's names was filled";
  } catch (const InvalidArgException& error) {
    EXPECT_EQ(error.GetMessage(), u"Invalid Column Name: N");
  }
}

// A connection refuses to close under an open cursor, and stays usable; a cursor closed twice
// gives its count back once.
TEST_P(EngineTest, ClosingWaitsForItsCursors) {
  AddTemplate(u"x");
  auto& base = static_cast<BaseOLEDBConnection&>(*connection_);
  const std::u16string query = u"SELECT TEMPLATE_NAME FROM CFG_TEMPLATES";
  auto first = connection_->ExecuteQuery(query);
  auto second = connection_->ExecuteQuery(query);
  EXPECT_EQ(base.GetOpenCursorCount(), 2);
  try {
    connection_->Close();
    FAIL() << "closed under an open cursor";
  } catch (const DBException& error) {
    EXPECT_EQ(error.GetMessage(),
              u"Please Close all Cursors associated with a Connection before Closing the "
              u"Connection");
  }
  // The refused Close must leave the session working, even with two cursors open on it.
  EXPECT_EQ(connection_->ExecuteScalar(query).GetString(), u"x");
  first->Close();
  // Closing again must not lower the count a second time. It goes from 2 to 1 here, and a second
  // decrement would let the connection close under the other cursor.
  first->Close();
  EXPECT_EQ(base.GetOpenCursorCount(), 1);
  EXPECT_THROW(connection_->Close(), DBException);
  // Destroying a cursor that was never closed gives its count back too, which takes the count to 0
  // and lets the last Close pass.
  second.reset();
  EXPECT_EQ(base.GetOpenCursorCount(), 0);
  connection_->Close();
}

TEST_P(EngineTest, ProductValuesStoreAndCompare) {
  // The trace seeds are there, and module names compare ignoring case.
  SelectBuilder select(*connection_);
  select.AddColumn(Trace::VALUE);
  select.AddTable(Trace::TABLE);
  select.AddWhereCondition(Trace::TRACE_MODULE_NAME, u"=",
                           connection_->FormatValue(SQLValue(u"DEFAULT")));
  EXPECT_EQ(connection_->ExecuteScalar(select.GetSQL()).GetString(), u"Error");

  // Property definitions with their rules: 114 of the client's and four of the server's own.
  EXPECT_EQ(connection_->ExecuteScalar(u"SELECT COUNT(*) FROM CFG_PROP_DEFS").GetInt(), 118);
  // The outer join keeps the definition even if it has no validation row. In that case the limits
  // would be null, and not the 1 and 65535 expected below.
  const DBRowList port = connection_->ExecuteQueryGetAllRows(
      u"SELECT D.PROP_TYPE, D.DEFAULT_VALUE, D.\"ENCRYPTED\", V.MIN_VALUE, V.MAX_VALUE FROM "
      u"CFG_PROP_DEFS D LEFT OUTER JOIN CFG_PROP_VALIDATION V ON D.VALIDATION_ID = "
      u"V.VALIDATION_ID WHERE D.PROP_ID = 2");
  ASSERT_EQ(port.size(), 1u);
  EXPECT_EQ(port.front().GetValue(size_t{0}).GetInt(), 2);
  // The default value is read as bytes holding UTF-8 text, so even a number such as 5001 comes
  // back as a string.
  EXPECT_EQ(port.front().GetValue(size_t{1}).GetBinaryAsUtf8String(), u"5001");
  EXPECT_FALSE(port.front().GetValue(size_t{2}).GetBool());
  EXPECT_EQ(port.front().GetValue(size_t{3}).GetInt(), 1);
  EXPECT_EQ(port.front().GetValue(size_t{4}).GetInt(), 65535);
  EXPECT_TRUE(
      connection_->ExecuteScalar(u"SELECT \"ENCRYPTED\" FROM CFG_PROP_DEFS WHERE PROP_ID = 1804")
          .GetBool());

  // The time is taken from the database and not from the test process, so the later comparison
  // with LAST_UPD_DT uses one clock. It must be read before the insert.
  const DateTime before = connection_->GetCurrentTimestamp();
  EXPECT_GT(before.GetYear(), 2000);
  const int32_t id = AddTemplate(u"t");
  InsertBuilder ids(*connection_, schema::CFG_IDS::TABLE);
  ids.SetIdentityColumn(schema::CFG_IDS::CONFIG_ID);
  ids.AddColumnValue(schema::CFG_IDS::TEMPLATE_ID, SQLValue(id));
  // The timestamp goes in as SQL text for the database to evaluate. Passed as a string value it
  // would be quoted and no longer be an expression.
  ids.AddColumnValueText(schema::CFG_IDS::LAST_UPD_DT, connection_->CurrentTimestampSQL());
  const int32_t config =
      static_cast<BaseOLEDBConnection&>(*connection_).ExecuteInsert(ids).GetInt();

  InsertBuilder def(*connection_, schema::CFG_PROP_DEFS::TABLE);
  // This key is chosen by the test, so no identity column is set. The two flags get opposite
  // values, so swapped columns or a constant answer would be noticed.
  def.AddColumnValue(schema::CFG_PROP_DEFS::PROP_ID, SQLValue(99999));
  def.AddColumnValue(schema::CFG_PROP_DEFS::HIDDEN, SQLValue(true));
  def.AddColumnValue(schema::CFG_PROP_DEFS::ENCRYPTED, SQLValue(false));
  connection_->ExecuteCommand(def.GetSQL());
  const DBRowList flags = connection_->ExecuteQueryGetAllRows(
      u"SELECT \"HIDDEN\", \"ENCRYPTED\" FROM CFG_PROP_DEFS WHERE PROP_ID = 99999");
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_TRUE(flags.front().GetValue(u"HIDDEN").GetBool());
  EXPECT_FALSE(flags.front().GetValue(u"ENCRYPTED").GetBool());

  DBRow changed(
      std::vector<std::u16string>{schema::CFG_IDS::CONFIG_ID, schema::CFG_IDS::PARENT_TEMPLATE_ID});
  changed.SetValue(size_t{0}, SQLValue(config));
  changed.SetValue(size_t{1}, SQLValue(77));
  // The last argument lists the key columns: CONFIG_ID finds the row, and the parent template
  // becomes 77.
  connection_->UpdateRow(changed, schema::CFG_IDS::TABLE, {schema::CFG_IDS::CONFIG_ID});
  const DBRowList stored = connection_->ExecuteQueryGetAllRows(
      u"SELECT PARENT_TEMPLATE_ID, LAST_UPD_DT FROM CFG_IDS WHERE LAST_UPD_DT >= " +
      connection_->FormatValue(SQLValue(before)));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front().GetValue(size_t{0}).GetInt(), 77);
  EXPECT_EQ(stored.front().GetValue(size_t{1}).GetType(), SQLValue::kDateTime);

  // A literal with a zero character never reaches the database.
  EXPECT_THROW(
      connection_->ExecuteCommand(u"UPDATE CFG_TEMPLATES SET TEMPLATE_DESC = " +
                                  connection_->FormatValue(SQLValue(std::u16string(u"a\0b", 3)))),
      DBException);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, lt_db_test::AllSetups(), lt_db_test::SetupName);

// TestSettings is left without values here, so the connection has to come from the built-in
// default. Reading the version row also shows that opening the file set up its schema.
TEST(DefaultDatabaseTest, WithoutSettingsItRunsOnAnSqliteFileInTheStateFolder) {
  qv_test::TempHome home;
  lt_db_test::TestSettings settings;
  auto connection = OpenDBConnection();
  EXPECT_EQ(connection->GetDBType(), kTrelmDBType);
  EXPECT_EQ(connection->ExecuteScalar(u"SELECT CUR_VERSION FROM CFG_TRACE_VERSION").GetInt(), 1);
  // The search covers the whole home folder, so the test does not depend on which subfolder holds
  // the file.
  bool found = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path())) {
    found = found || entry.path().filename() == "lumtrail.db";
  }
  EXPECT_TRUE(found);
}

// Any text, written as a literal by either product, reads back as it was.
TEST(FormatValueTest, RandomTextsRoundTripThroughLiterals) {
  qv_test::TempHome home;
  lt_db_test::TestSettings settings;
  const std::u16string file = platform::Utf8ToUtf16(home.File("r.db").string());
  // Both connection strings name the same file, and only the product differs, so each dialect of
  // literals is tried on the same table.
  std::unique_ptr<DBConnection> products[] = {
      CreateDBConnection(u"Provider=SQLite;Data Source=" + file),
      CreateDBConnection(u"Provider=Vescor.OLEDB.1;Data Source=" + file)};
  // The pieces are marks and words that mean something in SQL, such as quotes, comment signs and
  // NOW(). Inside a literal they must stay plain text, also when they meet in odd combinations.
  const std::u16string pieces[] = {
      u"'",          u"''",     u"\\",         u"\\", u"?",     u"--",
      u"/*",         u"*/",     u";",          u"\"", u"a",     u" ",
      u"\n",         u"\u00e9", u"\U0001F600", u"$1", u"NOW()", u"CURRENT_TIMESTAMP",
      u"system.iota"};
  // The seed is fixed and the numbers are reduced with a plain remainder, not a library
  // distribution, so the same 200 texts are produced on every platform and a failure can be
  // repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::u16string text;
    // The length is 0 to 11 pieces, so the empty string is a possible text as well.
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
    DBConnection& c = *products[round % 2];
    // The table is emptied each round because the first query below has no condition and must meet
    // only this round's row.
    c.ExecuteCommand(u"DELETE FROM CFG_TEMPLATES");
    InsertBuilder insert(c, T::TABLE);
    insert.AddColumnValue(T::TEMPLATE_NAME, SQLValue(text));
    c.ExecuteCommand(insert.GetSQL());
    EXPECT_EQ(c.ExecuteScalar(u"SELECT TEMPLATE_NAME FROM CFG_TEMPLATES").GetString(), text);
    // The first check reads the stored text, and this one uses the literal in a comparison, where
    // a count of 1 shows that it equals what was stored.
    EXPECT_EQ(c.ExecuteScalar(u"SELECT COUNT(*) FROM CFG_TEMPLATES WHERE TEMPLATE_NAME = " +
                              c.FormatValue(SQLValue(text)))
                  .GetInt(),
              1);
  }
}

TEST(FormatValueTest, ProductsWriteTheirOwnLiterals) {
  qv_test::TempHome home;
  lt_db_test::TestSettings settings;
  const std::u16string file = platform::Utf8ToUtf16(home.File("f.db").string());
  auto trelm = CreateDBConnection(u"Provider=SQLite;Data Source=" + file);
  auto vescor = CreateDBConnection(u"Provider=Vescor.OLEDB.1;Data Source=" + file);
  // The value is it's a\b. Trelm doubles both the quote and the backslash, while Vescor doubles
  // only the quote, so a literal made for one product can be wrong for the other.
  EXPECT_EQ(trelm->FormatValue(SQLValue(u"it's a\\b")), u"'it''s a\\\\b'");
  EXPECT_EQ(vescor->FormatValue(SQLValue(u"it's a\\b")), u"'it''s a\\b'");
  EXPECT_EQ(trelm->FormatValue(SQLValue(true)), u"1");
  EXPECT_EQ(vescor->FormatValue(SQLValue(false)), u"False");
  EXPECT_EQ(trelm->FormatValue(SQLValue()), u"NULL");
  EXPECT_EQ(trelm->FormatValue(SQLValue(-42)), u"-42");
  EXPECT_EQ(trelm->FormatValue(SQLValue(1234567.5)), u"1234567.5");
  EXPECT_EQ(trelm->FormatValue(SQLValue(0.1)), u"0.1");
  DateTime when;
  when.SetDateTime(2024, 2, 29, 13, 45, 30);
  EXPECT_EQ(vescor->FormatValue(SQLValue(when)), u"'2024-02-29 13:45:30'");
  // The decimal loses its trailing zero: -1.50 is written as -1.5.
  EXPECT_EQ(trelm->FormatValue(SQLValue(*platform::database::DecimalFromText("-1.50"))), u"-1.5");
  const uint8_t byte = 1;
  // Binary values have no literal form, so formatting one throws instead of writing something that
  // would be stored wrongly.
  try {
    trelm->FormatValue(SQLValue(CByteArray(1, &byte)));
    FAIL() << "a binary value was formatted";
  } catch (const InvalidTypeException& error) {
    EXPECT_EQ(error.GetMessage(), u"Unsupported type for automatic formatting:5");
  }
  EXPECT_EQ(trelm->CurrentTimestampSQL(), u"CURRENT_TIMESTAMP");
  EXPECT_EQ(vescor->CurrentTimestampSQL(), u"NOW()");
}

}  // namespace
}  // namespace com_Telmora_Corrowin_dblayer
