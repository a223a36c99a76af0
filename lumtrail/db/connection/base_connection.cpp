#include "lumtrail/db/connection/base_connection.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "lumtrail/db/builders/sql_builders.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/schema/schema_script.h"
#include "lumtrail/db/statement/prepared_statement.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

using platform::database::ComError;
using platform::database::ObjectState;
using platform::database::Variant;
using platform::database::VariantType;

constexpr int64_t kSlowStatementMs = 5000;

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The shortest text that reads back as the same double.
std::u16string ShortestDouble(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return Ascii(std::string(text, result.ptr));
}

}  // namespace

BaseOLEDBConnection::BaseOLEDBConnection(const std::u16string& connection_string,
                                         platform::database::Dialect dialect)
    : connection_string_(connection_string), dialect_(dialect) {
  try {
    OpenAdo();
  } catch (const ComError& error) {
    ReturnConnectionCount();
    ThrowDBException(error, u"Create Connection");
  } catch (...) {
    ReturnConnectionCount();
    throw;
  }
  open_ = true;
}

BaseOLEDBConnection::~BaseOLEDBConnection() {
  try {
    BaseOLEDBConnection::Close();
  } catch (...) {
    // A connection with open cursors stays counted; nothing can be reported from here.
  }
}

void BaseOLEDBConnection::OpenAdo() {
  ado_ = std::make_unique<platform::database::Connection>();
  ado_->SetCursorLocation(platform::database::CursorLocation::kServer);
  ado_->SetNewDatabaseScript(SqliteSchemaScript());
  ado_->Open(connection_string_, dialect_);
}

void BaseOLEDBConnection::ThrowDBException(const ComError& error, const std::u16string& context) {
  const int32_t native =
      ado_ != nullptr && !ado_->Errors().empty() ? ado_->Errors().front().native_error : 0;
  const int32_t code = native != 0 ? native : error.Result();
  const std::u16string description = error.Description().empty() ? u"empty" : error.Description();
  const std::u16string message = context + u", Com Error Code:  " + DecimalText(error.Result()) +
                                 u", Native Error:  " + DecimalText(code) + u", Com Error Desc:  " +
                                 description;
  DbDebugOutput(message);
  throw DBException(message, code);
}

void BaseOLEDBConnection::ReportSlowStatement(int64_t started, const std::u16string& sql) {
  const int64_t elapsed = DbTickMilliseconds() - started;
  if (elapsed <= kSlowStatementMs) return;
  const std::u16string text = u"SQL statement took longer than " + DecimalText(kSlowStatementMs) +
                              u" MS (" + DecimalText(elapsed) + u" MS):  " + sql;
  ReportDbWarning(text);
}

int32_t BaseOLEDBConnection::RunCommand(platform::database::Command& command,
                                        const std::u16string& sql) {
  const int64_t started = DbTickMilliseconds();
  int64_t affected = 0;
  try {
    command.Execute(&affected);
  } catch (const ComError& error) {
    ThrowDBException(error, u"ExecuteCommand");
  }
  ReportSlowStatement(started, sql);
  return static_cast<int32_t>(affected);
}

int32_t BaseOLEDBConnection::ExecuteCommand(const std::u16string& sql) {
  return RetryOnConnectionFailure([&] {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    platform::database::Command command;
    command.SetActiveConnection(ado_.get());
    command.SetCommandText(sql);
    if (command_timeout_ > 0) command.SetCommandTimeout(command_timeout_);
    return RunCommand(command, sql);
  });
}

int32_t BaseOLEDBConnection::ExecuteCommand(PreparedStatement& statement) {
  return RetryOnConnectionFailure([&] {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    statement.GetCommand().SetActiveConnection(ado_.get());
    return RunCommand(statement.GetCommand(), statement.GetSQL());
  });
}

std::unique_ptr<Cursor> BaseOLEDBConnection::ExecuteQuery(const std::u16string& sql) {
  return RetryOnConnectionFailure([&] {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (open_cursors_.load() >= GetCursorThrottle()) {
      throw ExceededThrottleException(u"Cursor count is at throttle limit");
    }
    const int64_t started = DbTickMilliseconds();
    std::unique_ptr<Cursor> cursor = CreateCursor(sql, command_timeout_);
    ReportSlowStatement(started, sql);
    open_cursors_.fetch_add(1);
    return cursor;
  });
}

std::unique_ptr<Cursor> BaseOLEDBConnection::ExecuteQuery(PreparedStatement& statement) {
  return RetryOnConnectionFailure([&] {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (open_cursors_.load() >= GetCursorThrottle()) {
      throw ExceededThrottleException(u"Cursor count is at throttle limit");
    }
    const int64_t started = DbTickMilliseconds();
    std::unique_ptr<Cursor> cursor = CreateCursor(statement, command_timeout_);
    ReportSlowStatement(started, statement.GetSQL());
    open_cursors_.fetch_add(1);
    return cursor;
  });
}

