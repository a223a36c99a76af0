// One-shot statements of a connection: a statement run without host variables, a query whose
// first value is read into a typed buffer, and database options set by statement.

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/connection/set_option_text.h"
#include "zmprov/api/objects/result_set/result_set.h"
#include "zmprov/api/objects/statement/prepared_statement.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/query/compile/schema_statement.h"

namespace zm::api {
namespace {

constexpr uint16_t kFirstParameter = 1;
constexpr int32_t kMeasureText = -1;
constexpr uint16_t kFirstColumn = 1;
// A binary value lands as {u16 length; bytes}.
constexpr size_t kBinaryPrefixBytes = sizeof(uint16_t);
// The most units one text or binary piece takes: a larger buffer is used up to this.
constexpr size_t kMaxPieceUnits = 32767;

// Closes an object while leaving the status of the work before it exactly as it was.
template <typename Object>
void CloseKeepingStatus(SQLCA& sqlca, Object* object) {
  if (object == nullptr) return;
  const ErrorRecord saved = StatusOf(sqlca);
  object->Close();
  CopyErrorRecordToSqlca(sqlca, saved);
}

// True when the caller's buffer holds at least `needed` bytes; else raises a bad argument.
bool HasRoom(SQLCA& sqlca, const void* buffer, size_t size, size_t needed) {
  if (buffer != nullptr && size >= needed) return true;
  SetErrorLocked(sqlca, SqlCode::kBadArgument);
  return false;
}

template <typename Value>
bool StoreFixed(SQLCA& sqlca, void* buffer, size_t size, Value value) {
  if (!HasRoom(sqlca, buffer, size, sizeof(Value))) return false;
  std::memcpy(buffer, &value, sizeof(Value));
  return true;
}

// A statement run at once succeeded: no error, and it was one that can run that way.
bool RanImmediately(const SQLCA& sqlca) {
  return sqlca.sqlcode >= 0 &&
         sqlca.sqlcode != static_cast<int32_t>(SqlCode::kStatementNotExecutable);
}

// Reads the first column of the current row into buffer as the result type asks.
template <typename Char>
bool ReadTypedColumn(SQLCA& sqlca, ZMResultSetImpl& rows, void* buffer, size_t size,
                     TypedResult type) {
  const auto integer = [&](auto kind_value) {
    using Value = decltype(kind_value);
    const uint64_t v = rows.GetIntWithType(kFirstColumn, static_cast<uint8_t>(type));
    return StoreFixed(sqlca, buffer, size, static_cast<Value>(v));
  };
  const auto text = [&](auto* typed) {
    using Text = std::remove_pointer_t<decltype(typed)>;
    if (!HasRoom(sqlca, buffer, size, sizeof(Text))) return false;
    const size_t capacity = size / sizeof(Text);
    return rows.GetString(kFirstColumn, static_cast<Text*>(buffer),
                          static_cast<int32_t>(std::min(capacity, kMaxPieceUnits)));
  };
  switch (type) {
    case TypedResult::kInt32:
      return integer(int32_t{});
    case TypedResult::kUInt32:
      return integer(uint32_t{});
    case TypedResult::kInt16:
      return integer(int16_t{});
    case TypedResult::kUInt16:
      return integer(uint16_t{});
    case TypedResult::kInt64:
      return integer(int64_t{});
    case TypedResult::kUInt64:
      return integer(uint64_t{});
    case TypedResult::kTinyInt:
    case TypedResult::kBit:
      return integer(uint8_t{});
    case TypedResult::kDouble:
      return StoreFixed(sqlca, buffer, size, rows.GetDouble(kFirstColumn));
    case TypedResult::kFloat:
      return StoreFixed(sqlca, buffer, size, rows.GetFloat(kFirstColumn));
    case TypedResult::kBinary:
      if (!HasRoom(sqlca, buffer, size, kBinaryPrefixBytes)) return false;
      return rows.GetBinary(
          kFirstColumn, static_cast<uint8_t*>(buffer),
          static_cast<int32_t>(std::min(size - kBinaryPrefixBytes, kMaxPieceUnits)));
    case TypedResult::kTimestamp: {
      DateTimeParts parts;
      if (!HasRoom(sqlca, buffer, size, sizeof(parts))) return false;
      if (!rows.GetDateTime(kFirstColumn, &parts)) return false;
      std::memcpy(buffer, &parts, sizeof(parts));
      return true;
    }
    case TypedResult::kString:
      return text(static_cast<Char*>(nullptr));
    case TypedResult::kNarrowString:
      return text(static_cast<char*>(nullptr));
    case TypedResult::kWideString:
      return text(static_cast<char16_t*>(nullptr));
  }
  SetErrorLocked(sqlca, SqlCode::kBadArgument);
  return false;
}

bool KnownResultType(uint8_t type) {
  return type >= static_cast<uint8_t>(TypedResult::kInt32) &&
         type <= static_cast<uint8_t>(TypedResult::kWideString);
}

}  // namespace

bool ZMConnectionImpl::ExecuteStatement(const char* sql) {
  runtime::RuntimeExecuteImmediate(sqlca_, sql != nullptr ? sql : "", nullptr, nullptr);
  return RanImmediately(sqlca_);
}

bool ZMConnectionImpl::ExecuteStatement(const char16_t* sql) {
  {
    EngineLockGuard lock(sqlca_);
    runtime::CallNarrowForm<runtime::NarrowTarget::kDatabase>(
        [&](const char* text) {
          runtime::RuntimeExecuteImmediate(sqlca_, text != nullptr ? text : "", nullptr, nullptr);
          return true;
        },
        sql);
  }
  return RanImmediately(sqlca_);
}

template <typename Char>
bool ZMConnectionImpl::ExecuteTyped(void* buffer, size_t size, uint8_t type, const Char* sql,
                                    const Char* const* arguments) {
  ResetSqlcaStatus(sqlca_);
  if (!KnownResultType(type)) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  ZMPreparedStatementImpl* statement = ZMPreparedStatementImpl::Prepare(*this, sql);
  if (statement == nullptr) return false;
  const uint16_t parameters = statement->GetParameterCount();
  for (uint16_t i = 0; arguments != nullptr && arguments[i] != nullptr && i < parameters; ++i) {
    if (!statement->SetParameterString(static_cast<uint16_t>(kFirstParameter + i), arguments[i],
                                       kMeasureText)) {
      CloseKeepingStatus(sqlca_, statement);
      return false;
    }
  }
  ZMResultSetImpl* rows = statement->ExecuteQuery();
  if (rows == nullptr) {
    CloseKeepingStatus(sqlca_, statement);
    return false;
  }
  bool stored = false;
  if (rows->Next()) {
    const bool null = rows->IsNull(kFirstColumn);
    if (sqlca_.sqlcode >= 0 && !null) {
      stored = ReadTypedColumn<Char>(sqlca_, *rows, buffer, size, static_cast<TypedResult>(type)) &&
               sqlca_.sqlcode >= 0;
    }
  }
  CloseKeepingStatus(sqlca_, rows);
  CloseKeepingStatus(sqlca_, statement);
  return stored;
}

bool ZMConnectionImpl::ExecuteWithTypedResult(void* buffer, size_t size, uint8_t type,
                                              const char16_t* sql,
                                              const char16_t* const* arguments) {
  return ExecuteTyped(buffer, size, type, sql, arguments);
}

bool ZMConnectionImpl::ExecuteWithTypedResult(void* buffer, size_t size, uint8_t type,
                                              const char* sql, const char* const* arguments) {
  return ExecuteTyped(buffer, size, type, sql, arguments);
}

template <typename Char>
bool ZMConnectionImpl::SetOption(const Char* name, const Char* value) {
  const auto statement = SetOptionStatement(name, value);
  EngineLockGuard lock(sqlca_);
  if (!statement) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  if (!runtime::RequireCurrentConnection()) return false;
  const auto run = [](const char* text) {
    SchemaStatement set_option(*CurrentDatabase());
    if (set_option.Prepare(text)) set_option.Execute();
    set_option.Drop();
    return true;
  };
  if constexpr (std::is_same_v<Char, char>) {
    run(statement->c_str());
  } else {
    runtime::CallNarrowForm<runtime::NarrowTarget::kDatabase>(run, statement->c_str());
  }
  return !ErrorPending();
}

bool ZMConnectionImpl::SetDatabaseOption(const char16_t* name, const char16_t* value) {
  return SetOption(name, value);
}

bool ZMConnectionImpl::SetDatabaseOption(const char* name, const char* value) {
  return SetOption(name, value);
}

bool ZMConnectionImpl::SetDatabaseOptionInt(const char16_t* name, int32_t value) {
  const std::string digits = std::to_string(value);
  const std::u16string wide(digits.begin(), digits.end());
  return SetOption(name, wide.c_str());
}

bool ZMConnectionImpl::SetDatabaseOptionInt(const char* name, int32_t value) {
  return SetOption(name, std::to_string(value).c_str());
}

}  // namespace zm::api
