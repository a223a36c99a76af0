/*
 * Moves values between the engine's ValueRef and the caller's SqlVariable, in both directions. On
 * the way out FetchColumnIntoVar settles NULL and the indicator, and FetchHostValue converts by
 * host type. On the way in StoreHostValue writes into an existing value, while MakeHostValue first
 * builds one of a fitting type and size. Two further functions choose a host type and length for
 * an SQL type. The fetch and store functions return nothing, so callers must ask ErrorPending; a
 * cut value is reported through the indicator.
 */
#include "zmprov/api/runtime/statements/host_values.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/collation/utf.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::runtime {
namespace {

// Copies bytes instead of assigning through a cast pointer, so data needs no alignment. T comes
// from the getter's return type, so that type alone fixes how many bytes are written;
// variable.length is not consulted.
template <typename T>
void Put(void* data, T value) {
  std::memcpy(data, &value, sizeof(T));
}

template <typename T>
T Take(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof(T));
  return value;
}

// Writes the indicator only when something was cut: with 20 bytes in full and 10 stored it becomes
// 20, or the cap if that is lower, while 10 of 10 leaves the indicator as it was.
void NoteFullLength(SqlVariable& variable, uint64_t full, uint64_t stored) {
  if (variable.indicator == nullptr || full <= stored) return;
  *variable.indicator = static_cast<int16_t>(std::min<uint64_t>(full, kIndicatorLengthCap));
}

// The limit is tested before the character is read, so a text without a terminator is not read
// past limit; a limit of SIZE_MAX relies on the terminator.
size_t TextLength(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

size_t WideLength(const char16_t* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != u'\0') ++n;
  return n;
}

void FetchText(const ValueRef& value, SqlVariable& variable) {
  const uint64_t full = value.GetTextLength(false);
  if (ErrorPending()) return;
  size_t stored = 0;
  if (variable.data != nullptr && variable.length > 0) {
    stored = value.GetText(static_cast<char*>(variable.data), variable.length, true);
  }
  NoteFullLength(variable, full, stored);
  // A null data pointer asks for the length alone. NoteFullLength has covered longer texts but
  // skips a full length of 0, so an empty text gets its 0 here.
  if (variable.data == nullptr && variable.indicator != nullptr) {
    *variable.indicator = static_cast<int16_t>(std::min<uint64_t>(full, kIndicatorLengthCap));
  }
}

// Lengths here count UTF-16 units, not bytes, both in variable.length and in the indicator.
void FetchWideText(const ValueRef& value, SqlVariable& variable, bool terminate) {
  // A varchar is read where it stands; other types are converted into a text of their own.
  std::string text;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (value.Type() == SqlType::kVarchar) {
    bytes = value.Bytes();
    length = static_cast<uint32_t>(
        WholeCharPrefix(value.Bytes(), value.StoredLength(), value.StoredLength()));
  } else {
    text = value.NewText();
    if (ErrorPending()) return;
    bytes = reinterpret_cast<const uint8_t*>(text.data());
    length = static_cast<uint32_t>(text.size());
  }
  size_t stored = 0;
  size_t consumed = 0;
  if (variable.data != nullptr && variable.length > 0) {
    stored = DbToWideChars(static_cast<char16_t*>(variable.data), variable.length, bytes, length,
                           terminate, &consumed);
  }
  // In a UTF-8 database a text converted whole took as many units as its measure gives, so the
  // second pass over it is needed only when the room cut it.
  const bool whole = DatabaseIsUtf8() && variable.data != nullptr && consumed == length;
  const size_t full = whole ? stored : DbToWideCharLength(bytes, length);
  // The unterminated form tells its end through variable.length, which changes from the room to
  // the units stored: 10 going in, 4 coming out for a 4-unit text. A caller fetching another row
  // must set the room again.
  if (!terminate) variable.length = static_cast<uint16_t>(stored);
  NoteFullLength(variable, full, stored);
  if (variable.data == nullptr && variable.indicator != nullptr) {
    *variable.indicator = static_cast<int16_t>(std::min<uint64_t>(full, kIndicatorLengthCap));
  }
}

