/*
 * Supplies what differs between the two products on top of the shared connection class: cursors,
 * the current time, how an inserted row's identity is found and which failures deserve another
 * attempt. The shared retry loop asks IsConnectionFailure after a failed attempt. Trelm renews the
 * session there before it answers yes, while Vescor only reads the error message and leaves the
 * session as it is.
 */
#include "lumtrail/db/connection/product_connections.h"

#include "lumtrail/db/builders/sql_builders.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/cursor/product_cursors.h"
#include "lumtrail/db/statement/prepared_statement.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

using platform::database::Dialect;
using platform::database::ObjectState;

constexpr char16_t kMaxCursorOption[] = u"SET TEMPORARY OPTION max_cursor_count = ";

bool Contains(const std::u16string& text, const char16_t* part) {
  return text.find(part) != std::u16string::npos;
}

}  // namespace

// Takes each run of digits, with a minus sign directly before it, as one code, and lets any other
// character separate them. In "-308; 12" it finds -308 and 12, so 308 does not match. Empty text
// holds no code.
bool FailureCodesContain(const std::u16string& codes, int32_t code) {
  size_t i = 0;
  while (i < codes.size()) {
    const bool negative = codes[i] == u'-';
    size_t digits = negative ? i + 1 : i;
    if (digits >= codes.size() || codes[digits] < u'0' || codes[digits] > u'9') {
      ++i;
      continue;
    }
    int64_t value = 0;
    bool too_long = false;
    while (digits < codes.size() && codes[digits] >= u'0' && codes[digits] <= u'9') {
      value = value * 10 + (codes[digits] - u'0');
      // The limit is one above INT32_MAX because the sign is applied later: -2147483648 is a valid
      // code.
      if (value > INT32_MAX + int64_t{1}) too_long = true;
      ++digits;
    }
    if (!too_long && (negative ? -value : value) == code) return true;
    i = digits;
  }
  return false;
}

TrelmConnection::TrelmConnection(const std::u16string& connection_string)
    : BaseOLEDBConnection(connection_string, Dialect::kTrelm) {
  AdoConnection()->SetCursorLocation(platform::database::CursorLocation::kClient);
  // One cursor more than the layer's own throttle: the default of 47 asks the database for 48.
  ExecuteCommand(kMaxCursorOption + DecimalText(GetCursorThrottle() + 1));
}

DateTime TrelmConnection::GetCurrentTimestamp() {
  return ExecuteScalar(u"select CURRENT_TIMESTAMP").GetDateTime();
}

// Neither replacement adds a character that the other looks for, so nothing is doubled twice: it's
// becomes it''s, and a\b becomes a\\b.
std::u16string TrelmConnection::QuoteString(const std::u16string& text) {
  return ReplaceAll(ReplaceAll(text, u"'", u"''"), u"\\", u"\\\\");
}

// The insert must run first, since the builder is asked for the identity of the row it made.
SQLValue TrelmConnection::ExecuteInsert(InsertBuilder& builder, PreparedStatement& statement) {
  ExecuteCommand(statement);
  return builder.GetIdentityValue();
}

SQLValue TrelmConnection::ExecuteInsert(InsertBuilder& builder, const std::u16string& sql) {
  ExecuteCommand(sql);
  return builder.GetIdentityValue();
}

std::unique_ptr<Cursor> TrelmConnection::CreateCursor(PreparedStatement& statement,
                                                      int32_t timeout) {
  return std::make_unique<TrelmCursor>(*this, AdoConnection(), statement, timeout);
}

std::unique_ptr<Cursor> TrelmConnection::CreateCursor(const std::u16string& sql, int32_t timeout) {
  return std::make_unique<TrelmCursor>(*this, AdoConnection(), sql, timeout);
}

bool TrelmConnection::IsConnectionFailure(const DBException& error, bool first_attempt) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // An earlier renewal that failed counts as a lost connection whatever the error says, as does a
  // session that should be open but reports itself closed.
  const bool failure =
      RenewFailed() ||
      FailureCodesContain(GetConnectionFailureCodes(kTrelmDBType), error.GetCode()) ||
      (IsOpen() && AdoConnection() != nullptr && AdoConnection()->State() == ObjectState::kClosed);
  if (!failure) return false;
  // Work already done in the transaction belongs to the old session, so repeating just this
  // statement on a new one would lose the rest.
  if (InTransaction()) {
    // The caller sees the failure; its rollback renews the connection.
    MarkRenewAfterRollback();
    return false;
  }
  // Renewed before the answer, so that the next attempt runs on the new session.
  RenewConnection(first_attempt);
  return true;
}

VescorConnection::VescorConnection(const std::u16string& connection_string)
    : BaseOLEDBConnection(connection_string, Dialect::kVescor) {}

DateTime VescorConnection::GetCurrentTimestamp() {
  return ExecuteScalar(u"select NOW() from system.iota").GetDateTime();
}

// Refuses decimals for this product and leaves the other types to the shared conversion.
SQLValue VescorConnection::ValueFromVariant(const platform::database::Variant& value) {
  if (value.Type() == platform::database::VariantType::kDecimal) {
    throw InvalidArgException(u"Unknown DB Type");
  }
  return BaseOLEDBConnection::ValueFromVariant(value);
}

// The insert itself yields the identity as its scalar result, so it runs once, through
// ExecuteScalar, and the builder is told the value afterwards.
SQLValue VescorConnection::ExecuteInsert(InsertBuilder& builder, PreparedStatement& statement) {
  SQLValue identity = ExecuteScalar(statement);
  builder.SetIdentityValue(identity);
  return identity;
}

SQLValue VescorConnection::ExecuteInsert(InsertBuilder& builder, const std::u16string& sql) {
  SQLValue identity = ExecuteScalar(sql);
  builder.SetIdentityValue(identity);
  return identity;
}

std::unique_ptr<Cursor> VescorConnection::CreateCursor(PreparedStatement& statement,
                                                       int32_t timeout) {
  return std::make_unique<VescorCursor>(*this, AdoConnection(), statement, timeout);
}

std::unique_ptr<Cursor> VescorConnection::CreateCursor(const std::u16string& sql, int32_t timeout) {
  return std::make_unique<VescorCursor>(*this, AdoConnection(), sql, timeout);
}

// Judged by the message text, not by the error code or the settings. 7076 counts only together
// with the text about another user's transaction; the other three numbers are enough alone.
bool VescorConnection::IsConnectionFailure(const DBException& error, bool /*first_attempt*/) {
  const std::u16string message = error.GetMessage();
  return (Contains(message, u"NativeError = 7076") &&
          Contains(message, u"involved in a transaction by another user")) ||
         Contains(message, u"NativeError = 5035") || Contains(message, u"NativeError = 6633") ||
         Contains(message, u"NativeError = 5088");
}

}  // namespace com_Telmora_Corrowin_dblayer
