/*
 * Reads, writes, compares and copies single SQL values held as raw bytes of a given type. Setters
 * and getters work on the bytes directly when the host type and the value type agree; otherwise
 * they go through a temporary value and let Assign convert. The content of long types is reached
 * through the LongValueAccess given to SetLongValueAccess, which must be installed before such
 * values are read or written. Failures go to the shared error state and not to the caller as
 * exceptions, so several methods test ErrorPending before they use a temporary.
 */
#include "zmprov/engine/value/value_ref.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/collation/utf.h"
#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/memory/engine_alloc.h"
#include "zmprov/engine/number/decimal_text.h"
#include "zmprov/engine/spatial/point.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/value_error.h"

namespace zm {
namespace {

// Shared by all threads and not owned here, so the installed object must outlive its use. While it
// is null, long values read as empty and writing to them raises a conversion error.
LongValueAccess* g_long_access = nullptr;
constexpr uint32_t kNulTerminatedLength = 0xFFFFFFFF;
constexpr size_t kUuidFieldSizes[] = {4, 2, 2};
// A conversion buffer larger than this is given back after its text was stored.
constexpr size_t kKeptConversionBytes = size_t{64} * 1024;

// Reverses the first three fields of 4, 2 and 2 bytes and leaves the last 8 bytes alone: 04 03 02
// 01 at the start becomes 01 02 03 04. Applying it twice restores the input, so SetUuid and
// GetUuid can share it.
void SwapUuidFields(uint8_t* uuid) {
  size_t offset = 0;
  for (size_t n : kUuidFieldSizes) {
    std::reverse(uuid + offset, uuid + offset + n);
    offset += n;
  }
}

bool IsSizedText(SqlType t) {
  return t == SqlType::kVarchar || t == SqlType::kBinary || t == SqlType::kUniqueidentifier;
}

}  // namespace

void SetLongValueAccess(LongValueAccess* access) { g_long_access = access; }
LongValueAccess* CurrentLongValueAccess() { return g_long_access; }

// Meant for pairs in which at least one side is NULL, since two values that are not would give 1.
// NULL sorts below any value and equal to another NULL.
int CompareNulls(bool a_is_null, bool b_is_null) {
  if (!a_is_null) return 1;
  return b_is_null ? 0 : -1;
}

// Writes the length word, then the bytes. The caller has to cut `n` to the declared size, as
// nothing is checked here. The source may overlap the value's own bytes, hence memmove; with `n` 0
// the pointer is not used.
void ValueRef::SetStoredBytes(const uint8_t* bytes, size_t n) {
  Store(static_cast<uint16_t>(n));
  if (n > 0) std::memmove(MutableBytes(), bytes, n);
}

StoredTimestamp ValueRef::GetStoredTimestamp() const {
  StoredTimestamp t;
  // Copied out because data_ need not be aligned for the struct.
  std::memcpy(&t, data_, sizeof(t));
  return t;
}

void ValueRef::SetStoredTimestamp(const StoredTimestamp& t) {
  StoredTimestamp v = t;
  // Only timestamp with time zone keeps a zone. Clearing it and the spare field gives equal times
  // equal bytes in the other types.
  if (type_ != SqlType::kTimestampTz) {
    v.zone = 0;
  }
  v.spare = 0;
  std::memcpy(data_, &v, sizeof(v));
}

// Clearing the bytes is enough for most types. Numeric and geometry have an encoding of their own,
// so a proper zero and a point at the origin are written over the cleared bytes.
void ValueRef::SetZero() {
  const uint32_t n = StorageSize();
  if (n > 0) std::memset(data_, 0, n);
  switch (type_) {
    case SqlType::kNumeric:
      SetDecimal(DecimalZero());
      break;
    case SqlType::kGeometry:
      WkbWriterInit(data_);
      WkbWritePoint(data_, 0, 0, 0);
      break;
    default:
      break;
  }
}

namespace {

template <typename Target, typename T>
bool StoreIfInRange(ValueRef& value, T v) {
  // std::in_range compares by mathematical value, whatever the signs: -1 does not fit an unsigned
  // target and 300 does not fit a tinyint, where a plain comparison might convert -1 to a large
  // number first.
  if (!std::in_range<Target>(v)) return false;
  value.Store(static_cast<Target>(v));
  return true;
}

// An integer into an integer value of another width, stored as the conversion stores it when
// it fits; false for any other case, which the conversion takes (with its range error).
template <typename T>
bool StoreFittingInteger(ValueRef& value, T v) {
  switch (value.Type()) {
    case SqlType::kSmallint:
      return StoreIfInRange<int16_t>(value, v);
    case SqlType::kInteger:
      return StoreIfInRange<int32_t>(value, v);
    case SqlType::kBigint:
      return StoreIfInRange<int64_t>(value, v);
    case SqlType::kTinyint:
      return StoreIfInRange<uint8_t>(value, v);
    case SqlType::kUnsignedSmallint:
      return StoreIfInRange<uint16_t>(value, v);
    case SqlType::kUnsignedInt:
      return StoreIfInRange<uint32_t>(value, v);
    case SqlType::kUnsignedBigint:
      return StoreIfInRange<uint64_t>(value, v);
    default:
      return false;
  }
}

}  // namespace

// Setters: direct for the own type (and integers for another integer type they fit), else
// through a stack value of the setter's type.
#define ZM_DIRECT_SETTER(Name, HostType, Code) \
  void ValueRef::Name(HostType v) {            \
    if (type_ == (Code)) {                     \
      Store(v);                                \
      return;                                  \
    }                                          \
    AssignFrom(Code, &v, sizeof(v));           \
  }
// Adds a middle step for integers: SetInt(7) on a bigint is stored directly, while SetInt(70000)
// on a smallint does not fit and goes on to AssignFrom, as do targets that are no integers. The
// bit type has no shortcut either.
#define ZM_INTEGER_SETTER(Name, HostType, Code) \
  void ValueRef::Name(HostType v) {             \
    if (type_ == (Code)) {                      \
      Store(v);                                 \
      return;                                   \
    }                                           \
    if (StoreFittingInteger(*this, v)) return;  \
    AssignFrom(Code, &v, sizeof(v));            \
  }
ZM_INTEGER_SETTER(SetSmallInt, int16_t, SqlType::kSmallint)
ZM_INTEGER_SETTER(SetUnsignedSmallInt, uint16_t, SqlType::kUnsignedSmallint)
ZM_INTEGER_SETTER(SetInt, int32_t, SqlType::kInteger)
ZM_INTEGER_SETTER(SetUnsignedInt, uint32_t, SqlType::kUnsignedInt)
ZM_INTEGER_SETTER(SetBigInt, int64_t, SqlType::kBigint)
ZM_INTEGER_SETTER(SetUnsignedBigInt, uint64_t, SqlType::kUnsignedBigint)
ZM_INTEGER_SETTER(SetTinyInt, uint8_t, SqlType::kTinyint)
ZM_DIRECT_SETTER(SetFloat, float, SqlType::kFloat)
ZM_DIRECT_SETTER(SetDouble, double, SqlType::kDouble)
#undef ZM_INTEGER_SETTER
#undef ZM_DIRECT_SETTER

void ValueRef::SetBit(uint8_t v) {
  if (type_ == SqlType::kBit) {
    // Any nonzero input is stored as 1.
    Store<uint8_t>(v != 0);
    return;
  }
  AssignFrom(SqlType::kBit, &v, sizeof(v));
}

// Wraps the host bytes in a temporary value on the stack and assigns that. `host` must already
// have the stored form of `type`, and that form must fit the inline buffer.
void ValueRef::AssignFrom(SqlType type, const void* host, size_t host_size) {
  alignas(8) uint8_t buffer[kInlineValueSize] = {};
  std::memcpy(buffer, host, std::min(host_size, sizeof(buffer)));
  Assign(ValueRef(0, kNoValueId, buffer, TypeCode(type), 0));
}

void ValueRef::SetTimestamp(const StoredTimestamp& v) {
  if (type_ == SqlType::kTimestamp) {
    StoredTimestamp t = v;
    // Only a value of the same type is cut to the increment here; for other types the timestamp is
    // handed to the conversion as it came.
    TimestampTruncateToIncrement(t);
    SetStoredTimestamp(t);
    return;
  }
  AssignFrom(SqlType::kTimestamp, &v, sizeof(v));
}

void ValueRef::SetTimestampTz(const StoredTimestamp& v) {
  if (type_ == SqlType::kTimestampTz) {
    StoredTimestamp t = v;
    TimestampTruncateToIncrement(t);
    SetStoredTimestamp(t);
    return;
  }
  AssignFrom(SqlType::kTimestampTz, &v, sizeof(v));
}

void ValueRef::SetTimestampParts(const PackedDateTimeParts& parts) {
  StoredTimestamp t;
  // Parts that form no valid timestamp leave the value as it was.
  if (!TimestampToStored(parts, t)) {
    RaiseValueStatus(SqlCode::kConversionError,
                     {SqlTypeName(SqlType::kTimestamp), SqlTypeName(SqlType::kTimestamp)});
    return;
  }
  SetTimestamp(t);
}

void ValueRef::SetCountedText(const uint8_t* counted) {
  uint16_t n;
  // The length may stand at an odd address, so it is copied out and not read through a cast
  // pointer.
  std::memcpy(&n, counted, sizeof(n));
  DataValue text(SqlType::kVarchar, n);
  text.SetStoredBytes(counted + kLengthPrefixSize, n);
  Assign(text);
}

// Text too long for a varchar or binary is cut without an error, for varchar at a whole character.
// Long types hand all of it to the access as a replacement, not an append. Other types convert it
// through a temporary varchar.
void ValueRef::SetTextN(const char* text, uint32_t length) {
  const size_t n = length == kNulTerminatedLength ? std::strlen(text) : length;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  switch (type_) {
    case SqlType::kVarchar:
      SetStoredBytes(bytes, WholeCharPrefix(bytes, n, size_));
      return;
    case SqlType::kBinary:
      SetStoredBytes(bytes, std::min<size_t>(n, size_));
      return;
    case SqlType::kLongVarchar:
    case SqlType::kLongBinary:
      if (g_long_access == nullptr) {
        RaiseValueStatus(SqlCode::kConversionError);
        return;
      }
      g_long_access->Write(*this, {bytes, n}, false);
      return;
    default: {
      DataValue temp(SqlType::kVarchar,
                     static_cast<uint16_t>(std::min<size_t>(n, UINT16_MAX - kLengthPrefixSize)));
      // If the temporary's memory could not be had, its size has been shrunk and the text would
      // not be complete. Leaving here keeps the target unchanged.
      if (ErrorPending()) return;
      temp.SetStoredBytes(bytes, std::min<size_t>(n, temp.Size()));
      Assign(temp);
    }
  }
}

void ValueRef::SetTextPrefixed(const uint8_t* prefixed) {
  uint16_t n;
  std::memcpy(&n, prefixed, sizeof(n));
  SetTextN(reinterpret_cast<const char*>(prefixed + kLengthPrefixSize), n);
}

void ValueRef::SetWideTextN(const char16_t* text, uint32_t units) {
  const size_t length =
      units == kNulTerminatedLength ? std::char_traits<char16_t>::length(text) : units;
  if (type_ == SqlType::kVarchar && DatabaseIsUtf8()) {
    // Encoded straight into the value: the encoder stops before a character that does not
    // fit, which is the whole-character cut SetTextN makes. ASCII needs no encoder.
    uint8_t* out = MutableBytes();
    // Plain ASCII is copied first, and the encoder takes over at the first other character. With a
    // size of 5 and "abcdé" four letters are copied; é needs 2 bytes and only 1 is left, so the
    // value ends up 4 bytes long.
    const size_t ascii_room = std::min<size_t>(length, size_);
    size_t n = 0;
    while (n < ascii_room && text[n] < kAsciiLimit) {
      out[n] = static_cast<uint8_t>(text[n]);
      ++n;
    }
    // Skipped when the ASCII loop has taken the whole text or filled the value.
    if (n < length && n < size_) {
      n += WideToUtf8Buf(out + n, size_ - n, text + n, static_cast<uint32_t>(length - n), false,
                         nullptr);
    }
    Store(static_cast<uint16_t>(n));
    return;
  }
  // Other targets convert through a buffer of the thread that keeps its room between calls.
  thread_local std::string converted;
  converted.resize(WideToDbCharLength(text, static_cast<uint32_t>(length)) + 1);
  const size_t n = WideToDbChars(reinterpret_cast<uint8_t*>(converted.data()), converted.size(),
                                 text, static_cast<uint32_t>(length), false, nullptr);
  SetTextN(converted.data(), static_cast<uint32_t>(n));
  // The buffer lives as long as its thread, so one very long text would otherwise hold its memory
  // until the thread ends. resize alone would not give it back.
  if (converted.capacity() > kKeptConversionBytes) std::string().swap(converted);
}

void ValueRef::SetBytes(const uint8_t* bytes, size_t length) {
  switch (type_) {
    case SqlType::kBinary:
      SetStoredBytes(bytes, std::min<size_t>(length, size_));
      return;
    case SqlType::kLongBinary:
    case SqlType::kLongVarchar:
      SetTextN(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length));
      return;
    // Varchar comes here too: bytes reach it as a binary value through Assign and are not copied
    // in directly.
    default: {
      DataValue temp(SqlType::kBinary,
                     static_cast<uint16_t>(std::min<size_t>(length, UINT16_MAX - 2)));
      if (ErrorPending()) return;
      temp.SetStoredBytes(bytes, std::min<size_t>(length, temp.Size()));
      Assign(temp);
    }
  }
}