void FetchLongPiece(const ValueRef& value, SqlVariable& variable, bool text) {
  if (variable.data == nullptr) return;
  auto* piece = static_cast<LongPiece*>(variable.data);
  const uint64_t full = text ? value.GetTextLength(false) : value.GetBinaryLength();
  if (ErrorPending()) return;
  size_t stored = 0;
  // With array_size 0 only the lengths are reported. A 250-byte binary with array_size 100 stores
  // at most 100 bytes and sets untruncated_length to 250.
  if (piece->array_size > 0) {
    stored = text ? value.GetText(reinterpret_cast<char*>(piece->data), piece->array_size, false)
                  : value.GetBytes(piece->data, piece->array_size);
  }
  piece->stored_length = static_cast<uint32_t>(stored);
  piece->untruncated_length = static_cast<uint32_t>(std::min<uint64_t>(full, UINT32_MAX));
  NoteFullLength(variable, full, stored);
}

void FetchBinary(const ValueRef& value, SqlVariable& variable) {
  const uint64_t full = value.GetBinaryLength();
  if (ErrorPending()) return;
  size_t stored = 0;
  if (variable.data != nullptr && variable.length >= kLengthPrefixSize) {
    stored = value.GetBytesPrefixed(static_cast<uint8_t*>(variable.data), variable.length);
  }
  NoteFullLength(variable, full, stored);
  // Room for no more than the prefix is treated like a null pointer: the full length goes to the
  // indicator, 0 included.
  if (variable.data == nullptr || variable.length <= kLengthPrefixSize) {
    if (variable.indicator != nullptr) {
      *variable.indicator = static_cast<int16_t>(std::min<uint64_t>(full, kIndicatorLengthCap));
    }
  }
}

// One packed structure serves the date, time and timestamp forms. The buffer must hold all of it,
// as variable.length is not checked; after a failed conversion the buffer is untouched.
void FetchDateTime(const ValueRef& value, SqlVariable& variable) {
  PackedDateTimeParts parts{};
  value.GetTimestampParts(parts);
  if (!ErrorPending()) std::memcpy(variable.data, &parts, sizeof(parts));
}

}  // namespace

void FetchHostValue(const ValueRef& value, SqlVariable& variable) {
  const HostType type = HostTypeOf(variable.type);
  void* data = variable.data;
  // Text, wide text and binary take a null data pointer as a question for the length, and kNone
  // stores nothing; for other forms null is an error. kNumericText shares FetchText but is not
  // exempt here.
  const bool needs_data = type != HostType::kText && type != HostType::kWideText &&
                          type != HostType::kBinary && type != HostType::kNone;
  if (needs_data && data == nullptr) {
    SetError(SqlCode::kBadArgument);
    return;
  }
  // Supported forms return from their case, so only those that break reach the error after the
  // switch. The numeric cases store the getter's answer without asking ErrorPending, so the data
  // counts only once the caller has checked.
  switch (type) {
    case HostType::kNone:
      return;
    case HostType::kInt32:
      return Put(data, value.GetInt());
    case HostType::kInt16:
      return Put(data, value.GetSmallInt());
    case HostType::kUInt8:
      return Put(data, value.GetTinyInt());
    case HostType::kBit:
      return Put(data, value.GetBit());
    case HostType::kInt64:
      return Put(data, value.GetBigInt());
    case HostType::kUInt32:
      return Put(data, value.GetUnsignedInt());
    case HostType::kUInt16:
      return Put(data, value.GetUnsignedSmallInt());
    case HostType::kUInt64:
      return Put(data, value.GetUnsignedBigInt());
    case HostType::kDouble:
      return Put(data, value.GetDouble());
    case HostType::kFloat:
      return Put(data, value.GetFloat());
    case HostType::kDate:
    case HostType::kTime:
    case HostType::kTimestampStruct:
    case HostType::kDateTime:
      return FetchDateTime(value, variable);
    case HostType::kText:
    case HostType::kNumericText:
      return FetchText(value, variable);
    case HostType::kFixedText: {
      const uint64_t full = value.GetTextLength(false);
      const size_t stored = value.GetTextPadded(static_cast<char*>(data), variable.length);
      return NoteFullLength(variable, full, stored);
    }
    case HostType::kCountedText: {
      const uint64_t full = value.GetTextLength(false);
      const size_t stored = value.GetTextPrefixed(static_cast<uint8_t*>(data), variable.length);
      return NoteFullLength(variable, full, stored);
    }
    case HostType::kLongText:
      return FetchLongPiece(value, variable, true);
    case HostType::kLongBinary:
      return FetchLongPiece(value, variable, false);
    case HostType::kBinary:
      return FetchBinary(value, variable);
    case HostType::kWideText:
      return FetchWideText(value, variable, true);
    case HostType::kWideFixedText:
      return FetchWideText(value, variable, false);
    case HostType::kIgnored:
    case HostType::kDefault:
      break;
  }
  SetError(kUnsupportedHostForm);
}