template <typename Source>
void BaseOLEDBConnection::CollectRows(Source& source, DBRowList& rows, int32_t max_rows,
                                      bool* truncated) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (truncated != nullptr) *truncated = false;
  std::unique_ptr<Cursor> cursor = ExecuteQuery(source);
  try {
    DBRow row(cursor->GetColumnNames());
    int32_t count = 0;
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext()) {
      ++count;
      if (max_rows > 0 && count > max_rows) {
        if (truncated != nullptr) *truncated = true;
        break;
      }
      cursor->GetRow(row);
      rows.push_back(row);
    }
  } catch (const ComError& error) {
    ThrowDBException(error, u"ExecuteQueryGetAllRows");
  }
}

void BaseOLEDBConnection::ExecuteQueryGetAllRows(PreparedStatement& statement, DBRowList& rows,
                                                 int32_t max_rows, bool* truncated) {
  CollectRows(statement, rows, max_rows, truncated);
}

DBRowList BaseOLEDBConnection::ExecuteQueryGetAllRows(PreparedStatement& statement,
                                                      int32_t max_rows, bool* truncated) {
  DBRowList rows;
  CollectRows(statement, rows, max_rows, truncated);
  return rows;
}

void BaseOLEDBConnection::ExecuteQueryGetAllRows(PreparedStatement& statement, DBRowList& rows) {
  CollectRows(statement, rows, 0, nullptr);
}

DBRowList BaseOLEDBConnection::ExecuteQueryGetAllRows(PreparedStatement& statement) {
  DBRowList rows;
  CollectRows(statement, rows, 0, nullptr);
  return rows;
}

void BaseOLEDBConnection::ExecuteQueryGetAllRows(const std::u16string& sql, DBRowList& rows,
                                                 int32_t max_rows, bool* truncated) {
  CollectRows(sql, rows, max_rows, truncated);
}

DBRowList BaseOLEDBConnection::ExecuteQueryGetAllRows(const std::u16string& sql, int32_t max_rows,
                                                      bool* truncated) {
  DBRowList rows;
  CollectRows(sql, rows, max_rows, truncated);
  return rows;
}

void BaseOLEDBConnection::ExecuteQueryGetAllRows(const std::u16string& sql, DBRowList& rows) {
  CollectRows(sql, rows, 0, nullptr);
}

DBRowList BaseOLEDBConnection::ExecuteQueryGetAllRows(const std::u16string& sql) {
  DBRowList rows;
  CollectRows(sql, rows, 0, nullptr);
  return rows;
}

template <typename Source>
SQLValue BaseOLEDBConnection::Scalar(Source& source) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::unique_ptr<Cursor> cursor = ExecuteQuery(source);
  SQLValue value;
  try {
    if (cursor->MoveFirst()) value = cursor->GetRow().GetValue(0);
  } catch (const ComError& error) {
    ThrowDBException(error, u"ExecuteScalar");
  }
  return value;
}

SQLValue BaseOLEDBConnection::ExecuteScalar(PreparedStatement& statement) {
  return Scalar(statement);
}

SQLValue BaseOLEDBConnection::ExecuteScalar(const std::u16string& sql) { return Scalar(sql); }

void BaseOLEDBConnection::SetCommandTimeout(int32_t seconds) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  command_timeout_ = seconds;
}

int32_t BaseOLEDBConnection::GetCommandTimeout() { return command_timeout_; }

void BaseOLEDBConnection::BeginTransaction() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  try {
    ado_->BeginTrans();
  } catch (const ComError& error) {
    ThrowDBException(error, u"BeginTransaction");
  }
  in_transaction_ = true;
}

void BaseOLEDBConnection::CommitTransaction() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  try {
    ado_->CommitTrans();
  } catch (const ComError& error) {
    ThrowDBException(error, u"CommitTransaction");
  }
  in_transaction_ = false;
}

void BaseOLEDBConnection::RollbackTransaction() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (renew_after_rollback_) {
    RenewConnection(false);
  } else {
    try {
      ado_->RollbackTrans();
    } catch (const ComError& error) {
      ThrowDBException(error, u"RollbackTransaction");
    }
  }
  in_transaction_ = false;
}

