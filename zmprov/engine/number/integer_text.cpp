#include "zmprov/engine/number/integer_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/value_error.h"

namespace zm {
namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr int kMaxUInt64Digits = 20;
constexpr char kControlFirst = 9;
constexpr char kControlLast = 13;
constexpr int kBitsPerByte = 8;

bool IsSkipped(char c) { return c == ' ' || (c >= kControlFirst && c <= kControlLast); }

}  // namespace

bool ParseIntegerText(const char* text, size_t length, uint64_t& result, SqlType destination) {
  const bool is_signed = destination == SqlType::kInteger || destination == SqlType::kBigint;
  const std::string_view shown(text, length);
  result = 0;
  bool negative = false;
  bool sign_seen = false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (IsSkipped(c)) continue;
    if (c == '+' || (c == '-' && is_signed)) {
      if (sign_seen) {
        RaiseValueStatus(SqlCode::kConversionError, {shown, SqlTypeName(destination)});
        return false;
      }
      sign_seen = true;
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9' || __builtin_mul_overflow(value, uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)) {
      RaiseValueStatus(SqlCode::kConversionError, {shown, SqlTypeName(destination)});
      return false;
    }
  }
  uint64_t limit = 0;
  switch (destination) {
    case SqlType::kInteger:
      limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
      break;
    case SqlType::kBigint:
      limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
      break;
    case SqlType::kUnsignedInt:
      limit = std::numeric_limits<uint32_t>::max();
      break;
    default:
      limit = std::numeric_limits<uint64_t>::max();
  }
  if (value > limit) {
    RaiseValueStatus(SqlCode::kValueOutOfRange, {shown});
    return false;
  }
  result = negative ? uint64_t{0} - value : value;
  return true;
}

size_t UInt64ToText(uint64_t value, char* out) {
  char buffer[kMaxUInt64Digits];
  size_t n = 0;
  do {
    buffer[n++] = kDigits[value % 10];
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = buffer[n - 1 - i];
  out[n] = '\0';
  return n;
}

size_t Int64ToText(int64_t value, char* out) {
  if (value >= 0) return UInt64ToText(static_cast<uint64_t>(value), out);
  out[0] = '-';
  return 1 + UInt64ToText(uint64_t{0} - static_cast<uint64_t>(value), out + 1);
}

std::string UInt64Text(uint64_t value) {
  char buffer[kMaxUInt64Digits + 2];
  return std::string(buffer, UInt64ToText(value, buffer));
}

std::string Int64Text(int64_t value) {
  char buffer[kMaxUInt64Digits + 2];
  return std::string(buffer, Int64ToText(value, buffer));
}

bool TextToUInt64(const char* text, uint64_t& value) {
  const size_t length = std::strlen(text);
  if (length == 0 || length > kMaxUInt64Digits) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  // Formatting back catches a wrap past 64 bits.
  const char* significant = text;
  while (*significant == '0' && significant[1] != '\0') ++significant;
  if (UInt64Text(v) != significant) return false;
  value = v;
  return true;
}

bool TextToInt64(const char* text, int64_t& value) {
  const bool negative = text[0] == '-';
  const char* digits = negative ? text + 1 : text;
  if (std::strlen(digits) >= kMaxUInt64Digits) return false;
  uint64_t magnitude = 0;
  if (!TextToUInt64(digits, magnitude)) return false;
  if (magnitude > (negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)) return false;
  value = static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
  return true;
}

int CompareInt64(int64_t a, int64_t b) { return (a > b) - (a < b); }
int CompareUInt64(uint64_t a, uint64_t b) { return (a > b) - (a < b); }

void DivModInt64(int64_t a, int64_t b, int64_t* quotient, int64_t* remainder) {
  if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) {
    *quotient = b == 0 ? 0 : a;
    *remainder = 0;
    return;
  }
  *quotient = a / b;
  *remainder = a % b;
}

void DivModUInt64(uint64_t a, uint64_t b, uint64_t* quotient, uint64_t* remainder) {
  *quotient = b == 0 ? 0 : a / b;
  *remainder = b == 0 ? 0 : a % b;
}

size_t IntToText(size_t n, char* out, int64_t value, int base) {
  if (n == 0) return 0;
  base = std::clamp(base, 2, 16);
  char buffer[72];
  size_t count = 0;
  uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    buffer[count++] = kDigits[magnitude % static_cast<uint64_t>(base)];
    magnitude /= static_cast<uint64_t>(base);
  } while (magnitude != 0);
  if (value < 0) buffer[count++] = '-';
  const size_t kept = std::min(count, n - 1);
  for (size_t i = 0; i < kept; ++i) out[i] = buffer[count - 1 - i];
  out[kept] = '\0';
  return kept;
}

int32_t ParseOptionInteger(const char* text) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t value = 0;
  for (; *text != '\0'; ++text) {
    value = value * 10 + static_cast<uint32_t>(*text - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

uint32_t ParseUnsignedText(const char* text) {
  uint32_t value = 0;
  for (; *text != '\0'; ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
  return value;
}

int32_t DatabaseOptionNumber(int option) {
  const DatabaseSettings& s = CurrentDatabaseSettings();
  switch (option) {
    case 2:
      return s.nearest_century;
    case 3:
      return s.precision;
    case 4:
      return s.scale;
    default:
      return 0;
  }
}

void IntegerToBinary(size_t size, uint8_t* out, uint64_t value, size_t width) {
  const size_t n = std::min(size, width);
  for (size_t i = 0; i < n; ++i) {
    out[n - 1 - i] = static_cast<uint8_t>(value >> (kBitsPerByte * i));
  }
}

uint64_t BinaryToInteger(size_t width, const uint8_t* in, size_t length) {
  const size_t n = std::min(length, width);
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i) value = (value << kBitsPerByte) | in[i];
  return value;
}

uint32_t ParseDecimal32(const char* text) {
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<uint32_t>(*text - '0');
  return value;
}

uint64_t ParseDecimal64(const char* text) {
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<uint64_t>(*text - '0');
  return value;
}

size_t FormatDecimal64(uint64_t value, char* out) { return UInt64ToText(value, out); }

}  // namespace zm
