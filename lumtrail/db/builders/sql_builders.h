#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "lumtrail/db/value/sql_value.h"

namespace com_Telmora_Corrowin_dblayer {

class DBConnection;

// Writes values as the connection's product writes SQL literals.
class SQLValueFormatter {
 public:
  explicit SQLValueFormatter(DBConnection& connection) : connection_(&connection) {}
  std::u16string Format(const SQLValue& value) const;
  std::u16string CurrentTimestampSQL() const;

 private:
  DBConnection* connection_;
};

// The builders put names and raw conditions into the text unchanged: callers pass only names
// and conditions the program composes, and values from outside as SQLValues (formatted and
// quoted by the connection) or as parameters.

class SelectBuilder {
 public:
  explicit SelectBuilder(DBConnection& connection);

  void AddColumn(const std::u16string& expression) { columns_.push_back(expression); }
  void AddTable(const std::u16string& table) { tables_.push_back(table); }
  void AddWhere(const std::u16string& condition) { where_.push_back(condition); }
  void AddWhereCondition(const std::u16string& column, const std::u16string& op,
                         const std::u16string& value_text);
  void AddGroupBy(const std::u16string& expression) { group_by_.push_back(expression); }
  void AddHaving(const std::u16string& condition) { having_.push_back(condition); }
  void AddOrderBy(const std::u16string& expression) { order_by_.push_back(expression); }
  void AddLeftOuterJoin(const std::u16string& from_table, const std::u16string& joined_table,
                        const std::u16string& condition);
  void Clear();
  // DBException "No columns specified for SELECT" or "No tables specified for SELECT".
  std::u16string GetSQL() const;

 private:
  SQLValueFormatter formatter_;
  std::vector<std::u16string> where_;
  std::vector<std::u16string> order_by_;
  std::vector<std::u16string> group_by_;
  std::vector<std::u16string> tables_;
  std::vector<std::u16string> columns_;
  std::vector<std::u16string> having_;
  std::map<std::u16string, std::vector<std::u16string>> joins_;
};

class UpdateBuilder {
 public:
  UpdateBuilder(DBConnection& connection, const std::u16string& table);

  void AddColumnValue(const std::u16string& column, const SQLValue& value);
  void AddColumnValueText(const std::u16string& column, const std::u16string& value_text);
  // The column with a "? " marker.
  void AddParameter(const std::u16string& column) { AddColumnValueText(column, u"? "); }
  void AddWhere(const std::u16string& condition) { where_.push_back(condition); }
  void AddWhereCondition(const std::u16string& column, const std::u16string& op,
                         const std::u16string& value_text);
  void Clear();
  // DBException "No columns specified for UPDATE".
  std::u16string GetSQL() const;

 private:
  std::u16string table_;
  SQLValueFormatter formatter_;
  std::vector<std::u16string> columns_;
  std::vector<std::u16string> values_;
  std::vector<std::u16string> where_;
};

class InsertBuilder {
 public:
  InsertBuilder(DBConnection& connection, const std::u16string& table);

  void AddColumnValue(const std::u16string& column, const SQLValue& value);
  void AddColumnValueText(const std::u16string& column, const std::u16string& value_text);
  // The column with a " ? " marker.
  void AddParameter(const std::u16string& column) { AddColumnValueText(column, u" ? "); }
  void SetIdentityColumn(const std::u16string& column) { identity_column_ = column; }
  SQLValue GetIdentityValue() const { return identity_value_; }
  void SetIdentityValue(const SQLValue& value) { identity_value_ = value; }
  // Columns and values; the identity column and value stay.
  void Clear();
  // DBException "No columns specified for INSERT".
  std::u16string GetSQL() const;
  // The INSERT with the product's identity handling: Vescor reads the id back in the same
  // batch; Trelm takes the next id first and names it in the INSERT.
  std::u16string GetSQLWithIdentity();

 private:
  std::u16string table_;
  SQLValueFormatter formatter_;
  DBConnection& connection_;
  std::vector<std::u16string> columns_;
  std::vector<std::u16string> values_;
  std::u16string identity_column_;
  SQLValue identity_value_;
};

class DeleteBuilder {
 public:
  DeleteBuilder(DBConnection& connection, const std::u16string& table);

  void AddWhere(const std::u16string& condition) { where_.push_back(condition); }
  void AddWhereCondition(const std::u16string& column, const std::u16string& op,
                         const std::u16string& value_text);
  void Clear() { where_.clear(); }
  // Without conditions it deletes every row.
  std::u16string GetSQL() const;

 private:
  std::u16string table_;
  std::vector<std::u16string> where_;
};

}  // namespace com_Telmora_Corrowin_dblayer
