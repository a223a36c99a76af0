#pragma once

#include <cstdint>

#include "zmprov/engine/value/sql_type.h"

namespace zm::api {

// How the objects hand a column or parameter value to the caller: the kinds of the typed get and
// set operations, and the type that statements and schemas report.
enum class ExchangeType : uint8_t {
  kNone = 0,
  kInt32 = 1,
  kUInt32 = 2,
  kInt16 = 3,
  kUInt16 = 4,
  kInt64 = 5,
  kUInt64 = 6,
  kUInt8 = 7,
  kBool = 8,
  kDouble = 9,
  kFloat = 10,
  kBytes = 11,
  kDateTime = 12,
  kText = 13,
};

// The integer kinds that GetIntWithType and SetIntWithType accept.
inline constexpr uint8_t kFirstIntegerKind = 1;
inline constexpr uint8_t kLastIntegerKind = 8;
inline bool IsIntegerKind(uint8_t kind) {
  return kind >= kFirstIntegerKind && kind <= kLastIntegerKind;
}

// The SQL type numbers of the public interface (ZM_SQLTYPE_* in the header).
enum class ApiSqlType : uint16_t {
  kUnknown = 0,
  kInteger = 1,
  kUnsignedInt = 2,
  kSmallint = 3,
  kUnsignedSmallint = 4,
  kBigint = 5,
  kUnsignedBigint = 6,
  kTinyint = 7,
  kBit = 8,
  kTimestamp = 9,
  kDate = 10,
  kTime = 11,
  kDouble = 12,
  kFloat = 13,
  kNumeric = 14,
  kBinary = 15,
  kVarchar = 16,
  kLongVarchar = 17,
  kLongBinary = 18,
  kUniqueidentifier = 19,
  kGeometry = 20,
  kTimestampTz = 21,
};

// From an engine type code (only its low five bits count); kNone / kUnknown for codes that have
// no exchange.
ExchangeType HostTypeOfType(uint8_t engine_type);
ApiSqlType ApiSqlTypeOfType(uint8_t engine_type);
inline ExchangeType HostTypeOfType(SqlType type) { return HostTypeOfType(TypeCode(type)); }
inline ApiSqlType ApiSqlTypeOfType(SqlType type) { return ApiSqlTypeOfType(TypeCode(type)); }

}  // namespace zm::api