void ValueRef::SetBytesPrefixed(const uint8_t* prefixed) {
  uint16_t n;
  std::memcpy(&n, prefixed, sizeof(n));
  SetBytes(prefixed + kLengthPrefixSize, n);
}

// Adds what fits and drops the rest without an error: a varchar of size 10 that holds 8 bytes
// takes at most 2 more, and less if the cut would split a character. Long types append through the
// access; other types cannot be appended to.
void ValueRef::AppendText(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  if (type_ == SqlType::kVarchar || type_ == SqlType::kBinary) {
    const size_t have = StoredLength();
    const size_t room = size_ > have ? size_ - have : 0;
    const size_t n =
        type_ == SqlType::kVarchar ? WholeCharPrefix(bytes, length, room) : std::min(length, room);
    // The bytes go in behind the present content before the length word is raised to cover them.
    // The source may be part of this same value, hence memmove.
    std::memmove(MutableBytes() + have, bytes, n);
    Store(static_cast<uint16_t>(have + n));
    return;
  }
  if (IsLong() && g_long_access != nullptr) {
    g_long_access->Write(*this, {bytes, length}, true);
    return;
  }
  RaiseValueStatus(SqlCode::kConversionError);
}

void ValueRef::AppendWideText(const char16_t* text, size_t units) {
  const auto u = static_cast<uint32_t>(units);
  std::string converted(WideToDbCharLength(text, u) + 1, '\0');
  const size_t n = WideToDbChars(reinterpret_cast<uint8_t*>(converted.data()), converted.size(),
                                 text, u, false, nullptr);
  AppendText(converted.data(), n);
}

