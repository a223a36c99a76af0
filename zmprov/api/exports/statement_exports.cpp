// Prepared statements: preparing, running, and binding parameters.

#include <string>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/connection_call.h"
#include "zmprov/api/exports/object_call.h"
#include "zmprov/api/exports/prefixed_bytes.h"
#include "zmprov/api/exports/timestamp_convert.h"
#include "zmprov/api/objects/result_set/result_set.h"
#include "zmprov/api/objects/statement/prepared_statement.h"
#include "zmprov/api/objects/stream/exchange_types.h"

using zm::api::ObjectCall;
using zm::api::OrdinalOf;
using zm::api::Put;
using zm::api::StatementOf;
using zm::api::ZMPreparedStatementImpl;

namespace {

// Stands in the length argument of the text calls, whose exports receive no length from the
// caller. The end has to be found from the text itself, so the string must be zero-terminated.
constexpr int32_t kMeasureText = -1;

// Binds through one statement operation and reports the connection's status.
template <typename Bind>
int32_t BindCall(ZMPrepStmt* handle, Bind&& bind) noexcept {
  // The handle is resolved before ObjectCall, which needs the statement's connection as its
  // argument. Only bind runs inside that frame; because BindCall is noexcept, an exception
  // escaping from these two lookups would end the process.
  ZMPreparedStatementImpl& statement = StatementOf(handle);
  return ObjectCall(statement.GetConnection(), [&] { bind(statement); });
}

// Binds an integer as 64 raw bits plus a type tag. The tag is needed because the bits alone are
// ambiguous: int64_t -1 and uint64_t 18446744073709551615 both arrive as 0xFFFFFFFFFFFFFFFF, and
// only kind tells them apart. A uint32_t is zero-extended, so 4294967295 keeps its value.
template <typename T>
int32_t SetTyped(ZMPrepStmt* handle, int32_t index, T value, zm::api::ExchangeType kind) {
  return BindCall(handle, [&](ZMPreparedStatementImpl& statement) {
    statement.SetParameterIntWithType(OrdinalOf(index), static_cast<uint64_t>(value),
                                      static_cast<uint8_t>(kind));
  });
}

}  // namespace