void FetchColumnIntoVar(const StatementValue& column, SqlVariable& variable) {
  // NULL is reported through the indicator alone, leaving data as it was; without an indicator
  // there is no way to report it, hence the error.
  if (column.is_null || column.value == nullptr) {
    if (variable.indicator == nullptr) {
      SetError(SqlCode::kNoIndicator);
      return;
    }
    *variable.indicator = kIndicatorNull;
    return;
  }
  // Set before the fetch, because the fetch may replace it with the full length; in the other
  // order a truncation would go unreported.
  if (variable.indicator != nullptr) *variable.indicator = kIndicatorValue;
  FetchHostValue(*column.value, variable);
}

// Does not read variable.indicator, so a caller must deal with NULL beforehand. kIgnored and kNone
// leave value as it was and raise no error.
void StoreHostValue(const SqlVariable& variable, ValueRef& value) {
  const HostType type = HostTypeOf(variable.type);
  const void* data = variable.data;
  if (type == HostType::kIgnored || type == HostType::kNone) return;
  if (data == nullptr) {
    SetError(SqlCode::kBadArgument);
    return;
  }
  switch (type) {
    case HostType::kInt32:
      return value.SetInt(Take<int32_t>(data));
    case HostType::kInt16:
      return value.SetSmallInt(Take<int16_t>(data));
    case HostType::kUInt8:
      return value.SetTinyInt(Take<uint8_t>(data));
    case HostType::kBit:
      return value.SetBit(Take<uint8_t>(data));
    case HostType::kInt64:
      return value.SetBigInt(Take<int64_t>(data));
    case HostType::kUInt32:
      return value.SetUnsignedInt(Take<uint32_t>(data));
    case HostType::kUInt16:
      return value.SetUnsignedSmallInt(Take<uint16_t>(data));
    case HostType::kUInt64:
      return value.SetUnsignedBigInt(Take<uint64_t>(data));
    case HostType::kDouble:
      return value.SetDouble(Take<double>(data));
    case HostType::kFloat:
      return value.SetFloat(Take<float>(data));
    case HostType::kDate:
    case HostType::kTime:
    case HostType::kTimestampStruct:
    case HostType::kDateTime:
      return value.SetTimestampParts(Take<PackedDateTimeParts>(data));
    case HostType::kText:
    case HostType::kNumericText: {
      const auto* text = static_cast<const char*>(data);
      // Length 0 means no limit, not an empty text: the text then runs to its terminator. With
      // length 5, "abc" gives 3 bytes and "abcdefg" gives 5.
      const size_t limit = variable.length == 0 ? SIZE_MAX : variable.length;
      return value.SetTextN(text, static_cast<uint32_t>(TextLength(text, limit)));
    }
    case HostType::kFixedText:
      return value.SetTextN(static_cast<const char*>(data), variable.length);
    case HostType::kCountedText:
      return value.SetTextPrefixed(static_cast<const uint8_t*>(data));
    case HostType::kLongText: {
      const auto* piece = static_cast<const LongPiece*>(data);
      // On the way in stored_length is what counts; array_size is not read.
      return value.SetTextN(reinterpret_cast<const char*>(piece->data), piece->stored_length);
    }
    case HostType::kLongBinary: {
      const auto* piece = static_cast<const LongPiece*>(data);
      return value.SetBytes(piece->data, piece->stored_length);
    }
    case HostType::kBinary:
      // The length prefix is trusted over the entry's length.
      if (value.Type() == SqlType::kUniqueidentifier) {
        return value.SetUuidPrefixed(static_cast<const uint8_t*>(data));
      }
      return value.SetBytesPrefixed(static_cast<const uint8_t*>(data));
    case HostType::kWideText: {
      const auto* text = static_cast<const char16_t*>(data);
      const size_t limit = variable.length == 0 ? SIZE_MAX : variable.length;
      return value.SetWideTextN(text, static_cast<uint32_t>(WideLength(text, limit)));
    }
    case HostType::kWideFixedText:
      return value.SetWideTextN(static_cast<const char16_t*>(data), variable.length);
    case HostType::kNone:
    case HostType::kIgnored:
    case HostType::kDefault:
      break;
  }
  SetError(kUnsupportedHostForm);
}