void ValueRef::AppendBytes(const uint8_t* bytes, size_t length) {
  if (type_ == SqlType::kBinary || type_ == SqlType::kVarchar) {
    const size_t have = StoredLength();
    // Cut by bytes even for a varchar, where AppendText keeps characters whole.
    const size_t n = std::min(length, size_ > have ? size_ - have : size_t{0});
    std::memmove(MutableBytes() + have, bytes, n);
    Store(static_cast<uint16_t>(have + n));
    return;
  }
  if (IsLong() && g_long_access != nullptr) {
    g_long_access->Write(*this, {bytes, length}, true);
    return;
  }
  RaiseValueStatus(SqlCode::kConversionError);
}

void ValueRef::SetNumericPacked(std::span<const uint8_t> bcd, int precision, int scale) {
  Decimal d;
  if (!DecimalFromPacked(bcd, precision, scale, d, CurrentDatabaseSettings().precision)) {
    RaiseValueStatus(SqlCode::kValueOutOfRange, {SqlTypeName(SqlType::kNumeric)});
    return;
  }
  if (type_ == SqlType::kNumeric) {
    // Rounding works on a copy, so that the error text can show the number as it came in and not
    // the overflowed one.
    Decimal fitted = d;
    DecimalRoundPrecisionScale(fitted, PrecisionOf(size_), ScaleOf(size_),
                               CurrentDatabaseSettings().precision);
    if (fitted.IsOverflow()) {
      char text[160];
      DecimalToText(d, text, 150, 0);
      RaiseValueStatus(SqlCode::kValueOutOfRange, {text});
      return;
    }
    SetDecimal(fitted);
    return;
  }
  // The temporary takes the precision and scale of the packed input, so the conversion starts from
  // the number as the caller declared it.
  DataValue temp(SqlType::kNumeric, PrecisionScaleWord(precision, scale));
  temp.SetDecimal(d);
  Assign(temp);
}

