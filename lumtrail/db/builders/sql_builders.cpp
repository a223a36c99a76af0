#include "lumtrail/db/builders/sql_builders.h"

#include "lumtrail/db/connection/db_connection.h"
#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

std::u16string Join(const std::vector<std::u16string>& items, const std::u16string& separator) {
  std::u16string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += separator;
    out += items[i];
  }
  return out;
}

std::u16string Condition(const std::u16string& column, const std::u16string& op,
                         const std::u16string& value_text) {
  return column + u" " + op + u" " + value_text;
}

constexpr char16_t kVescorIdentityQuery[] = u";select LASTAUTOINC(STATEMENT) from system.iota";

}  // namespace

std::u16string SQLValueFormatter::Format(const SQLValue& value) const {
  return connection_->FormatValue(value);
}

std::u16string SQLValueFormatter::CurrentTimestampSQL() const {
  return connection_->CurrentTimestampSQL();
}

SelectBuilder::SelectBuilder(DBConnection& connection) : formatter_(connection) {}

void SelectBuilder::AddWhereCondition(const std::u16string& column, const std::u16string& op,
                                      const std::u16string& value_text) {
  where_.push_back(Condition(column, op, value_text));
}

void SelectBuilder::AddLeftOuterJoin(const std::u16string& from_table,
                                     const std::u16string& joined_table,
                                     const std::u16string& condition) {
  joins_[from_table].push_back(u"LEFT OUTER JOIN " + joined_table + u" ON " + condition);
}

void SelectBuilder::Clear() {
  where_.clear();
  order_by_.clear();
  group_by_.clear();
  tables_.clear();
  columns_.clear();
  having_.clear();
  joins_.clear();
}

std::u16string SelectBuilder::GetSQL() const {
  if (columns_.empty()) throw DBException(u"No columns specified for SELECT");
  if (tables_.empty()) throw DBException(u"No tables specified for SELECT");
  std::vector<std::u16string> tables;
  for (const std::u16string& table : tables_) {
    std::u16string written = table;
    const auto found = joins_.find(table);
    if (found != joins_.end()) {
      for (const std::u16string& clause : found->second) written += u" " + clause;
    }
    tables.push_back(written);
  }
  std::u16string sql = u"SELECT " + Join(columns_, u",") + u" FROM " + Join(tables, u",");
  if (!where_.empty()) sql += u" WHERE " + Join(where_, u" AND ");
  if (!group_by_.empty()) sql += u" GROUP BY " + Join(group_by_, u",");
  if (!having_.empty()) sql += u" HAVING " + Join(having_, u" AND ");
  if (!order_by_.empty()) sql += u" ORDER BY " + Join(order_by_, u",");
  return sql;
}

UpdateBuilder::UpdateBuilder(DBConnection& connection, const std::u16string& table)
    : table_(table), formatter_(connection) {}

void UpdateBuilder::AddColumnValue(const std::u16string& column, const SQLValue& value) {
  AddColumnValueText(column, formatter_.Format(value));
}

void UpdateBuilder::AddColumnValueText(const std::u16string& column,
                                       const std::u16string& value_text) {
  columns_.push_back(column);
  values_.push_back(value_text);
}

void UpdateBuilder::AddWhereCondition(const std::u16string& column, const std::u16string& op,
                                      const std::u16string& value_text) {
  where_.push_back(Condition(column, op, value_text));
}

void UpdateBuilder::Clear() {
  columns_.clear();
  values_.clear();
  where_.clear();
}

std::u16string UpdateBuilder::GetSQL() const {
  if (columns_.empty()) throw DBException(u"No columns specified for UPDATE");
  std::vector<std::u16string> pairs;
  for (size_t i = 0; i < columns_.size(); ++i) pairs.push_back(columns_[i] + u" = " + values_[i]);
  std::u16string sql = u"UPDATE " + table_ + u" SET " + Join(pairs, u",");
  if (!where_.empty()) sql += u" WHERE " + Join(where_, u" AND ");
  return sql;
}

InsertBuilder::InsertBuilder(DBConnection& connection, const std::u16string& table)
    : table_(table), formatter_(connection), connection_(connection) {}

void InsertBuilder::AddColumnValue(const std::u16string& column, const SQLValue& value) {
  AddColumnValueText(column, formatter_.Format(value));
}

void InsertBuilder::AddColumnValueText(const std::u16string& column,
                                       const std::u16string& value_text) {
  columns_.push_back(column);
  values_.push_back(value_text);
}

void InsertBuilder::Clear() {
  columns_.clear();
  values_.clear();
}

std::u16string InsertBuilder::GetSQL() const {
  if (columns_.empty()) throw DBException(u"No columns specified for INSERT");
  std::vector<std::u16string> quoted;
  for (const std::u16string& column : columns_) quoted.push_back(u"\"" + column + u"\"");
  return u"INSERT INTO " + table_ + u" (" + Join(quoted, u",") + u") VALUES (" +
         Join(values_, u",") + u")";
}

std::u16string InsertBuilder::GetSQLWithIdentity() {
  if (connection_.GetDBType() == kVescorDBType) return GetSQL() + kVescorIdentityQuery;
  if (identity_column_.empty()) return GetSQL();
  identity_value_ = connection_.ExecuteScalar(u"select GET_IDENTITY('" + table_ + u"')");
  if (identity_value_.IsNull()) throw DBException(u"GET_IDENTITY failed");
  const std::u16string wanted = ToLowerEnglish(identity_column_);
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (ToLowerEnglish(columns_[i]) == wanted) {
      values_[i] = formatter_.Format(identity_value_);
      return GetSQL();
    }
  }
  AddColumnValue(identity_column_, identity_value_);
  return GetSQL();
}

DeleteBuilder::DeleteBuilder(DBConnection& /*connection*/, const std::u16string& table)
    : table_(table) {}

void DeleteBuilder::AddWhereCondition(const std::u16string& column, const std::u16string& op,
                                      const std::u16string& value_text) {
  where_.push_back(Condition(column, op, value_text));
}

std::u16string DeleteBuilder::GetSQL() const {
  std::u16string sql = u"DELETE FROM " + table_;
  if (!where_.empty()) sql += u" WHERE " + Join(where_, u" AND ");
  return sql;
}

}  // namespace com_Telmora_Corrowin_dblayer
