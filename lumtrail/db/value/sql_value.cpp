#include "lumtrail/db/value/sql_value.h"

#include <cmath>

#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

constexpr char16_t kNotString[] = u"SQLValue is not a wstring";
constexpr char16_t kNotBool[] = u"SQLValue is not a bool";
constexpr char16_t kNotInt[] = u"SQLValue is not an int";
constexpr char16_t kNotDouble[] = u"SQLValue is not a double";
constexpr char16_t kNotDateTime[] = u"SQLValue is not a DateTime";
constexpr char16_t kNotDecimal[] = u"SQLValue is not a decimal";
constexpr char16_t kNotBinary[] = u"SQLValue is not binary";

constexpr double kIntLimit = 2147483648.0;

}  // namespace

SQLValue::SQLValue(const CByteArray& value) {
  if (value.GetSize() != 0) SetBinary(value);
}

void SQLValue::SetString(const char16_t* value) {
  SetString(value == nullptr ? std::u16string() : std::u16string(value));
}

void SQLValue::SetString(const std::u16string& value) {
  string_ = value;
  is_null_ = false;
  type_ = kString;
}

void SQLValue::SetBool(bool value) {
  bool_ = value;
  is_null_ = false;
  type_ = kBool;
}

void SQLValue::SetInt(int32_t value) {
  int_ = value;
  is_null_ = false;
  type_ = kInt;
}

void SQLValue::SetDouble(double value) {
  double_ = value;
  is_null_ = false;
  type_ = kDouble;
}

void SQLValue::SetDateTime(const DateTime& value) {
  date_time_ = value;
  is_null_ = false;
  type_ = kDateTime;
}

void SQLValue::SetBinary(const CByteArray& value) {
  binary_ = value;
  is_null_ = false;
  type_ = kBinary;
}

void SQLValue::SetDecimal(const DECIMAL& value) {
  decimal_ = value;
  is_null_ = false;
  type_ = kDecimal;
}

void SQLValue::SetNull() {
  is_null_ = true;
  type_ = kNull;
}

void SQLValue::Require(Type type, const char16_t* message) const {
  if (type_ != type) throw InvalidTypeException(message);
}

std::u16string SQLValue::GetString() const {
  if (is_null_) return std::u16string();
  Require(kString, kNotString);
  return string_;
}

std::u16string SQLValue::GetTrimmedString() const { return TrimSpaces(GetString()); }

bool SQLValue::GetBool() const {
  Require(kBool, kNotBool);
  return bool_;
}

int32_t SQLValue::GetInt() const {
  switch (type_) {
    case kInt:
      return int_;
    case kDouble:
      // Out of range (or not a number) the conversion has no answer.
      if (!(std::fabs(double_) < kIntLimit)) throw InvalidTypeException(kNotInt);
      return static_cast<int32_t>(double_);
    case kDecimal:
      return DecimalToInt(decimal_);
    default:
      throw InvalidTypeException(kNotInt);
  }
}

double SQLValue::GetDouble() const {
  Require(kDouble, kNotDouble);
  return double_;
}

DateTime SQLValue::GetDateTime() const {
  Require(kDateTime, kNotDateTime);
  return date_time_;
}

DECIMAL SQLValue::GetDecimal() const {
  Require(kDecimal, kNotDecimal);
  return decimal_;
}

CByteArray SQLValue::GetBinary() const {
  Require(kBinary, kNotBinary);
  return binary_;
}

std::pair<const uint8_t*, size_t> SQLValue::GetBinaryData() const {
  Require(kBinary, kNotBinary);
  return {binary_.GetData(), static_cast<size_t>(binary_.GetSize())};
}

std::u16string SQLValue::GetBinaryAsUtf8String() const {
  if (is_null_) return std::u16string();
  Require(kBinary, kNotBinary);
  return Utf8ByteArrayToString(binary_);
}

}  // namespace com_Telmora_Corrowin_dblayer