void ValueRef::SetUuid(const uint8_t* host_uuid) {
  DataValue temp(SqlType::kUniqueidentifier, kUuidSize);
  uint8_t stored[kUuidSize];
  std::memcpy(stored, host_uuid, kUuidSize);
  // The host form has its first three fields in the opposite byte order to the stored one.
  SwapUuidFields(stored);
  temp.SetStoredBytes(stored, kUuidSize);
  Assign(temp);
}

void ValueRef::SetUuidPrefixed(const uint8_t* prefixed) {
  DataValue temp(SqlType::kUniqueidentifier, kUuidSize);
  uint16_t n;
  std::memcpy(&n, prefixed, sizeof(n));
  // Unlike SetUuid, this takes bytes already in stored order and swaps nothing. Bytes after
  // kUuidSize are ignored.
  temp.SetStoredBytes(prefixed + kLengthPrefixSize, std::min<size_t>(n, kUuidSize));
  Assign(temp);
}

// Getters: direct for the own type, else converted into a stack value of the getter's type.
#define ZM_DIRECT_GETTER(Name, HostType, Code)                 \
  HostType ValueRef::Name() const {                            \
    if (type_ == (Code)) return Load<HostType>();              \
    alignas(8) uint8_t buffer[kInlineValueSize] = {};          \
    ValueRef target(0, kNoValueId, buffer, TypeCode(Code), 0); \
    ConvertInto(target);                                       \
    return target.Load<HostType>();                            \
  }
// A getter for another type converts into a zeroed stack buffer and returns what is there
// afterwards. The result alone does not tell a failure from a real 0, so callers have to look at
// the error state.
ZM_DIRECT_GETTER(GetSmallInt, int16_t, SqlType::kSmallint)
ZM_DIRECT_GETTER(GetUnsignedSmallInt, uint16_t, SqlType::kUnsignedSmallint)
ZM_DIRECT_GETTER(GetInt, int32_t, SqlType::kInteger)
ZM_DIRECT_GETTER(GetUnsignedInt, uint32_t, SqlType::kUnsignedInt)
ZM_DIRECT_GETTER(GetUnsignedBigInt, uint64_t, SqlType::kUnsignedBigint)
ZM_DIRECT_GETTER(GetTinyInt, uint8_t, SqlType::kTinyint)
ZM_DIRECT_GETTER(GetBit, uint8_t, SqlType::kBit)
ZM_DIRECT_GETTER(GetFloat, float, SqlType::kFloat)
ZM_DIRECT_GETTER(GetDouble, double, SqlType::kDouble)
#undef ZM_DIRECT_GETTER

// Every narrower integer type widens into a bigint exactly, so those skip the converter.
int64_t ValueRef::GetBigInt() const {
  // Unsigned bigint is left to the conversion, because its upper half does not fit a signed 64-bit
  // number.
  switch (type_) {
    case SqlType::kBigint:
      return Load<int64_t>();
    case SqlType::kInteger:
      return Load<int32_t>();
    case SqlType::kSmallint:
      return Load<int16_t>();
    case SqlType::kUnsignedInt:
      return Load<uint32_t>();
    case SqlType::kUnsignedSmallint:
      return Load<uint16_t>();
    case SqlType::kTinyint:
      return Load<uint8_t>();
    default:
      break;
  }
  alignas(8) uint8_t buffer[kInlineValueSize] = {};
  ValueRef target(0, kNoValueId, buffer, TypeCode(SqlType::kBigint), 0);
  ConvertInto(target);
  return target.Load<int64_t>();
}

void ValueRef::ConvertInto(ValueRef& target) const {
  // Gives the target a well-formed value of its type before Assign runs, which matters for types
  // whose zero is more than cleared bytes.
  target.SetZero();
  target.Assign(*this);
}