namespace {

// Chooses the type for a value that MakeHostValue builds from the variable alone. The date and
// time forms all become timestamps, since they carry the same packed parts.
SqlType NaturalType(HostType type) {
  switch (type) {
    case HostType::kInt32:
      return SqlType::kInteger;
    case HostType::kInt16:
      return SqlType::kSmallint;
    case HostType::kUInt8:
      return SqlType::kTinyint;
    case HostType::kBit:
      return SqlType::kBit;
    case HostType::kInt64:
      return SqlType::kBigint;
    case HostType::kUInt32:
      return SqlType::kUnsignedInt;
    case HostType::kUInt16:
      return SqlType::kUnsignedSmallint;
    case HostType::kUInt64:
      return SqlType::kUnsignedBigint;
    case HostType::kDouble:
      return SqlType::kDouble;
    case HostType::kFloat:
      return SqlType::kFloat;
    case HostType::kDate:
    case HostType::kTime:
    case HostType::kTimestampStruct:
    case HostType::kDateTime:
      return SqlType::kTimestamp;
    case HostType::kBinary:
    case HostType::kLongBinary:
      return SqlType::kBinary;
    case HostType::kNone:
    case HostType::kIgnored:
    case HostType::kDefault:
      return SqlType::kNone;
    // Serves the text forms, so numeric text becomes a varchar too. A host type added without a
    // case of its own also lands here.
    default:
      return SqlType::kVarchar;
  }
}

// The byte length of a text or byte form as it will be stored.
size_t HostByteLength(const SqlVariable& variable) {
  const void* data = variable.data;
  // Must measure each form the way StoreHostValue reads it, since the value is created with this
  // size before the store.
  switch (HostTypeOf(variable.type)) {
    case HostType::kText:
    case HostType::kNumericText:
      return TextLength(static_cast<const char*>(data),
                        variable.length == 0 ? SIZE_MAX : variable.length);
    case HostType::kFixedText:
      return variable.length;
    case HostType::kCountedText:
    case HostType::kBinary:
      return Take<uint16_t>(data);
    case HostType::kLongText:
    case HostType::kLongBinary:
      return static_cast<const LongPiece*>(data)->stored_length;
    case HostType::kWideText: {
      const auto* text = static_cast<const char16_t*>(data);
      const size_t units = WideLength(text, variable.length == 0 ? SIZE_MAX : variable.length);
      // Units do not give the byte count: in a UTF-8 database the single unit of "é" takes two
      // bytes.
      return WideToDbCharLength(text, static_cast<uint32_t>(units));
    }
    case HostType::kWideFixedText:
      return WideToDbCharLength(static_cast<const char16_t*>(data), variable.length);
    default:
      return 0;
  }
}

}  // namespace