void BaseOLEDBConnection::UpdateRow(const DBRow& row, const std::u16string& table,
                                    const std::set<std::u16string>& key_columns) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  UpdateBuilder builder(*this, table);
  const std::vector<std::u16string> names = row.GetColumnNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (key_columns.count(names[i]) != 0) {
      builder.AddWhere(names[i] + u" = " + FormatValue(row.GetValue(i)));
    } else {
      builder.AddColumnValue(names[i], row.GetValue(i));
    }
  }
  ExecuteCommand(builder.GetSQL());
}

void BaseOLEDBConnection::Close() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (renew_failed_) {
    ReturnConnectionCount();
    renew_failed_ = false;
  }
  if (!open_) return;
  if (open_cursors_.load() > 0) {
    throw DBException(
        u"Please Close all Cursors associated with a Connection before Closing the Connection");
  }
  open_ = false;
  ReturnConnectionCount();
  in_transaction_ = false;
  if (ado_ != nullptr && ado_->State() == ObjectState::kOpen) {
    try {
      ado_->Close();
    } catch (const ComError& error) {
      ThrowDBException(error, u"Close");
    }
  }
}

std::unique_ptr<PreparedStatement> BaseOLEDBConnection::CreatePreparedStatement(
    const std::u16string& sql) {
  return std::make_unique<PreparedStatement>(sql, *this);
}

std::u16string BaseOLEDBConnection::FormatDateTime(const DateTime& value) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", value.GetYear(),
                value.GetMonth(), value.GetDay(), value.GetHour(), value.GetMinute(),
                value.GetSecond());
  return Ascii(text);
}

std::u16string BaseOLEDBConnection::FormatValue(const SQLValue& value) {
  switch (value.GetType()) {
    case SQLValue::kNull:
      return u"NULL";
    case SQLValue::kString:
      return u"'" + QuoteString(value.GetString()) + u"'";
    case SQLValue::kBool:
      return BoolLiteral(value.GetBool());
    case SQLValue::kInt:
      return DecimalText(value.GetInt());
    case SQLValue::kDouble:
      if (std::isfinite(value.GetDouble())) return ShortestDouble(value.GetDouble());
      break;
    case SQLValue::kDateTime:
      return u"'" + FormatDateTime(value.GetDateTime()) + u"'";
    case SQLValue::kDecimal:
      return DecimalToString(value.GetDecimal());
    default:
      break;
  }
  throw InvalidTypeException(u"Unsupported type for automatic formatting:" +
                             DecimalText(value.GetType()));
}

std::u16string BaseOLEDBConnection::QuoteString(const std::u16string& text) {
  return ReplaceAll(text, u"'", u"''");
}

SQLValue BaseOLEDBConnection::ValueFromVariant(const Variant& value) {
  switch (value.Type()) {
    case VariantType::kByteArray:
      return SQLValue(
          CByteArray(static_cast<int32_t>(value.AsBytes().size()), value.AsBytes().data()));
    case VariantType::kEmpty:
    case VariantType::kNull:
      return SQLValue();
    case VariantType::kInt16:
    case VariantType::kInt32:
    case VariantType::kInt:
      return SQLValue(static_cast<int32_t>(value.AsInteger()));
    case VariantType::kFloat:
    case VariantType::kDouble:
      return SQLValue(value.AsDouble());
    case VariantType::kDate: {
      const auto civil = platform::database::CivilFromOleDate(value.AsDouble());
      DateTime date;
      if (!civil || date.SetDateTime(civil->year, civil->month, civil->day, civil->hour,
                                     civil->minute, civil->second) != 0) {
        throw InvalidArgException(u"Invalid Date");
      }
      return SQLValue(date);
    }
    case VariantType::kText:
      return SQLValue(value.AsText());
    case VariantType::kBool:
      return SQLValue(value.AsBool());
    case VariantType::kDecimal:
      return SQLValue(value.AsDecimal());
    default:
      throw InvalidArgException(u"Unknown DB Type");
  }
}

SQLValue BaseOLEDBConnection::ExecuteInsert(InsertBuilder& builder) {
  return ExecuteInsert(builder, builder.GetSQLWithIdentity());
}

void BaseOLEDBConnection::RenewConnection(bool first_attempt) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!open_ && !renew_failed_) return;
  open_ = false;
  in_transaction_ = false;
  if (ado_ != nullptr && ado_->State() == ObjectState::kOpen && !first_attempt) {
    RetireConnection(std::move(ado_));
  }
  ado_.reset();
  renew_after_rollback_ = false;
  try {
    OpenAdo();
  } catch (const ComError& error) {
    renew_failed_ = true;
    ThrowDBException(error, u"Create Connection ( RenewConnection )");
  }
  open_ = true;
  renew_failed_ = false;
}

void BaseOLEDBConnection::CursorClosed() { open_cursors_.fetch_sub(1); }

}  // namespace com_Telmora_Corrowin_dblayer