StoredTimestamp ValueRef::GetTimestamp() const {
  if (type_ == SqlType::kTimestamp) return GetStoredTimestamp();
  alignas(8) uint8_t buffer[kInlineValueSize] = {};
  ValueRef target(0, kNoValueId, buffer, TypeCode(SqlType::kTimestamp), 0);
  ConvertInto(target);
  return target.GetStoredTimestamp();
}

void ValueRef::GetTimestampParts(PackedDateTimeParts& parts) const {
  TimestampFromStored(GetTimestamp(), parts);
}

// Returns the bytes written without the terminator, cutting text that does not fit. With a
// capacity of 10 and a terminator, 9 bytes are left for text; with a capacity of 0 nothing is
// written. If the conversion fails the result is 0 and the buffer is left untouched, without a
// terminator.
size_t ValueRef::GetText(char* buffer, size_t capacity, bool terminate) const {
  const size_t room = terminate ? (capacity > 0 ? capacity - 1 : 0) : capacity;
  size_t n = 0;
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  if (type_ == SqlType::kVarchar || type_ == SqlType::kBinary) {
    n = type_ == SqlType::kVarchar ? WholeCharPrefix(Bytes(), StoredLength(), room)
                                   : std::min<size_t>(StoredLength(), room);
    std::memcpy(out, Bytes(), n);
  } else if (IsLong()) {
    if (g_long_access != nullptr) {
      // Reads up to 4 bytes more than there is room for, so that a character crossing the limit is
      // seen whole when the cut is chosen. A short value limits the buffer to its own length.
      std::string whole(std::min<uint64_t>(g_long_access->Length(*this), room + 4), '\0');
      const size_t got =
          g_long_access->Read(*this, 0, {reinterpret_cast<uint8_t*>(whole.data()), whole.size()});
      n = type_ == SqlType::kLongVarchar
              ? WholeCharPrefix(reinterpret_cast<const uint8_t*>(whole.data()), got, room)
              : std::min(got, room);
      std::memcpy(out, whole.data(), n);
    }
  } else {
    // At least 1 byte, so that a type whose text size is 0 still gets a varchar that can hold
    // something.
    DataValue text(SqlType::kVarchar, static_cast<uint16_t>(std::max<size_t>(TextSize(), 1)));
    if (ErrorPending()) return 0;
    text.Assign(*this);
    if (ErrorPending()) return 0;
    n = WholeCharPrefix(text.Bytes(), text.StoredLength(), room);
    std::memcpy(out, text.Bytes(), n);
  }
  if (terminate && capacity > 0) buffer[n] = '\0';
  return n;
}

size_t ValueRef::GetTextPrefixed(uint8_t* buffer, size_t capacity) const {
  if (capacity < kLengthPrefixSize) return 0;
  const size_t n = GetText(reinterpret_cast<char*>(buffer + kLengthPrefixSize),
                           capacity - kLengthPrefixSize, false);
  const auto length = static_cast<uint16_t>(n);
  std::memcpy(buffer, &length, sizeof(length));
  return n;
}

size_t ValueRef::GetTextPadded(char* buffer, size_t capacity) const {
  const size_t n = GetText(buffer, capacity, false);
  // A failed GetText returns 0, so the whole buffer is then filled with blanks. No terminator is
  // written.
  std::memset(buffer + n, ' ', capacity - n);
  return n;
}

size_t ValueRef::GetTextWide(char16_t* buffer, size_t capacity, bool terminate) const {
  if (type_ == SqlType::kVarchar) {
    const size_t n = WholeCharPrefix(Bytes(), StoredLength(), StoredLength());
    return DbToWideChars(buffer, capacity, Bytes(), static_cast<uint32_t>(n), terminate, nullptr);
  }
  const std::string text = NewText();
  return DbToWideChars(buffer, capacity, reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<uint32_t>(text.size()), terminate, nullptr);
}

// Varchar, binary and uniqueidentifier give their stored bytes and long types read from their
// start. Other types are first converted to a binary no larger than the caller's buffer.
size_t ValueRef::GetBytes(uint8_t* buffer, size_t capacity) const {
  if (type_ == SqlType::kBinary || type_ == SqlType::kVarchar ||
      type_ == SqlType::kUniqueidentifier) {
    const size_t n = std::min<size_t>(StoredLength(), capacity);
    std::memcpy(buffer, Bytes(), n);
    return n;
  }
  if (IsLong()) {
    return g_long_access == nullptr ? 0 : g_long_access->Read(*this, 0, {buffer, capacity});
  }
  DataValue bytes(SqlType::kBinary,
                  static_cast<uint16_t>(std::min<size_t>(capacity, UINT16_MAX - 2)));
  if (ErrorPending()) return 0;
  bytes.Assign(*this);
  if (ErrorPending()) return 0;
  const size_t n = std::min<size_t>(bytes.StoredLength(), capacity);
  std::memcpy(buffer, bytes.Bytes(), n);
  return n;
}

size_t ValueRef::GetBytesPrefixed(uint8_t* buffer, size_t capacity) const {
  if (capacity < kLengthPrefixSize) return 0;
  const size_t n = GetBytes(buffer + kLengthPrefixSize, capacity - kLengthPrefixSize);
  const auto length = static_cast<uint16_t>(n);
  std::memcpy(buffer, &length, sizeof(length));
  return n;
}

