#include <gtest/gtest.h>

#include <functional>

#include "lumtrail/db/builders/sql_builders.h"
#include "lumtrail/db/connection/base_connection.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/statement/prepared_statement.h"
#include "lumtrail/db/value/exceptions.h"
#include "tests/lumtrail/db/scripted_driver.h"
#include "tests/lumtrail/db/test_settings.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

using platform::database::DataType;
using platform::database::Variant;
using platform::database::VariantType;

class StatementTest : public ::testing::Test {
 protected:
  std::u16string Message(const std::function<void()>& action) {
    try {
      action();
    } catch (const DBException& error) {
      return error.GetMessage();
    }
    return u"(no error)";
  }

  lt_db_test::TestSettings settings_;
  lt_db_test::ScriptedDatabase db_;
  std::unique_ptr<DBConnection> trelm_ = CreateDBConnection(lt_db_test::kScriptedConnectionString);
  std::unique_ptr<DBConnection> vescor_ = CreateDBConnection(u"Provider=Scripted;Vescor=1");
};

TEST_F(StatementTest, BuildersWriteTheirStatementsExactly) {
  SelectBuilder select(*trelm_);
  EXPECT_EQ(Message([&] { select.GetSQL(); }), u"No columns specified for SELECT");
  select.AddColumn(u"A");
  EXPECT_EQ(Message([&] { select.GetSQL(); }), u"No tables specified for SELECT");
  select.AddColumn(u"B");
  select.AddTable(u"T");
  select.AddLeftOuterJoin(u"T", u"U", u"T.K = U.K");
  select.AddWhereCondition(u"X", u"=", u"1");
  EXPECT_EQ(select.GetSQL(), u"SELECT A,B FROM T LEFT OUTER JOIN U ON T.K = U.K WHERE X = 1");
  select.AddGroupBy(u"A");
  select.AddHaving(u"COUNT(*) > 1");
  select.AddHaving(u"MAX(B) < 3");
  select.AddOrderBy(u"B");
  select.AddTable(u"V");
  EXPECT_EQ(select.GetSQL(),
            u"SELECT A,B FROM T LEFT OUTER JOIN U ON T.K = U.K,V WHERE X = 1 GROUP BY A HAVING "
            u"COUNT(*) > 1 AND MAX(B) < 3 ORDER BY B");
  select.Clear();
  EXPECT_EQ(Message([&] { select.GetSQL(); }), u"No columns specified for SELECT");

  UpdateBuilder update(*trelm_, u"T");
  EXPECT_EQ(Message([&] { update.GetSQL(); }), u"No columns specified for UPDATE");
  update.AddColumnValue(u"V", SQLValue(u"ab"));
  update.AddWhere(u"P");
  update.AddWhere(u"Q");
  EXPECT_EQ(update.GetSQL(), u"UPDATE T SET V = 'ab' WHERE P AND Q");
  update.AddParameter(u"W");
  EXPECT_EQ(update.GetSQL(), u"UPDATE T SET V = 'ab',W = ?  WHERE P AND Q");

  InsertBuilder insert(*trelm_, u"T");
  EXPECT_EQ(Message([&] { insert.GetSQL(); }), u"No columns specified for INSERT");
  insert.AddColumnValue(u"A", SQLValue(1));
  insert.AddParameter(u"B");
  EXPECT_EQ(insert.GetSQL(), u"INSERT INTO T (\"A\",\"B\") VALUES (1, ? )");

  DeleteBuilder remove(*trelm_, u"T");
  EXPECT_EQ(remove.GetSQL(), u"DELETE FROM T");
  remove.AddWhereCondition(u"ID", u" = ", u"3");
  EXPECT_EQ(remove.GetSQL(), u"DELETE FROM T WHERE ID  =  3");
  EXPECT_TRUE(db_.statements.empty());
}

