#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "lumtrail/db/connection/db_connection.h"
#include "lumtrail/db/connection/environment.h"
#include "lumtrail/db/value/exceptions.h"
#include "platform/database/connection.h"

namespace com_Telmora_Corrowin_dblayer {

class InsertBuilder;

// A connection over the platform's database connection, for both products: runs statements
// under one recursive lock, retries those that lost the connection, renews a broken connection
// and counts itself against the process's connection throttle from construction (the factory
// took the count) until Close.
class BaseOLEDBConnection : public DBConnection {
 public:
  ~BaseOLEDBConnection() override;
  BaseOLEDBConnection(const BaseOLEDBConnection&) = delete;
  BaseOLEDBConnection& operator=(const BaseOLEDBConnection&) = delete;

  int32_t ExecuteCommand(PreparedStatement& statement) override;
  int32_t ExecuteCommand(const std::u16string& sql) override;
  std::unique_ptr<Cursor> ExecuteQuery(PreparedStatement& statement) override;
  std::unique_ptr<Cursor> ExecuteQuery(const std::u16string& sql) override;
  void ExecuteQueryGetAllRows(PreparedStatement& statement, DBRowList& rows, int32_t max_rows,
                              bool* truncated) override;
  DBRowList ExecuteQueryGetAllRows(PreparedStatement& statement, int32_t max_rows,
                                   bool* truncated) override;
  void ExecuteQueryGetAllRows(PreparedStatement& statement, DBRowList& rows) override;
  DBRowList ExecuteQueryGetAllRows(PreparedStatement& statement) override;
  void ExecuteQueryGetAllRows(const std::u16string& sql, DBRowList& rows, int32_t max_rows,
                              bool* truncated) override;
  DBRowList ExecuteQueryGetAllRows(const std::u16string& sql, int32_t max_rows,
                                   bool* truncated) override;
  void ExecuteQueryGetAllRows(const std::u16string& sql, DBRowList& rows) override;
  DBRowList ExecuteQueryGetAllRows(const std::u16string& sql) override;
  SQLValue ExecuteScalar(PreparedStatement& statement) override;
  SQLValue ExecuteScalar(const std::u16string& sql) override;
  void SetCommandTimeout(int32_t seconds) override;
  int32_t GetCommandTimeout() override;
  void BeginTransaction() override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  void UpdateRow(const DBRow& row, const std::u16string& table,
                 const std::set<std::u16string>& key_columns) override;
  void Close() override;
  std::unique_ptr<PreparedStatement> CreatePreparedStatement(const std::u16string& sql) override;
  std::u16string FormatDateTime(const DateTime& value) override;
  std::u16string FormatValue(const SQLValue& value) override;

  virtual SQLValue ValueFromVariant(const platform::database::Variant& value);
  [[noreturn]] virtual void ThrowDBException(const platform::database::ComError& error,
                                             const std::u16string& context);
  // The identity value of the row the builder inserts.
  virtual SQLValue ExecuteInsert(InsertBuilder& builder);
  virtual SQLValue ExecuteInsert(InsertBuilder& builder, PreparedStatement& statement) = 0;
  virtual SQLValue ExecuteInsert(InsertBuilder& builder, const std::u16string& sql) = 0;
  // Replaces a broken session with a new one; a first attempt closes the old one, a later one
  // parks it (never closed) when it still looks open.
  virtual void RenewConnection(bool first_attempt);
  // The text with the product's quote characters doubled.
  virtual std::u16string QuoteString(const std::u16string& text);
  virtual std::unique_ptr<Cursor> CreateCursor(PreparedStatement& statement, int32_t timeout) = 0;
  virtual std::unique_ptr<Cursor> CreateCursor(const std::u16string& sql, int32_t timeout) = 0;
  // Whether to try a failed statement again (after renewing the connection where needed).
  virtual bool IsConnectionFailure(const DBException& error, bool first_attempt) = 0;
  // A cursor of this connection closed.
  virtual void CursorClosed();

  platform::database::Connection* AdoConnection() { return ado_.get(); }
  int32_t GetOpenCursorCount() const { return open_cursors_.load(); }

 protected:
  // The factory has counted the connection; a constructor that throws gives the count back.
  BaseOLEDBConnection(const std::u16string& connection_string, platform::database::Dialect dialect);

  // Runs an operation under the retry rule: up to retry count attempts, pausing between them
  // for the retry delay, doubled each time, while IsConnectionFailure says so.
  template <typename Operation>
  auto RetryOnConnectionFailure(Operation&& operation) -> decltype(operation());

  virtual std::u16string BoolLiteral(bool value) = 0;

  bool InTransaction() const { return in_transaction_; }
  bool IsOpen() const { return open_; }
  bool RenewFailed() const { return renew_failed_; }
  void MarkRenewAfterRollback() { renew_after_rollback_ = true; }

  std::recursive_mutex lock_;

 private:
  void OpenAdo();
  int32_t RunCommand(platform::database::Command& command, const std::u16string& sql);
  void ReportSlowStatement(int64_t started, const std::u16string& sql);
  template <typename Source>
  void CollectRows(Source& source, DBRowList& rows, int32_t max_rows, bool* truncated);
  template <typename Source>
  SQLValue Scalar(Source& source);

  std::unique_ptr<platform::database::Connection> ado_;
  int32_t command_timeout_ = kDefaultCommandTimeout;
  std::atomic<int32_t> open_cursors_{0};
  bool open_ = false;
  int32_t retry_delay_ = kDefaultRetryDelay;
  int32_t retry_count_ = kDefaultRetryCount;
  bool in_transaction_ = false;
  bool renew_after_rollback_ = false;
  bool renew_failed_ = false;
  std::u16string connection_string_;
  platform::database::Dialect dialect_;

  static constexpr int32_t kDefaultCommandTimeout = 1800;
  static constexpr int32_t kDefaultRetryDelay = 1000;
  static constexpr int32_t kDefaultRetryCount = 5;
};

template <typename Operation>
auto BaseOLEDBConnection::RetryOnConnectionFailure(Operation&& operation) -> decltype(operation()) {
  int32_t delay = retry_delay_;
  for (int32_t attempt = 0; attempt < retry_count_ - 1; ++attempt) {
    try {
      return operation();
    } catch (const DBException& error) {
      if (!IsConnectionFailure(error, attempt == 0)) throw;
    }
    DbSleep(delay);
    delay *= 2;
  }
  return operation();
}

}  // namespace com_Telmora_Corrowin_dblayer