bool ValueRef::GetNumeric(std::span<uint8_t> bcd, int precision, int scale) const {
  Decimal d;
  if (type_ == SqlType::kNumeric) {
    d = GetDecimal();
  } else {
    // Converts with the database's full precision and the scale asked for, so that the rounding
    // below makes the final cut to the caller's precision.
    DataValue temp(SqlType::kNumeric,
                   PrecisionScaleWord(CurrentDatabaseSettings().precision, std::min(scale, 127)));
    temp.Assign(*this);
    if (ErrorPending()) return false;
    d = temp.GetDecimal();
  }
  Decimal rounded = d;
  DecimalRoundPrecisionScale(rounded, precision, scale, CurrentDatabaseSettings().precision);
  // Both the overflow and a failure to pack end in the same error, which shows the number before
  // rounding.
  if (rounded.IsOverflow() || !DecimalToPacked(rounded, bcd, precision, scale)) {
    char text[160];
    DecimalToText(d, text, 150, 0);
    RaiseValueStatus(SqlCode::kValueOutOfRange, {text});
    return false;
  }
  return true;
}

void ValueRef::GetUuid(uint8_t* host_uuid) const {
  DataValue temp(SqlType::kUniqueidentifier, kUuidSize);
  temp.Assign(*this);
  // Cleared before the error test, so a failed conversion leaves all zeros and not old content.
  std::memset(host_uuid, 0, kUuidSize);
  if (ErrorPending()) return;
  std::memcpy(host_uuid, temp.Bytes(), std::min<size_t>(temp.StoredLength(), kUuidSize));
  SwapUuidFields(host_uuid);
}

void ValueRef::GetUuidPrefixed(uint8_t* prefixed) const {
  DataValue temp(SqlType::kUniqueidentifier, kUuidSize);
  temp.Assign(*this);
  // After an error the length is 0 and no bytes follow. The bytes keep their stored order, as
  // SetUuidPrefixed expects them.
  const uint16_t length = ErrorPending() ? 0 : temp.StoredLength();
  std::memcpy(prefixed, &length, sizeof(length));
  std::memcpy(prefixed + kLengthPrefixSize, temp.Bytes(), length);
}

// Asks for the length first to size the buffer, then fills it, so a type that is not text is
// converted twice. The extra byte takes the terminator, and resize then cuts the string to what
// was really written. An error on the way to the length gives an empty string.
std::string ValueRef::NewText() const {
  uint64_t length = GetTextLength(false);
  if (ErrorPending()) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(GetText(text.data(), text.size(), true));
  return text;
}

namespace {

// Counts the characters that start in bytes [start, end) into `chars`; where the next would
// start, which lies past `end` when the last is cut.
size_t CountCharacters(const uint8_t* bytes, size_t start, size_t end, uint64_t& chars) {
  size_t i = start;
  // The index moves on by whole characters and may step past `end` when the last one is cut.
  for (; i < end; ++chars) i += static_cast<size_t>(DbCharLength(bytes + i));
  return i;
}

// Characters of a long value, counted a piece at a time so that a value of any size takes no
// more memory than one piece. A character cut by the end of a piece goes on in the next one.
uint64_t CountLongValueCharacters(LongValueAccess& access, const ValueRef& value, uint64_t total) {
  constexpr size_t kPieceSize = size_t{64} * 1024;
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(total, kPieceSize)));
  uint64_t chars = 0;
  uint64_t offset = 0;
  size_t carried = 0;
  while (offset < total) {
    const size_t n = access.Read(value, offset, piece);
    // A read that gives nothing ends the count, or the loop would not end when the value is
    // shorter than its stated length.
    if (n == 0) break;
    // `carried` is how many bytes of the last character lie in the next piece. If a 2-byte
    // character starts at the last byte of a 65536-byte piece, counting stops at 65537, so the
    // next piece is counted from index 1 and the character is not counted twice.
    carried = CountCharacters(piece.data(), carried, n, chars) - n;
    offset += n;
  }
  return chars;
}

}  // namespace

// A uniqueidentifier has a fixed text length and needs no conversion. Binary types answer in bytes
// even when characters are asked for. Counting characters of a long varchar reads the whole value,
// while its byte length comes straight from the access.
uint64_t ValueRef::GetTextLength(bool in_characters) const {
  if (type_ == SqlType::kUniqueidentifier) return kUuidTextSize;
  if (IsLong()) {
    if (g_long_access == nullptr) return 0;
    const uint64_t total = g_long_access->Length(*this);
    if (!in_characters || type_ == SqlType::kLongBinary) return total;
    return CountLongValueCharacters(*g_long_access, *this, total);
  }
  if (type_ != SqlType::kVarchar && type_ != SqlType::kBinary) {
    DataValue text(SqlType::kVarchar, static_cast<uint16_t>(std::max<size_t>(TextSize(), 1)));
    text.Assign(*this);
    if (ErrorPending()) return 0;
    return text.StoredLength();
  }
  const size_t length = StoredLength();
  if (!in_characters || type_ == SqlType::kBinary) return length;
  uint64_t chars = 0;
  CountCharacters(Bytes(), 0, length, chars);
  return chars;
}

