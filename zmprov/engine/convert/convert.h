#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zmprov/engine/number/decimal.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm {

// The value shown as text for an error parameter (cut to 49 characters).
std::string ValueDisplayText(const ValueRef& value);

// Conversion error helpers: each records its status and returns.
void SetErrorValueConversion(SqlType target, const ValueRef& value);
void SetErrorTypeConversion(SqlType target, SqlType source);
void SetErrorTextConversion(SqlType target, const char* text, size_t length);
// As SetErrorValueConversion for a value given as its type and in-row bytes.
void SetErrorStoredConversion(SqlType target, SqlType source, const uint8_t* data);
void SetErrorTextToVarchar(const char* text, size_t length);
// -158 with the value's text, or the type name when no data is given.
void SetErrorStoredOutOfRange(SqlType source, const uint8_t* data);
// Marks the current database failing, then -309.
void RaiseDatabaseFailing();
void SetErrorToVarchar(SqlType source);
void SetErrorValueOutOfRange(const ValueRef& value);
void SetErrorNumericOutOfRange(const Decimal& value);
void SetErrorDivisionByZero();
void SetErrorNoMemory();
void SetErrorInvalidColumn(int32_t column);
class RowBuffer;
struct IndexLayout;
// -839 with the index name and the row's key values as text (within 127 characters). The user
// callback is held back while the values are shown, so only the -839 reaches it.
void SetErrorKeyValues(const char* index_name, const RowBuffer& row, const IndexLayout& index);
// Called wherever text or bytes are cut to fit; it has no effect.
inline void NoteTruncation() {}

// Rounds a copy of src to numeric(p, s) into dest; -158 with src's text when it overflows.
bool DecimalCastPrecisionScale(int precision, int scale, ValueRef& dest, const Decimal& src);
// A decimal as an integer: when the check refuses it, a copy cut to (20, 0) or (10, 0) is
// tried again; still out of range gives -158 with the decimal's text.
bool DecimalToInt64Checked(const Decimal& value, bool (*fits)(const Decimal&), int64_t& out);
bool DecimalToInt32Checked(const Decimal& value, bool (*fits)(const Decimal&), int32_t& out);

// Range-checked narrowing; a failure raises -158 with the value in its own type's text.
bool DoubleToUnsignedInt(double value, uint32_t& out);
bool BigintToUnsignedSmallint(int64_t value, uint16_t& out);
bool IntegerToUnsignedSmallint(int32_t value, uint16_t& out);
bool SmallintToUnsignedSmallint(int16_t value, uint16_t& out);
bool UnsignedIntToUnsignedSmallint(uint32_t value, uint16_t& out);

// UUID text: 36 lower-case digits with dashes. TextToUuid accepts that or the same in braces.
bool UuidToText(const uint8_t* uuid, size_t length, std::string& out);
bool TextToUuid(const char* text, size_t length, uint8_t* uuid);
// Lenient: pairs of hexadecimal digits, dashes and braces skipped.
void TextToUuidBytes(const char* text, size_t length, uint8_t* uuid);
// A new random UUID as a length-prefixed value; false when the generator fails.
bool NewUuidValue(uint8_t* prefixed);
// A new random UUID, its first three fields most significant byte first; false on failure.
bool NewUuid(uint8_t* uuid);
// Reverses the first three fields (4, 2 and 2 bytes) in place.
void UuidSwapByteOrder(uint8_t* uuid);

// Stores text in a varchar of a capacity, or raises -157 (the text, "varchar").
bool StoreTextInVarchar(size_t capacity, ValueRef& varchar, const char* text);

}  // namespace zm