TEST_F(StatementTest, IdentityIsTakenFirstOnTrelmAndReadBackOnVescor) {
  platform::database::ResultSet next;
  next.columns.push_back({u"GET_IDENTITY"});
  next.rows.push_back({Variant::Integer(41)});
  // GET_IDENTITY is served by the driver's own identity call: the scripted one answers 1.
  InsertBuilder named(*trelm_, u"T");
  named.SetIdentityColumn(u"ID");
  named.AddColumnValue(u"id", SQLValue(0));
  named.AddColumnValue(u"N", SQLValue(u"x"));
  EXPECT_EQ(named.GetSQLWithIdentity(), u"INSERT INTO T (\"id\",\"N\") VALUES (1,'x')");
  EXPECT_EQ(named.GetIdentityValue().GetInt(), 1);

  InsertBuilder appended(*trelm_, u"T");
  appended.SetIdentityColumn(u"ID");
  appended.AddColumnValue(u"N", SQLValue(u"x"));
  EXPECT_EQ(static_cast<BaseOLEDBConnection&>(*trelm_).ExecuteInsert(appended).GetInt(), 1);
  EXPECT_EQ(db_.statements.back(), "INSERT INTO T (\"N\",\"ID\") VALUES ('x',1)");

  InsertBuilder plain(*trelm_, u"T");
  plain.AddColumnValue(u"N", SQLValue(u"x"));
  EXPECT_EQ(plain.GetSQLWithIdentity(), u"INSERT INTO T (\"N\") VALUES ('x')");

  db_.statements.clear();
  InsertBuilder vescor(*vescor_, u"T");
  vescor.SetIdentityColumn(u"ID");
  vescor.AddColumnValue(u"N", SQLValue(true));
  EXPECT_EQ(vescor.GetSQLWithIdentity(),
            u"INSERT INTO T (\"N\") VALUES (True);select LASTAUTOINC(STATEMENT) from system.iota");
  EXPECT_TRUE(db_.statements.empty());  // nothing asked of the database
  lt_db_test::ScriptStep none;
  lt_db_test::ScriptStep id;
  id.result = next;
  db_.Add(none);
  db_.Add(id);
  EXPECT_EQ(static_cast<BaseOLEDBConnection&>(*vescor_).ExecuteInsert(vescor).GetInt(), 41);
  EXPECT_EQ(vescor.GetIdentityValue().GetInt(), 41);
  ASSERT_EQ(db_.statements.size(), 2u);
  EXPECT_EQ(db_.statements[1], "SELECT last_insert_rowid()");
}

TEST_F(StatementTest, PreparedParametersAreTypedByTheirDeclaration) {
  auto statement = trelm_->CreatePreparedStatement(u"UPDATE T SET A = ?, B = ?, C = ?, D = ?");
  auto& parameters = statement->GetCommand().Parameters();
  statement->AddParameter(u"bin", SQLValue::kBinary, 0, PARAM_DIRECTION_IN);
  EXPECT_EQ(parameters[0].type, DataType::kBinary);
  EXPECT_EQ(parameters[0].size, 1);
  EXPECT_EQ(Message([&] { statement->AddParameter(u"out", SQLValue::kInt, 4, 1); }),
            u"Only PARAM_DIRECTION_IN is currently supported");
  EXPECT_EQ(Message([&] { statement->AddParameter(u"x", SQLValue::kNull, 4, 0); }),
            u"Unsupported type");
  EXPECT_EQ(parameters.size(), 1u);
  statement->AddParameter(u"text", SQLValue::kString, 0, PARAM_DIRECTION_IN);
  statement->AddParameter(u"int", SQLValue::kInt, 4, PARAM_DIRECTION_IN);
  statement->AddParameter(u"when", SQLValue::kDateTime, 8, PARAM_DIRECTION_IN);

  statement->SetParameterValue(u"text", SQLValue(u"0123456789"));
  EXPECT_EQ(parameters[1].size, 20);
  statement->SetParameterValue(u"int", SQLValue(2.9));
  EXPECT_EQ(parameters[2].value.AsInteger(), 2);
  EXPECT_EQ(Message([&] { statement->SetParameterValue(u"int", SQLValue(u"7")); }),
            u"SQLValue is not an int");
  EXPECT_EQ(parameters[2].value.AsInteger(), 2);  // the failed set kept the old value
  DateTime when;
  when.SetDateTime(2024, 2, 29, 12, 0, 0);
  statement->SetParameterValue(u"when", SQLValue(when));
  EXPECT_EQ(parameters[3].value.Type(), VariantType::kDouble);
  EXPECT_DOUBLE_EQ(parameters[3].value.AsDouble(), 45351.5);
  statement->SetParameterValue(u"bin", SQLValue());
  EXPECT_EQ(parameters[0].value.Type(), VariantType::kNull);
  EXPECT_EQ(Message([&] { statement->SetParameterValue(u"nope", SQLValue(1)); }),
            u"Named parameter does not exist");
  trelm_->ExecuteCommand(*statement);
  EXPECT_EQ(db_.statements.back(), "UPDATE T SET A = ?, B = ?, C = ?, D = ?");
}