uint64_t ValueRef::GetBinaryLength() const {
  switch (type_) {
    case SqlType::kNumeric:
      return 8;
    case SqlType::kVarchar:
    case SqlType::kBinary:
    case SqlType::kUniqueidentifier:
      return StoredLength();
    case SqlType::kLongVarchar:
    case SqlType::kLongBinary:
      return g_long_access == nullptr ? 0 : g_long_access->Length(*this);
    // The length of other types is not known beforehand, so the value is converted and the result
    // measured.
    default: {
      DataValue bytes(SqlType::kBinary, kUuidSize);
      bytes.Assign(*this);
      return ErrorPending() ? 0 : bytes.StoredLength();
    }
  }
}

// Copies the next part of the text from byte_offset and moves the offset on by what was copied. A
// room smaller than the next character gives 0 bytes with `more` still true, so a caller that
// loops has to offer room for a whole character.
size_t ValueRef::GetTextPiece(char* buffer, size_t capacity, bool terminate, bool& more,
                              PiecePosition& position) const {
  const size_t room = terminate ? (capacity > 0 ? capacity - 1 : 0) : capacity;
  more = false;
  size_t n = 0;
  if (IsSizedText(type_)) {
    const size_t length = StoredLength();
    const size_t from = std::min<size_t>(position.byte_offset, length);
    n = type_ == SqlType::kVarchar ? WholeCharPrefix(Bytes() + from, length - from, room)
                                   : std::min(length - from, room);
    std::memcpy(buffer, Bytes() + from, n);
    more = from + n < length;
  } else if (IsLong() && g_long_access != nullptr) {
    // The 4 extra bytes let the cut see a character that crosses the limit. They are not copied or
    // counted, so the next piece reads them again.
    std::string chunk(room + 4, '\0');
    const size_t got = g_long_access->Read(
        *this, position.byte_offset, {reinterpret_cast<uint8_t*>(chunk.data()), chunk.size()});
    n = type_ == SqlType::kLongVarchar
            ? WholeCharPrefix(reinterpret_cast<const uint8_t*>(chunk.data()), got, room)
            : std::min(got, room);
    std::memcpy(buffer, chunk.data(), n);
    more = position.byte_offset + n < g_long_access->Length(*this);
  } else {
    const std::string text = NewText();
    const size_t from = std::min<size_t>(position.byte_offset, text.size());
    n = WholeCharPrefix(reinterpret_cast<const uint8_t*>(text.data()) + from, text.size() - from,
                        room);
    std::memcpy(buffer, text.data() + from, n);
    more = from + n < text.size();
  }
  position.byte_offset += static_cast<uint32_t>(n);
  // Only bytes were counted, so the character offset no longer matches. Marking it unknown makes a
  // later SeekPiece count from the start.
  position.char_offset = kUnknownOffset;
  if (terminate && capacity > 0) buffer[n] = '\0';
  return n;
}

// Cuts at any byte, even inside a character. A type that is neither sized nor long yields no bytes
// and `more` false, as nothing is converted here.
size_t ValueRef::GetBytesPiece(uint8_t* buffer, size_t capacity, bool& more,
                               PiecePosition& position) const {
  more = false;
  size_t n = 0;
  if (IsSizedText(type_)) {
    const size_t length = StoredLength();
    const size_t from = std::min<size_t>(position.byte_offset, length);
    n = std::min(length - from, capacity);
    std::memcpy(buffer, Bytes() + from, n);
    more = from + n < length;
  } else if (IsLong() && g_long_access != nullptr) {
    n = g_long_access->Read(*this, position.byte_offset, {buffer, capacity});
    more = position.byte_offset + n < g_long_access->Length(*this);
  }
  position.byte_offset += static_cast<uint32_t>(n);
  return n;
}

// A byte offset is taken as given, without a look at the length. A character offset has to be
// found by walking the text, for long types over a full copy of it.
void ValueRef::SeekPiece(uint64_t offset, bool in_characters, PiecePosition& position) const {
  if (!in_characters) {
    position.byte_offset = static_cast<uint32_t>(offset);
    position.char_offset = kUnknownOffset;
    return;
  }
  const std::string text = IsSizedText(type_)
                               ? std::string(reinterpret_cast<const char*>(Bytes()), StoredLength())
                               : NewText();
  size_t i = 0;
  uint64_t chars = 0;
  // Characters differ in length, so the walk can only go forward. From character 10 a seek to 12
  // goes on for two characters; a seek to 5, or from an unknown offset, starts at 0.
  if (position.char_offset != kUnknownOffset && position.char_offset <= offset) {
    i = position.byte_offset;
    chars = position.char_offset;
  }
  while (chars < offset && i < text.size()) {
    i += static_cast<size_t>(DbCharLength(reinterpret_cast<const uint8_t*>(text.data()) + i));
    ++chars;
  }
  // At the end of the text both offsets state what was reached, not what was asked: seeking
  // character 100 in a text of 3 gives 3. A last character that is cut could carry `i` past the
  // end, hence the limit.
  position.byte_offset = static_cast<uint32_t>(std::min(i, text.size()));
  position.char_offset = static_cast<uint32_t>(chars);
}