void MakeHostValue(const SqlVariable& variable, std::optional<DataValue>& value) {
  const SqlType type = NaturalType(HostTypeOf(variable.type));
  if (type == SqlType::kNone) {
    SetError(kUnsupportedHostForm);
    return;
  }
  // Must come before HostByteLength, which reads through data.
  if (variable.data == nullptr) {
    SetError(SqlCode::kBadArgument);
    return;
  }
  size_t size = 0;
  if (type == SqlType::kVarchar || type == SqlType::kBinary) {
    size = HostByteLength(variable);
    // The size is passed on in 16 bits, so 65535 is the largest accepted; 65536 would wrap to 0.
    if (size > UINT16_MAX) {
      SetError(SqlCode::kBadArgument);
      return;
    }
  }
  // Replaces whatever value held. From here on the optional is engaged even if the store fails, so
  // success shows in ErrorPending, not in has_value.
  value.emplace(type, static_cast<uint16_t>(size));
  if (ErrorPending()) return;
  StoreHostValue(variable, *value);
}

// Not the inverse of NaturalType: a kDate column is fetched as kDate, but a kDate host value is
// made into a timestamp. Types without a case give kNone, for which FetchHostValue stores nothing
// and raises no error.
HostType HostTypeForSqlType(SqlType type) {
  switch (type) {
    case SqlType::kDate:
      return HostType::kDate;
    case SqlType::kTime:
      return HostType::kTime;
    case SqlType::kTimestamp:
    case SqlType::kTimestampTz:
      return HostType::kDateTime;
    case SqlType::kLongVarchar:
      return HostType::kLongText;
    case SqlType::kVarchar:
    case SqlType::kGeometry:
      return HostType::kText;
    case SqlType::kDouble:
      return HostType::kDouble;
    case SqlType::kFloat:
      return HostType::kFloat;
    case SqlType::kNumeric:
      return HostType::kNumericText;
    case SqlType::kInteger:
      return HostType::kInt32;
    case SqlType::kSmallint:
      return HostType::kInt16;
    case SqlType::kBinary:
    case SqlType::kUniqueidentifier:
      return HostType::kBinary;
    case SqlType::kLongBinary:
      return HostType::kLongBinary;
    case SqlType::kTinyint:
      return HostType::kUInt8;
    case SqlType::kBigint:
      return HostType::kInt64;
    case SqlType::kUnsignedInt:
      return HostType::kUInt32;
    case SqlType::kUnsignedSmallint:
      return HostType::kUInt16;
    case SqlType::kUnsignedBigint:
      return HostType::kUInt64;
    case SqlType::kBit:
      return HostType::kBit;
    default:
      return HostType::kNone;
  }
}

uint16_t HostLengthForSqlType(SqlType type, uint16_t size) {
  // A numeric as text: its digits, sign, point and terminator.
  constexpr uint16_t kNumericTextExtra = 3;
  constexpr uint16_t kNumericDigitMask = 127;
  constexpr uint16_t kGeometryTextLength = 75;
  if (type == SqlType::kNumeric) {
    return static_cast<uint16_t>(((size >> 1) & kNumericDigitMask) + kNumericTextExtra);
  }
  // Geometry is handed over as kText, so it gets a fixed text length instead of its declared size.
  if (type == SqlType::kGeometry) return kGeometryTextLength;
  return size;
}

}  // namespace zm::runtime