TEST_F(StatementTest, ColumnValuesBecomeSqlValues) {
  auto& trelm = static_cast<BaseOLEDBConnection&>(*trelm_);
  auto& vescor = static_cast<BaseOLEDBConnection&>(*vescor_);
  EXPECT_TRUE(trelm.ValueFromVariant(Variant::Null()).IsNull());
  EXPECT_TRUE(trelm.ValueFromVariant(Variant::Bytes({})).IsNull());
  EXPECT_EQ(trelm.ValueFromVariant(Variant::Bytes({1, 2})).GetBinary().GetSize(), 2);
  EXPECT_EQ(trelm.ValueFromVariant(Variant::Integer(-5, VariantType::kInt16)).GetInt(), -5);
  EXPECT_EQ(trelm.ValueFromVariant(Variant::Double(0.5)).GetDouble(), 0.5);
  EXPECT_TRUE(trelm.ValueFromVariant(Variant::Bool(true)).GetBool());
  EXPECT_EQ(trelm.ValueFromVariant(Variant::Text(u"t")).GetString(), u"t");
  // 2024-02-29 12:00:00.700: the milliseconds are dropped, not rounded.
  const DateTime when = trelm.ValueFromVariant(Variant::Date(45351.5 + 0.7 / 86400)).GetDateTime();
  EXPECT_EQ(when.GetHour(), 12);
  EXPECT_EQ(when.GetSecond(), 0);
  EXPECT_EQ(when.GetDay(), 29);
  const Variant decimal = Variant::Dec(*platform::database::DecimalFromText("1.25"));
  EXPECT_EQ(trelm.ValueFromVariant(decimal).GetType(), SQLValue::kDecimal);
  EXPECT_EQ(Message([&] { vescor.ValueFromVariant(decimal); }), u"Unknown DB Type");
  EXPECT_EQ(Message([&] { trelm.ValueFromVariant(Variant::Integer(1, VariantType::kInt64)); }),
            u"Unknown DB Type");
  EXPECT_EQ(Message([&] { trelm.ValueFromVariant(Variant::Date(1e9)); }), u"Invalid Date");
}

TEST_F(StatementTest, RowsFindColumnsByExactNameAndIndex) {
  DBRow row(std::vector<std::u16string>{u"A", u"B"});
  EXPECT_TRUE(row.GetValue(u"A").IsNull());
  row.SetValue(u"B", SQLValue(3));
  EXPECT_EQ(row.GetValue(size_t{1}).GetInt(), 3);
  EXPECT_EQ(Message([&] { row.GetValue(u"a"); }), u"Invalid Column Name: a");
  EXPECT_EQ(Message([&] { row.GetValue(size_t{2}); }), u"Invalid Column Index: 2");
  EXPECT_EQ(Message([&] { row.SetValue(size_t{5}, SQLValue()); }), u"Invalid Column Index: 5");
  const DBRow copy = row;
  EXPECT_EQ(copy.GetColumnNames(), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(copy.GetValue(u"B").GetInt(), 3);
}

}  // namespace
}  // namespace com_Telmora_Corrowin_dblayer
