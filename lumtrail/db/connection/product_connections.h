#pragma once

#include <string>

#include "lumtrail/db/connection/base_connection.h"

namespace com_Telmora_Corrowin_dblayer {

// The Trelm server's SQL: CURRENT_TIMESTAMP, bools as 1/0, backslashes doubled in literals,
// identities taken before the INSERT; a lost connection is one of the configured native codes.
class TrelmConnection : public BaseOLEDBConnection {
 public:
  explicit TrelmConnection(const std::u16string& connection_string);

  int32_t GetDBType() override { return kTrelmDBType; }
  std::u16string CurrentTimestampSQL() override { return u"CURRENT_TIMESTAMP"; }
  DateTime GetCurrentTimestamp() override;
  std::u16string QuoteString(const std::u16string& text) override;
  using BaseOLEDBConnection::ExecuteInsert;
  SQLValue ExecuteInsert(InsertBuilder& builder, PreparedStatement& statement) override;
  SQLValue ExecuteInsert(InsertBuilder& builder, const std::u16string& sql) override;
  std::unique_ptr<Cursor> CreateCursor(PreparedStatement& statement, int32_t timeout) override;
  std::unique_ptr<Cursor> CreateCursor(const std::u16string& sql, int32_t timeout) override;
  bool IsConnectionFailure(const DBException& error, bool first_attempt) override;

 protected:
  std::u16string BoolLiteral(bool value) override { return value ? u"1" : u"0"; }
};

// The Vescor server's SQL: NOW() from system.iota, True/False, identities read back after the
// INSERT; lost connections are known by their message texts.
class VescorConnection : public BaseOLEDBConnection {
 public:
  explicit VescorConnection(const std::u16string& connection_string);

  int32_t GetDBType() override { return kVescorDBType; }
  std::u16string CurrentTimestampSQL() override { return u"NOW()"; }
  DateTime GetCurrentTimestamp() override;
  SQLValue ValueFromVariant(const platform::database::Variant& value) override;
  using BaseOLEDBConnection::ExecuteInsert;
  SQLValue ExecuteInsert(InsertBuilder& builder, PreparedStatement& statement) override;
  SQLValue ExecuteInsert(InsertBuilder& builder, const std::u16string& sql) override;
  std::unique_ptr<Cursor> CreateCursor(PreparedStatement& statement, int32_t timeout) override;
  std::unique_ptr<Cursor> CreateCursor(const std::u16string& sql, int32_t timeout) override;
  bool IsConnectionFailure(const DBException& error, bool first_attempt) override;

 protected:
  std::u16string BoolLiteral(bool value) override { return value ? u"True" : u"False"; }
};

// Whether a list of native codes ("-308", "-308,-1;5" or any separator) holds the code as a
// whole signed number.
bool FailureCodesContain(const std::u16string& codes, int32_t code);

}  // namespace com_Telmora_Corrowin_dblayer
