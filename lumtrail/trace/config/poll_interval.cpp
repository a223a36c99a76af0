/*
 * Keeps the trace poll interval as decimal text in one row of CFG_SYS_PROP_VALUES and reads the
 * version number from CFG_TRACE_VERSION. The two interval functions each open a connection of
 * their own, while the version is read over the caller's. Reading the interval swallows every
 * failure and answers with the default; writing it and reading the version let exceptions reach
 * the caller. The text passes through LeadingInteger on the way in and IntervalBytes on the way
 * out.
 */
#include "lumtrail/trace/config/poll_interval.h"

#include <memory>
#include <string>

#include "lumtrail/db/dblayer.h"

namespace lumtrail {
namespace {

namespace P = dblayer::schema::CFG_SYS_PROP_VALUES;
namespace V = dblayer::schema::CFG_TRACE_VERSION;

constexpr int32_t kTextPropertyType = 2;
constexpr int32_t kOneRow = 1;
constexpr char16_t kUpdateFailed[] = u"Unable to update CFG_SYS_PROP_VALUES table";

// The leading decimal integer after white space, as _wtoi reads it; no digits give 0.
int64_t LeadingInteger(const std::string& text) {
  constexpr int64_t kDecimalBase = 10;
  constexpr int64_t kLimit = INT32_MAX;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // At most one sign is consumed: "-5" gives -5 and "+-5" gives 0, and ReadTracePollInterval turns
  // both into the default.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * kDecimalBase + (text[i] - '0');
    // Clamping after each digit keeps the next multiplication far inside int64_t: "99999999999"
    // reaches 2147483647 and stays there however many digits follow.
    if (value > kLimit) value = kLimit;
  }
  return negative ? -value : value;
}

// The bytes are the bare digits without a terminator, so 60000 becomes five bytes.
CByteArray IntervalBytes(int32_t milliseconds) {
  const std::string text = std::to_string(milliseconds);
  return CByteArray(static_cast<int32_t>(text.size()),
                    reinterpret_cast<const uint8_t*>(text.data()));
}

// Runs a statement whose SQL holds one parameter for PROP_VALUE, bound as binary under the name
// "value". The result is the count of changed rows, which WriteTracePollInterval uses to choose
// between update and insert.
int32_t RunWithValue(dblayer::DBConnection& connection, const std::u16string& sql,
                     const CByteArray& value) {
  std::unique_ptr<dblayer::PreparedStatement> statement = connection.CreatePreparedStatement(sql);
  statement->AddParameter(u"value", dblayer::SQLValue::kBinary, value.GetSize(),
                          dblayer::PARAM_DIRECTION_IN);
  statement->SetParameterValue(u"value", dblayer::SQLValue(value));
  return connection.ExecuteCommand(*statement);
}

}  // namespace

int32_t ReadTracePollInterval() {
  try {
    std::unique_ptr<dblayer::DBConnection> connection = dblayer::OpenDBConnection();
    dblayer::SelectBuilder select(*connection);
    select.AddColumn(P::PROP_VALUE);
    select.AddTable(P::TABLE);
    select.AddWhereCondition(
        P::SYS_PROP_ID, u"=",
        connection->FormatValue(dblayer::SQLValue(kTracePollIntervalPropertyId)));
    const dblayer::SQLValue value = connection->ExecuteScalar(select.GetSQL());
    if (value.IsNull()) return kDefaultPollIntervalMs;
    const auto [data, size] = value.GetBinaryData();
    const int64_t interval = LeadingInteger(std::string(reinterpret_cast<const char*>(data), size));
    if (interval <= 0) return kDefaultPollIntervalMs;
    // The cast loses nothing, because LeadingInteger stops at INT32_MAX and values below 1 have
    // already left.
    return static_cast<int32_t>(interval);
  } catch (...) {
    return kDefaultPollIntervalMs;
  }
}

// The number is stored unchecked; 0 or a negative one is read back as the default interval.
void WriteTracePollInterval(int32_t milliseconds) {
  std::unique_ptr<dblayer::DBConnection> connection = dblayer::OpenDBConnection();
  const CByteArray value = IntervalBytes(milliseconds);
  const std::u16string id =
      connection->FormatValue(dblayer::SQLValue(kTracePollIntervalPropertyId));

  dblayer::UpdateBuilder update(*connection, P::TABLE);
  update.AddColumnValue(P::PROP_TYPE, dblayer::SQLValue(kTextPropertyType));
  update.AddColumnValue(P::IS_ENCRYPTED, dblayer::SQLValue(false));
  update.AddColumnValue(P::PROP_NAME, dblayer::SQLValue(u""));
  update.AddParameter(P::PROP_VALUE);
  update.AddWhereCondition(P::SYS_PROP_ID, u"=", id);
  // Only when no row changed: inserting after an update of two rows would add a third.
  if (RunWithValue(*connection, update.GetSQL(), value) != 0) return;

  dblayer::InsertBuilder insert(*connection, P::TABLE);
  insert.AddColumnValue(P::SYS_PROP_ID, dblayer::SQLValue(kTracePollIntervalPropertyId));
  insert.AddColumnValue(P::PROP_TYPE, dblayer::SQLValue(kTextPropertyType));
  insert.AddColumnValue(P::IS_ENCRYPTED, dblayer::SQLValue(false));
  insert.AddColumnValue(P::PROP_NAME, dblayer::SQLValue(u""));
  insert.AddParameter(P::PROP_VALUE);
  // Exceptions from the database layer pass through unchanged; this one covers an insert that ran
  // but did not report exactly one row.
  if (RunWithValue(*connection, insert.GetSQL(), value) != kOneRow) {
    throw dblayer::DBException(kUpdateFailed);
  }
}

int32_t ReadTraceVersion(dblayer::DBConnection& connection) {
  dblayer::SelectBuilder select(connection);
  select.AddColumn(V::CUR_VERSION);
  select.AddTable(V::TABLE);
  return connection.ExecuteScalar(select.GetSQL()).GetInt();
}

}  // namespace lumtrail