// The types are the same but the declared sizes may differ, so a numeric is cast to this value's
// precision and scale, and sized types are cut to this value's size. The remaining types have a
// fixed form and are copied as bytes.
void ValueRef::CopySameType(const ValueRef& source) {
  switch (type_) {
    case SqlType::kNumeric: {
      Decimal d = source.GetDecimal();
      DecimalCastPrecisionScale(PrecisionOf(size_), ScaleOf(size_), *this, d);
      return;
    }
    case SqlType::kVarchar:
    case SqlType::kBinary:
    case SqlType::kUniqueidentifier:
      SetStoredBytes(source.Bytes(), std::min<size_t>(source.StoredLength(), size_));
      return;
    case SqlType::kNone:
      RaiseValueStatus(SqlCode::kConversionError);
      return;
    default: {
      const uint32_t n = StorageSize();
      // A storage size of 0 means a type code with no stored form, so there is nothing to copy.
      if (n == 0) {
        RaiseValueStatus(SqlCode::kConversionError);
        return;
      }
      std::memmove(data_, source.data_, n);
    }
  }
}

// Both values must have the type of this one, as the other's bytes are read by it. The result is
// -1, 0 or 1 in the cases that compare here; varchar, numeric and geometry pass on what their own
// comparison returns.
int ValueRef::CompareSameTypeGeneral(const ValueRef& other) const {
  switch (type_) {
    case SqlType::kSmallint:
      return Order(Load<int16_t>(), other.Load<int16_t>());
    case SqlType::kUnsignedSmallint:
      return Order(Load<uint16_t>(), other.Load<uint16_t>());
    case SqlType::kUnsignedInt:
      return Order(Load<uint32_t>(), other.Load<uint32_t>());
    case SqlType::kUnsignedBigint:
      return Order(Load<uint64_t>(), other.Load<uint64_t>());
    case SqlType::kTinyint:
    case SqlType::kBit:
      return Order(Load<uint8_t>(), other.Load<uint8_t>());
    case SqlType::kFloat: {
      const float a = Load<float>();
      const float b = other.Load<float>();
      // With a NaN on either side both tests fail and the result is 1.
      return a < b ? -1 : (a == b ? 0 : 1);
    }
    case SqlType::kDouble: {
      const double a = Load<double>();
      const double b = other.Load<double>();
      return a < b ? -1 : (a == b ? 0 : 1);
    }
    case SqlType::kNumeric:
      return DecimalCompare(GetDecimal(), other.GetDecimal());
    case SqlType::kDate:
    case SqlType::kTime:
    case SqlType::kTimestamp:
    case SqlType::kTimestampTz: {
      StoredTimestamp a = GetStoredTimestamp();
      StoredTimestamp b = other.GetStoredTimestamp();
      int64_t ma = AbsoluteMinutes(a.minutes);
      int64_t mb = AbsoluteMinutes(b.minutes);
      // Taking the zone off brings both sides to the same clock: 10:00 with a zone of 120 minutes
      // and 08:00 with zone 0 both give 480 minutes of the day and compare equal.
      if (type_ == SqlType::kTimestampTz) {
        ma -= a.zone;
        mb -= b.zone;
      }
      if (ma != mb) return Order(ma, mb);
      return Order(a.microseconds, b.microseconds);
    }
    case SqlType::kVarchar:
      return CollationCompareData(Bytes(), StoredLength(), other.Bytes(), other.StoredLength());
    case SqlType::kBinary:
    case SqlType::kUniqueidentifier: {
      // The shorter value counts as if it were filled up with zero bytes: 01 equals 01 00 but is
      // less than 01 01. Only when the common part is equal is the rest of the longer value
      // searched for a nonzero byte.
      const size_t la = StoredLength();
      const size_t lb = other.StoredLength();
      const size_t common = std::min(la, lb);
      const int c = common == 0 ? 0 : std::memcmp(Bytes(), other.Bytes(), common);
      if (c != 0) return c < 0 ? -1 : 1;
      const uint8_t* rest = la > lb ? Bytes() + common : other.Bytes() + common;
      const size_t extra = la > lb ? la - lb : lb - la;
      const bool nonzero = std::any_of(rest, rest + extra, [](uint8_t b) { return b != 0; });
      if (!nonzero) return 0;
      return la > lb ? 1 : -1;
    }
    case SqlType::kGeometry:
      return ComparePoint(data_, other.data_);
    default:
      return 0;
  }
}

// Uses the inline buffer when the type's storage fits and a heap block otherwise. If the block
// cannot be had, the error is raised and the size shrunk to what fits inline, so the object stays
// usable but smaller than asked. Callers therefore test ErrorPending or go by Size() before they
// copy into it.
DataValue::DataValue(SqlType type, uint16_t size) {
  uint8_t* storage = inline_;
  const uint32_t need = TypeStorageSize(type, size, nullptr);
  if (need > kInlineValueSize) {
    heap_ = static_cast<uint8_t*>(EngineAllocOrRaise(need, 0));
    if (heap_ != nullptr) {
      storage = heap_;
    } else {
      // The length word and the bytes must still fit the inline buffer.
      size = type == SqlType::kNumeric ? PrecisionScaleWord(kShrunkenNumeric, 0) : kShrunkenSize;
    }
  }
  // The size may have been shrunk above, so binding has to come after the allocation; SetZero in
  // turn needs the type and storage to be bound.
  Rebind(storage, type, size);
  SetZero();
}

// Pointers taken from Bytes() end with the value, whether it lived inline or on the heap.
DataValue::~DataValue() { EngineFree(heap_, 0); }

}  // namespace zm
