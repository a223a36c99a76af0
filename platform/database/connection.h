#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/database/com_error.h"
#include "platform/database/driver.h"
#include "platform/database/variant.h"

namespace platform::database {

enum class ObjectState : int32_t { kClosed = 0, kOpen = 1 };
enum class CursorLocation : int32_t { kServer = 2, kClient = 3 };
enum class CommandType : int32_t { kText = 1 };
enum class ParameterDirection : int32_t { kInput = 1 };

// Data types of command parameters, numbered as callers of a command name them.
enum class DataType : int32_t {
  kInteger = 3,
  kDouble = 5,
  kBstr = 8,
  kBoolean = 11,
  kDecimal = 14,
  kBinary = 128,
  kDbTimeStamp = 135,
};

// A session with a database: opened from a connection string, it runs commands and keeps the
// errors of the last failed operation. "Provider" picks the driver; the dialect says whose SQL
// the caller writes. Not thread-safe: the owner serialises calls.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Kept for callers that set it; results are always fetched whole.
  void SetCursorLocation(CursorLocation location) { cursor_location_ = location; }
  CursorLocation GetCursorLocation() const { return cursor_location_; }
  // SQL in each engine's own words that a newly created database file receives.
  void SetNewDatabaseScript(std::string sqlite_script) {
    options_.new_database_script = sqlite_script;
  }

  // Throws ComError; the message never holds the connection string.
  void Open(std::u16string_view connection_string, Dialect dialect);
  // Open, and the session is still there.
  ObjectState State() const;
  void Close();

  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();

  // The errors of the last operation that failed; empty after one that succeeded.
  const std::vector<ProviderError>& Errors() const { return errors_; }

  // Runs a batch with positional parameters; the result of its last statement is returned and
  // rows_affected sums the batch.
  ResultSet Run(std::u16string_view sql, const std::vector<Variant>& parameters,
                int timeout_seconds);

  Dialect GetDialect() const { return dialect_; }

 private:
  void Require() const;
  template <typename Operation>
  auto Guard(Operation&& operation) -> decltype(operation());

  std::unique_ptr<Driver> driver_;
  Dialect dialect_ = Dialect::kTrelm;
  CursorLocation cursor_location_ = CursorLocation::kServer;
  OpenOptions options_;
  std::vector<ProviderError> errors_;
};

struct Parameter {
  DataType type = DataType::kBstr;
  ParameterDirection direction = ParameterDirection::kInput;
  int32_t size = 0;
  Variant value;
};

// A whole result, walked by a current position.
class Recordset {
 public:
  explicit Recordset(ResultSet result) : result_(std::move(result)) {}

  bool IsBof() const { return result_.rows.empty(); }
  bool IsEof() const { return result_.rows.empty() || position_ >= result_.rows.size(); }
  void MoveFirst() { position_ = 0; }
  void MoveNext();
  size_t FieldCount() const { return result_.columns.size(); }
  const std::u16string& FieldName(size_t index) const;
  // Throws ComError kNoCurrentRecord when not on a row.
  const Variant& FieldValue(size_t index) const;
  ObjectState State() const { return open_ ? ObjectState::kOpen : ObjectState::kClosed; }
  void Close() { open_ = false; }

 private:
  ResultSet result_;
  size_t position_ = 0;
  bool open_ = true;
};

// SQL text with positional parameters ("?" markers, in order), run on a connection.
class Command {
 public:
  void SetActiveConnection(Connection* connection) { connection_ = connection; }
  Connection* ActiveConnection() const { return connection_; }
  void SetCommandText(std::u16string text) { text_ = std::move(text); }
  const std::u16string& CommandText() const { return text_; }
  void SetCommandTimeout(int32_t seconds) { timeout_seconds_ = seconds; }
  int32_t CommandTimeout() const { return timeout_seconds_; }
  void SetPrepared(bool prepared) { prepared_ = prepared; }
  bool Prepared() const { return prepared_; }
  ObjectState State() const { return ObjectState::kClosed; }

  std::vector<Parameter>& Parameters() { return parameters_; }
  const std::vector<Parameter>& Parameters() const { return parameters_; }

  // Runs the text; *records_affected (when given) receives the count of changed rows.
  std::unique_ptr<Recordset> Execute(int64_t* records_affected);

 private:
  Connection* connection_ = nullptr;
  std::u16string text_;
  int32_t timeout_seconds_ = 30;
  bool prepared_ = false;
  std::vector<Parameter> parameters_;
};

}  // namespace platform::database
