#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "zmprov/api/runtime/statements/compiled_statement.h"
#include "zmprov/api/runtime/statements/sqlda.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm::runtime {

// The exchange of values between engine values and host variables, by the variable's host type.
// Failures are raised in the current SQLCA: -749 for a host type without a form, -157 for a
// value that does not convert.

// The engine type whose stored bytes are a fixed-size host type's own (an integer, float or
// double of the same width and signedness) and that width; kNone for a host type without one.
// A value of that type goes to and from the host as its bytes stand.
struct SameForm {
  SqlType type;
  size_t width;
};
inline SameForm SameFormOf(HostType type) {
  switch (type) {
    case HostType::kInt16:
      return {SqlType::kSmallint, sizeof(int16_t)};
    case HostType::kUInt16:
      return {SqlType::kUnsignedSmallint, sizeof(uint16_t)};
    case HostType::kInt32:
      return {SqlType::kInteger, sizeof(int32_t)};
    case HostType::kUInt32:
      return {SqlType::kUnsignedInt, sizeof(uint32_t)};
    case HostType::kInt64:
      return {SqlType::kBigint, sizeof(int64_t)};
    case HostType::kUInt64:
      return {SqlType::kUnsignedBigint, sizeof(uint64_t)};
    case HostType::kUInt8:
      return {SqlType::kTinyint, sizeof(uint8_t)};
    case HostType::kFloat:
      return {SqlType::kFloat, sizeof(float)};
    case HostType::kDouble:
      return {SqlType::kDouble, sizeof(double)};
    default:
      return {SqlType::kNone, 0};
  }
}

// Copies a value out of or into a host variable of its own form; false, with nothing done,
// when the variable has another form or no data.
inline bool FetchSameForm(const ValueRef& value, SqlVariable& variable) {
  const SameForm form = SameFormOf(HostTypeOf(variable.type));
  if (variable.data == nullptr || form.type == SqlType::kNone || form.type != value.Type()) {
    return false;
  }
  std::memcpy(variable.data, value.Data(), form.width);
  return true;
}
inline bool StoreSameForm(const SqlVariable& variable, ValueRef& value) {
  const SameForm form = SameFormOf(HostTypeOf(variable.type));
  if (variable.data == nullptr || form.type == SqlType::kNone || form.type != value.Type()) {
    return false;
  }
  std::memcpy(value.Data(), variable.data, form.width);
  return true;
}

// Converts an engine value into the variable. Texts and bytes are cut to the variable's room;
// a cut value leaves its full length (capped at 32767) in the indicator when there is one.
void FetchHostValue(const ValueRef& value, SqlVariable& variable);

// A NULL sets the indicator to -1 (-181 without one); a value sets it to 0 and is converted.
void FetchColumnIntoVar(const StatementValue& column, SqlVariable& variable);

// Converts the variable's host value into the engine value. 704 is ignored; 706 (a default)
// is the caller's to handle and is refused here.
void StoreHostValue(const SqlVariable& variable, ValueRef& value);

// The variable's value as an engine value of its own kind (texts as varchar in the database
// character set, bytes as binary), for a conversion to a parameter's type. Nothing (with -735)
// for a value longer than 65535 bytes or no data.
void MakeHostValue(const SqlVariable& variable, std::optional<DataValue>& value);

// The engine type and described length of a column or parameter in host terms.
HostType HostTypeForSqlType(SqlType type);
uint16_t HostLengthForSqlType(SqlType type, uint16_t size);

}  // namespace zm::runtime
