#include "zmprov/api/objects/stream/exchange_types.h"

namespace zm::api {

ExchangeType HostTypeOfType(uint8_t engine_type) {
  switch (TypeOfFlags(engine_type)) {
    case SqlType::kInteger:
      return ExchangeType::kInt32;
    case SqlType::kUnsignedInt:
      return ExchangeType::kUInt32;
    case SqlType::kSmallint:
      return ExchangeType::kInt16;
    case SqlType::kUnsignedSmallint:
      return ExchangeType::kUInt16;
    case SqlType::kBigint:
      return ExchangeType::kInt64;
    case SqlType::kUnsignedBigint:
      return ExchangeType::kUInt64;
    case SqlType::kTinyint:
      return ExchangeType::kUInt8;
    case SqlType::kBit:
      return ExchangeType::kBool;
    case SqlType::kDouble:
      return ExchangeType::kDouble;
    case SqlType::kFloat:
      return ExchangeType::kFloat;
    case SqlType::kBinary:
    case SqlType::kLongBinary:
      return ExchangeType::kBytes;
    case SqlType::kDate:
    case SqlType::kTimestamp:
    case SqlType::kTime:
    case SqlType::kTimestampTz:
      return ExchangeType::kDateTime;
    case SqlType::kNumeric:
    case SqlType::kVarchar:
    case SqlType::kLongVarchar:
    case SqlType::kGeometry:
    case SqlType::kUniqueidentifier:
      return ExchangeType::kText;
    default:
      return ExchangeType::kNone;
  }
}

ApiSqlType ApiSqlTypeOfType(uint8_t engine_type) {
  switch (TypeOfFlags(engine_type)) {
    case SqlType::kInteger:
      return ApiSqlType::kInteger;
    case SqlType::kUnsignedInt:
      return ApiSqlType::kUnsignedInt;
    case SqlType::kSmallint:
      return ApiSqlType::kSmallint;
    case SqlType::kUnsignedSmallint:
      return ApiSqlType::kUnsignedSmallint;
    case SqlType::kBigint:
      return ApiSqlType::kBigint;
    case SqlType::kUnsignedBigint:
      return ApiSqlType::kUnsignedBigint;
    case SqlType::kTinyint:
      return ApiSqlType::kTinyint;
    case SqlType::kBit:
      return ApiSqlType::kBit;
    case SqlType::kTimestamp:
      return ApiSqlType::kTimestamp;
    case SqlType::kDate:
      return ApiSqlType::kDate;
    case SqlType::kTime:
      return ApiSqlType::kTime;
    case SqlType::kDouble:
      return ApiSqlType::kDouble;
    case SqlType::kFloat:
      return ApiSqlType::kFloat;
    case SqlType::kNumeric:
      return ApiSqlType::kNumeric;
    case SqlType::kBinary:
      return ApiSqlType::kBinary;
    case SqlType::kVarchar:
      return ApiSqlType::kVarchar;
    case SqlType::kLongVarchar:
      return ApiSqlType::kLongVarchar;
    case SqlType::kLongBinary:
      return ApiSqlType::kLongBinary;
    case SqlType::kUniqueidentifier:
      return ApiSqlType::kUniqueidentifier;
    case SqlType::kGeometry:
      return ApiSqlType::kGeometry;
    case SqlType::kTimestampTz:
      return ApiSqlType::kTimestampTz;
    default:
      return ApiSqlType::kUnknown;
  }
}

}  // namespace zm::api
