#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/crypto/encryption_state.h"
#include "zmprov/engine/datetime/date_text.h"
#include "zmprov/engine/number/decimal_text.h"
#include "zmprov/engine/number/double_text.h"
#include "zmprov/engine/number/integer_text.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/index_key.h"
#include "zmprov/engine/value/value_error.h"

namespace zm {
namespace {

constexpr size_t kShownValueLimit = 49;
constexpr size_t kNumberTextWidth = 128;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr size_t kUuidDashes[] = {8, 13, 18, 23};
constexpr int kUnsignedSmallintMax = 65535;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ValueDisplayText(const ValueRef& v) {
  std::string text;
  char buffer[200];
  switch (v.Type()) {
    case SqlType::kSmallint:
      text = Int64Text(v.Load<int16_t>());
      break;
    case SqlType::kInteger:
      text = Int64Text(v.Load<int32_t>());
      break;
    case SqlType::kBigint:
      text = Int64Text(v.Load<int64_t>());
      break;
    case SqlType::kUnsignedSmallint:
      text = UInt64Text(v.Load<uint16_t>());
      break;
    case SqlType::kUnsignedInt:
      text = UInt64Text(v.Load<uint32_t>());
      break;
    case SqlType::kUnsignedBigint:
      text = UInt64Text(v.Load<uint64_t>());
      break;
    case SqlType::kTinyint:
    case SqlType::kBit:
      text = UInt64Text(v.Load<uint8_t>());
      break;
    case SqlType::kFloat:
    case SqlType::kDouble: {
      const double d = v.Type() == SqlType::kFloat ? v.Load<float>() : v.Load<double>();
      const size_t n = DoubleToText(d, buffer, kShownValueLimit);
      text = n > 0 ? std::string(buffer, n) : (std::isnan(d) ? "NaN" : "Inf");
      break;
    }
    case SqlType::kNumeric:
      text = std::string(buffer, DecimalToText(v.GetDecimal(), buffer, kNumberTextWidth, 0));
      break;
    case SqlType::kVarchar:
      text.assign(reinterpret_cast<const char*>(v.Bytes()), v.StoredLength());
      break;
    case SqlType::kDate:
    case SqlType::kTime:
    case SqlType::kTimestamp:
    case SqlType::kTimestampTz: {
      const DatabaseSettings& s = CurrentDatabaseSettings();
      const std::string& picture = v.Type() == SqlType::kDate        ? s.date_format
                                   : v.Type() == SqlType::kTime      ? s.time_format
                                   : v.Type() == SqlType::kTimestamp ? s.timestamp_format
                                                                     : s.timestamp_tz_format;
      const StoredTimestamp t = v.GetStoredTimestamp();
      text = FormatTimestampPicture(t, picture, t.zone);
      break;
    }
    default:
      text = SqlTypeName(v.Type());
  }
  if (text.size() > kShownValueLimit) text.resize(kShownValueLimit);
  return text;
}

void SetErrorValueConversion(SqlType target, const ValueRef& value) {
  if (target == SqlType::kVarchar || value.Type() == SqlType::kBinary || IsLongType(value.Type())) {
    SetErrorTypeConversion(target, value.Type());
    return;
  }
  RaiseValueStatus(SqlCode::kConversionError, {ValueDisplayText(value), SqlTypeName(target)});
}

void SetErrorTypeConversion(SqlType target, SqlType source) {
  RaiseValueStatus(SqlCode::kConversionError, {SqlTypeName(source), SqlTypeName(target)});
}

void SetErrorTextConversion(SqlType target, const char* text, size_t length) {
  RaiseValueStatus(SqlCode::kConversionError,
                   {std::string_view(text, length), SqlTypeName(target)});
}

void SetErrorToVarchar(SqlType source) { SetErrorTypeConversion(SqlType::kVarchar, source); }

void SetErrorStoredConversion(SqlType target, SqlType source, const uint8_t* data) {
  SetErrorValueConversion(
      target, ValueRef(0, kNoValueId, const_cast<uint8_t*>(data), TypeCode(source), UINT16_MAX));
}

void SetErrorTextToVarchar(const char* text, size_t length) {
  SetErrorTextConversion(SqlType::kVarchar, text, length);
}

void SetErrorStoredOutOfRange(SqlType source, const uint8_t* data) {
  if (data == nullptr) {
    RaiseValueStatus(SqlCode::kValueOutOfRange, {SqlTypeName(source)});
    return;
  }
  SetErrorValueOutOfRange(
      ValueRef(0, kNoValueId, const_cast<uint8_t*>(data), TypeCode(source), UINT16_MAX));
}

void RaiseDatabaseFailing() {
  SetDatabaseFailing();
  SetError(SqlCode::kDatabaseFailing);
}

void SetErrorKeyValues(const char* index_name, const RowBuffer& row, const IndexLayout& index) {
  constexpr size_t kKeyTextLimit = 127;
  DisableErrorCallback();
  SaveAndClearError();
  std::string values;
  for (uint16_t word : index.key_columns) {
    const size_t column = word & kKeyColumnMask;
    if (!values.empty()) values += ',';
    if (row.IsColumnNull(column)) {
      values += "NULL";
      continue;
    }
    const ValueRef v = row.Column(column);
    values += IsLongType(v.Type()) ? std::string(SqlTypeName(v.Type())) : v.NewText();
    if (values.size() >= kKeyTextLimit) break;
  }
  if (values.size() > kKeyTextLimit) values.resize(kKeyTextLimit);
  // Whatever the rendering raised is dropped; the status before it comes back.
  DiscardPendingError();
  RestoreSavedError();
  EnableErrorCallback();
  RaiseValueStatus(SqlCode::kDuplicateForeignKeyValues, {index_name, values});
}

void SetErrorValueOutOfRange(const ValueRef& value) {
  RaiseValueStatus(SqlCode::kValueOutOfRange, {ValueDisplayText(value)});
}

void SetErrorNumericOutOfRange(const Decimal& value) {
  char buffer[200];
  const size_t n = DecimalToText(value, buffer, kNumberTextWidth, 0);
  RaiseValueStatus(SqlCode::kValueOutOfRange, {n > 0 ? std::string_view(buffer, n) : "?"});
}

void SetErrorDivisionByZero() { SetError(SqlCode::kDivisionByZero); }
void SetErrorNoMemory() { SetError(SqlCode::kOutOfMemory); }
void SetErrorInvalidColumn(int32_t column) { SetErrorInt(SqlCode::kColumnNotFound, column); }

bool DecimalCastPrecisionScale(int precision, int scale, ValueRef& dest, const Decimal& src) {
  if (ErrorPending()) return false;
  Decimal d = src;
  DecimalRoundPrecisionScale(d, precision, scale, CurrentDatabaseSettings().precision);
  if (d.IsOverflow()) {
    SetErrorNumericOutOfRange(src);
    return false;
  }
  dest.SetDecimal(d);
  return true;
}

bool DecimalToInt64Checked(const Decimal& value, bool (*fits)(const Decimal&), int64_t& out) {
  Decimal d = value;
  if (!fits(d)) {
    DecimalTruncate(d, 20, 0, kDecimalMaxDigits);
    if (d.IsOverflow() || !fits(d)) {
      SetErrorNumericOutOfRange(value);
      return false;
    }
  }
  out = DecimalToInt64(d);
  return true;
}

bool DecimalToInt32Checked(const Decimal& value, bool (*fits)(const Decimal&), int32_t& out) {
  Decimal d = value;
  if (!fits(d)) {
    DecimalTruncate(d, 10, 0, kDecimalMaxDigits);
    if (d.IsOverflow() || !fits(d)) {
      SetErrorNumericOutOfRange(value);
      return false;
    }
  }
  out = DecimalToInt32(d);
  return true;
}

namespace {

void RaiseRange(const std::string& text) { RaiseValueStatus(SqlCode::kValueOutOfRange, {text}); }

std::string DoubleText(double v) {
  char buffer[64];
  const size_t n = DoubleToText(v, buffer, kShownValueLimit);
  return n > 0 ? std::string(buffer, n) : "NaN";
}

}  // namespace

bool DoubleToUnsignedInt(double value, uint32_t& out) {
  constexpr double kTwoTo64 = 18446744073709551616.0;
  if (std::isnan(value) || value >= kTwoTo64 || value <= -kTwoTo64) {
    RaiseRange(DoubleText(value));
    return false;
  }
  const double t = std::trunc(value);
  if (t < 0 || t > UINT32_MAX) {
    RaiseRange(t < 0 ? Int64Text(static_cast<int64_t>(t)) : UInt64Text(static_cast<uint64_t>(t)));
    return false;
  }
  out = static_cast<uint32_t>(t);
  return true;
}

bool BigintToUnsignedSmallint(int64_t value, uint16_t& out) {
  if (value < 0 || value > kUnsignedSmallintMax) {
    RaiseRange(Int64Text(value));
    return false;
  }
  out = static_cast<uint16_t>(value);
  return true;
}

bool IntegerToUnsignedSmallint(int32_t value, uint16_t& out) {
  return BigintToUnsignedSmallint(value, out);
}

bool SmallintToUnsignedSmallint(int16_t value, uint16_t& out) {
  if (value < 0) {
    RaiseRange(Int64Text(value));
    return false;
  }
  out = static_cast<uint16_t>(value);
  return true;
}

bool UnsignedIntToUnsignedSmallint(uint32_t value, uint16_t& out) {
  if (value > kUnsignedSmallintMax) {
    RaiseRange(UInt64Text(value));
    return false;
  }
  out = static_cast<uint16_t>(value);
  return true;
}

bool UuidToText(const uint8_t* uuid, size_t length, std::string& out) {
  if (length < kUuidSize) {
    SetErrorTypeConversion(SqlType::kVarchar, SqlType::kBinary);
    return false;
  }
  out.clear();
  for (size_t i = 0; i < kUuidSize; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHexDigits[uuid[i] >> 4];
    out += kHexDigits[uuid[i] & 0xF];
  }
  return true;
}

bool TextToUuid(const char* text, size_t length, uint8_t* uuid) {
  std::string_view t(text, length);
  if (t.size() == kUuidTextSize + 2 && t.front() == '{' && t.back() == '}') {
    t = t.substr(1, kUuidTextSize);
  }
  bool ok = t.size() == kUuidTextSize;
  for (size_t dash : kUuidDashes) ok = ok && t[dash] == '-';
  size_t out = 0;
  for (size_t i = 0; ok && i < t.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    const int hi = HexValue(t[i]);
    const int lo = i + 1 < t.size() ? HexValue(t[i + 1]) : -1;
    if (hi < 0 || lo < 0) {
      ok = false;
      break;
    }
    uuid[out++] = static_cast<uint8_t>(hi << 4 | lo);
    ++i;
  }
  if (!ok || out != kUuidSize) {
    SetErrorTextConversion(SqlType::kUniqueidentifier, text, length);
    return false;
  }
  return true;
}

void TextToUuidBytes(const char* text, size_t length, uint8_t* uuid) {
  std::fill(uuid, uuid + kUuidSize, uint8_t{0});
  size_t out = 0;
  int pending = -1;
  for (size_t i = 0; i < length && out < kUuidSize; ++i) {
    const int v = HexValue(text[i]);
    if (v < 0) continue;
    if (pending < 0) {
      pending = v;
    } else {
      uuid[out++] = static_cast<uint8_t>(pending << 4 | v);
      pending = -1;
    }
  }
}

namespace {

// The byte form that the UUID helpers of the encryption state take.
std::span<std::byte, kUuidSize> UuidBytes(uint8_t* uuid) {
  return std::span<std::byte, kUuidSize>(reinterpret_cast<std::byte*>(uuid), kUuidSize);
}

}  // namespace

void UuidSwapByteOrder(uint8_t* uuid) { UuidSwapByteOrder(UuidBytes(uuid)); }

bool NewUuidValue(uint8_t* prefixed) {
  if (!NewUuid(prefixed + kLengthPrefixSize)) return false;
  const auto length = static_cast<uint16_t>(kUuidSize);
  std::memcpy(prefixed, &length, sizeof(length));
  return true;
}

bool NewUuid(uint8_t* uuid) { return NewUuid(UuidBytes(uuid)); }

bool StoreTextInVarchar(size_t capacity, ValueRef& varchar, const char* text) {
  const size_t n = std::strlen(text);
  if (n > capacity) {
    SetErrorTextConversion(SqlType::kVarchar, text, n);
    return false;
  }
  varchar.SetStoredBytes(reinterpret_cast<const uint8_t*>(text), n);
  return true;
}

}  // namespace zm
