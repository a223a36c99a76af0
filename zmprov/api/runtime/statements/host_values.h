#pragma once

#include <optional>

#include "zmprov/api/runtime/statements/compiled_statement.h"
#include "zmprov/api/runtime/statements/sqlda.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm::runtime {

// The exchange of values between engine values and host variables, by the variable's host type.
// Failures are raised in the current SQLCA: -749 for a host type without a form, -157 for a
// value that does not convert.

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
