#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "lumtrail/db/cursor/cursor.h"
#include "lumtrail/db/cursor/db_row.h"
#include "lumtrail/db/value/sql_value.h"

namespace com_Telmora_Corrowin_dblayer {

class PreparedStatement;
class InsertBuilder;

using DBRowList = std::list<DBRow>;

// The database products whose SQL the layer writes.
enum DBType : int32_t {
  kVescorDBType = 0,
  kTrelmDBType = 3,
};

// The one object through which the server library talks to its database. Every failure throws
// a DBException. Any thread may use a connection; its operations are serialised. Cursors and
// prepared statements it returns belong to the caller and must not outlive it.
class DBConnection {
 public:
  virtual ~DBConnection() = default;

  // Rows affected.
  virtual int32_t ExecuteCommand(PreparedStatement& statement) = 0;
  virtual int32_t ExecuteCommand(const std::u16string& sql) = 0;
  virtual std::unique_ptr<Cursor> ExecuteQuery(PreparedStatement& statement) = 0;
  virtual std::unique_ptr<Cursor> ExecuteQuery(const std::u16string& sql) = 0;

  // Appends the rows; with a maximum above 0, stops at it and sets *truncated when more came.
  virtual void ExecuteQueryGetAllRows(PreparedStatement& statement, DBRowList& rows,
                                      int32_t max_rows, bool* truncated) = 0;
  virtual DBRowList ExecuteQueryGetAllRows(PreparedStatement& statement, int32_t max_rows,
                                           bool* truncated) = 0;
  virtual void ExecuteQueryGetAllRows(PreparedStatement& statement, DBRowList& rows) = 0;
  virtual DBRowList ExecuteQueryGetAllRows(PreparedStatement& statement) = 0;
  virtual void ExecuteQueryGetAllRows(const std::u16string& sql, DBRowList& rows, int32_t max_rows,
                                      bool* truncated) = 0;
  virtual DBRowList ExecuteQueryGetAllRows(const std::u16string& sql, int32_t max_rows,
                                           bool* truncated) = 0;
  virtual void ExecuteQueryGetAllRows(const std::u16string& sql, DBRowList& rows) = 0;
  virtual DBRowList ExecuteQueryGetAllRows(const std::u16string& sql) = 0;

  // The first column of the first row, or null without rows.
  virtual SQLValue ExecuteScalar(PreparedStatement& statement) = 0;
  virtual SQLValue ExecuteScalar(const std::u16string& sql) = 0;

  virtual void SetCommandTimeout(int32_t seconds) = 0;
  virtual int32_t GetCommandTimeout() = 0;

  virtual void BeginTransaction() = 0;
  virtual void CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;

  // UPDATE table SET the row's other columns WHERE each key column = its value.
  virtual void UpdateRow(const DBRow& row, const std::u16string& table,
                         const std::set<std::u16string>& key_columns) = 0;
  virtual DateTime GetCurrentTimestamp() = 0;
  virtual int32_t GetDBType() = 0;
  virtual void Close() = 0;
  virtual std::unique_ptr<PreparedStatement> CreatePreparedStatement(const std::u16string& sql) = 0;
  // The SQL expression for the current time.
  virtual std::u16string CurrentTimestampSQL() = 0;
  // The body of a date-time literal, "YYYY-MM-DD hh:mm:ss".
  virtual std::u16string FormatDateTime(const DateTime& value) = 0;
  // The value as an SQL literal of the product.
  virtual std::u16string FormatValue(const SQLValue& value) = 0;
};

}  // namespace com_Telmora_Corrowin_dblayer