extern "C" {

// No statement exists yet, so this goes through the connection instead of BindCall. The output is
// cleared first and filled only once Prepare has returned, so a prepare that throws leaves the
// caller a null handle and not a stale one.
int32_t ZMNativePrepStmtPrepare(ZMConnection* connection, const char16_t* sql,
                                ZMPrepStmt** statement) {
  Put(statement, nullptr);
  return zm::api::ConnectionCall(connection, [&](zm::api::ZMConnectionImpl& owner) {
    Put(statement, ZMPreparedStatementImpl::Prepare(owner, sql));
  });
}

// Returns no status, so a failure to close does not show in the return. Close frees the statement;
// the handle must not be used afterwards.
void ZMNativePrepStmtClose(ZMPrepStmt* statement) {
  zm::api::NoThrowVoid([&] { StatementOf(statement).Close(); });
}

int32_t ZMNativePrepStmtGetSchema(ZMPrepStmt* statement, ZMResultSetSchema** schema) {
  Put(schema, nullptr);
  return BindCall(statement,
                  [&](ZMPreparedStatementImpl& s) { Put(schema, s.GetResultSetSchema()); });
}

int32_t ZMNativePrepStmtExecuteStatement(ZMPrepStmt* statement) {
  return BindCall(statement, [](ZMPreparedStatementImpl& s) { s.ExecuteStatement(); });
}

int32_t ZMNativePrepStmtExecuteQuery(ZMPrepStmt* statement, ZMResultSet** result_set) {
  Put(result_set, nullptr);
  return BindCall(statement, [&](ZMPreparedStatementImpl& s) {
    // The query must have opened before the output is set: if ExecuteQuery throws, result_set
    // keeps the null written above.
    ZMResultSet* opened = s.ExecuteQuery();
    Put(result_set, opened);
  });
}

// The flag is written only after the statement has answered. It is not cleared beforehand, so
// check the status before reading it.
int32_t ZMNativePrepStmtHasResultSet(ZMPrepStmt* statement, uint8_t* has_result_set) {
  return BindCall(statement, [&](ZMPreparedStatementImpl& s) {
    Put(has_result_set, s.HasResultSet() ? 1 : 0);
  });
}

int32_t ZMNativePrepStmtGetRowsAffectedCount(ZMPrepStmt* statement, int32_t* count) {
  return BindCall(statement,
                  [&](ZMPreparedStatementImpl& s) { Put(count, s.GetRowsAffectedCount()); });
}

int32_t ZMNativePrepStmtGetPlan(ZMPrepStmt* statement, char16_t* buffer, int32_t capacity) {
  return BindCall(statement, [&](ZMPreparedStatementImpl& s) {
    // A negative capacity counts as no room. Cast directly, -1 would become 4294967295 and
    // announce a huge buffer.
    s.GetPlan(buffer, capacity < 0 ? 0u : static_cast<uint32_t>(capacity));
  });
}

// Asks GetPlan with no buffer and no room and hands out its return value, which the export that
// copies the plan ignores. The cast gives the null the same char16_t pointer type as a real
// buffer, so both exports call GetPlan alike.
int32_t ZMNativePrepStmtGetPlanSize(ZMPrepStmt* statement, int32_t* size) {
  return BindCall(statement, [&](ZMPreparedStatementImpl& s) {
    Put(size, s.GetPlan(static_cast<char16_t*>(nullptr), 0));
  });
}

int32_t ZMNativePrepStmtSetParameterNull(ZMPrepStmt* statement, int32_t index) {
  return BindCall(statement,
                  [&](ZMPreparedStatementImpl& s) { s.SetParameterNull(OrdinalOf(index)); });
}

// The value is passed on as given: 2 is not reduced to 1 here.
int32_t ZMNativePrepStmtSetParameterBool(ZMPrepStmt* statement, int32_t index, int32_t value) {
  return BindCall(statement,
                  [&](ZMPreparedStatementImpl& s) { s.SetParameterInt(OrdinalOf(index), value); });
}

int32_t ZMNativePrepStmtSetParameterByte(ZMPrepStmt* statement, int32_t index, uint8_t value) {
  return BindCall(statement,
                  [&](ZMPreparedStatementImpl& s) { s.SetParameterInt(OrdinalOf(index), value); });
}

int32_t ZMNativePrepStmtSetParameterInt16(ZMPrepStmt* statement, int32_t index, int16_t value) {
  return BindCall(statement,
                  [&](ZMPreparedStatementImpl& s) { s.SetParameterInt(OrdinalOf(index), value); });
}

// Even the largest uint16_t, 65535, fits in an int32_t, so this type needs no tag; a uint32_t can
// exceed that range and goes through SetTyped.
int32_t ZMNativePrepStmtSetParameterUInt16(ZMPrepStmt* statement, int32_t index, uint16_t value) {
  return BindCall(statement,
                  [&](ZMPreparedStatementImpl& s) { s.SetParameterInt(OrdinalOf(index), value); });
}

int32_t ZMNativePrepStmtSetParameterInt32(ZMPrepStmt* statement, int32_t index, int32_t value) {
  return BindCall(statement,
                  [&](ZMPreparedStatementImpl& s) { s.SetParameterInt(OrdinalOf(index), value); });
}

int32_t ZMNativePrepStmtSetParameterUInt32(ZMPrepStmt* statement, int32_t index, uint32_t value) {
  return SetTyped(statement, index, value, zm::api::ExchangeType::kUInt32);
}

int32_t ZMNativePrepStmtSetParameterInt64(ZMPrepStmt* statement, int32_t index, int64_t value) {
  return SetTyped(statement, index, value, zm::api::ExchangeType::kInt64);
}

int32_t ZMNativePrepStmtSetParameterUInt64(ZMPrepStmt* statement, int32_t index, uint64_t value) {
  return SetTyped(statement, index, value, zm::api::ExchangeType::kUInt64);
}

int32_t ZMNativePrepStmtSetParameterFloat(ZMPrepStmt* statement, int32_t index, float value) {
  return BindCall(
      statement, [&](ZMPreparedStatementImpl& s) { s.SetParameterFloat(OrdinalOf(index), value); });
}

int32_t ZMNativePrepStmtSetParameterDouble(ZMPrepStmt* statement, int32_t index, double value) {
  return BindCall(statement, [&](ZMPreparedStatementImpl& s) {
    s.SetParameterDouble(OrdinalOf(index), value);
  });
}

int32_t ZMNativePrepStmtSetParameterDateTime(ZMPrepStmt* statement, int32_t index,
                                             const NativeTimestamp* value) {
  return BindCall(statement, [&](ZMPreparedStatementImpl& s) {
    // A null value is bound as a null pointer. A value that cannot be converted, such as one with
    // millisecond 1000, puts the error in the connection's SQLCA and skips the lambda, so the
    // parameter is not touched.
    zm::api::SetEngineTimestamp(
        s.GetConnection().GetSQLCA(), value,
        [&](const zm::DateTimeParts* parts) { s.SetParameterDateTime(OrdinalOf(index), parts); });
  });
}

int32_t ZMNativePrepStmtSetParameterGuid(ZMPrepStmt* statement, int32_t index,
                                         const uint8_t* value) {
  return BindCall(statement,
                  [&](ZMPreparedStatementImpl& s) { s.SetParameterGuid(OrdinalOf(index), value); });
}

int32_t ZMNativePrepStmtSetParameterString(ZMPrepStmt* statement, int32_t index,
                                           const char16_t* value) {
  return BindCall(statement, [&](ZMPreparedStatementImpl& s) {
    s.SetParameterString(OrdinalOf(index), value, kMeasureText);
  });
}

// SetParameterBytes takes no length, so BindPrefixedBytes supplies a form of the data that carries
// it and passes that to the lambda. It is given the connection itself, which is why the statement
// is resolved here and BindCall is not used.
int32_t ZMNativePrepStmtSetParameterBytes(ZMPrepStmt* statement, int32_t index, const uint8_t* data,
                                          int32_t length) {
  ZMPreparedStatementImpl& s = StatementOf(statement);
  return zm::api::BindPrefixedBytes(s.GetConnection(), data, length, [&](const uint8_t* prefixed) {
    s.SetParameterBytes(OrdinalOf(index), prefixed);
  });
}

int32_t ZMNativePrepStmtAppendParameterStringChunk(ZMPrepStmt* statement, int32_t index,
                                                   const char16_t* text) {
  return BindCall(statement, [&](ZMPreparedStatementImpl& s) {
    s.AppendParameterStringChunk(OrdinalOf(index), text, kMeasureText);
  });
}

int32_t ZMNativePrepStmtAppendParameterByteChunk(ZMPrepStmt* statement, int32_t index,
                                                 const uint8_t* data, int32_t length) {
  return BindCall(statement, [&](ZMPreparedStatementImpl& s) {
    // Unlike the whole-value binding, a chunk goes in as the caller's raw bytes with the length
    // beside them, without a prefix.
    s.AppendParameterByteChunk(OrdinalOf(index), data, length);
  });
}

}  // extern "C"
