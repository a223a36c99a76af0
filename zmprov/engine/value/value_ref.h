#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/datetime/timestamp.h"
#include "zmprov/engine/number/decimal.h"
#include "zmprov/engine/value/sql_type.h"

namespace zm {

inline constexpr uint16_t kNoValueId = 0xFFFF;
inline constexpr size_t kLengthPrefixSize = 2;
inline constexpr size_t kLongRefSize = 8;
inline constexpr size_t kUuidSize = 16;
inline constexpr size_t kUuidTextSize = 36;
inline constexpr size_t kWkbPointSize = 21;
inline constexpr size_t kGeometryValueSize = 28;

// Where a piecewise read stands: byte offset, character offset (kUnknownOffset when not known),
// and the long-value stream position.
inline constexpr uint32_t kUnknownOffset = 0xFFFFFFFF;
struct PiecePosition {
  uint32_t byte_offset = 0;
  uint32_t char_offset = 0;
  uint32_t stream_words[2] = {0, 0};
  void Clear() { *this = PiecePosition{}; }
};

class ValueRef;

// Long varchar and long binary values live in long-value chains of the owner table's space;
// the value holds an 8-byte reference. The long-value layer installs this access.
class LongValueAccess {
 public:
  virtual ~LongValueAccess() = default;
  virtual uint64_t Length(const ValueRef& value) = 0;
  // Replaces the value (append false) or appends to it; false with the error raised.
  virtual bool Write(ValueRef& value, std::span<const uint8_t> bytes, bool append) = 0;
  // Reads from a byte offset; returns the bytes read.
  virtual size_t Read(const ValueRef& value, uint64_t offset, std::span<uint8_t> out) = 0;
  // Cuts the value at a byte offset.
  virtual bool Truncate(ValueRef& value, uint64_t offset) = 0;
  // Completes a value written in pieces.
  virtual bool Finish(ValueRef& value) = 0;
};
void SetLongValueAccess(LongValueAccess* access);
LongValueAccess* CurrentLongValueAccess();

// A reference to one typed SQL value whose bytes are owned elsewhere: a column of a row image,
// a host parameter, a literal. The caller keeps the bytes alive and large enough for the type's
// in-row size. Every failure is recorded in the engine error state; callers test ErrorPending().
class ValueRef {
 public:
  ValueRef() = default;
  ValueRef(uint32_t owner, uint16_t id, uint8_t* data, uint8_t flags, uint16_t size)
      : owner_(owner), id_(id), data_(data), type_(TypeOfFlags(flags)), size_(size) {}

  SqlType Type() const { return type_; }
  uint16_t Size() const { return size_; }
  uint8_t* Data() const { return data_; }
  uint32_t Owner() const { return owner_; }
  uint16_t Id() const { return id_; }
  void Rebind(uint8_t* data, SqlType type, uint16_t size) {
    data_ = data;
    type_ = type;
    size_ = size;
  }
  bool IsLong() const { return IsLongType(type_); }
  uint32_t StorageSize() const {
    const uint32_t fixed = kFixedStorageSizes[TypeCode(type_) & kTypeCodeMask];
    return fixed != 0 ? fixed : TypeStorageSize(type_, size_, nullptr);
  }

  // Raw field access by offset.
  template <typename T>
  T Load(size_t offset = 0) const {
    T v;
    std::memcpy(&v, data_ + offset, sizeof(T));
    return v;
  }
  template <typename T>
  void Store(T v, size_t offset = 0) {
    std::memcpy(data_ + offset, &v, sizeof(T));
  }
  // Length word and bytes of varchar, binary and uniqueidentifier.
  uint16_t StoredLength() const { return Load<uint16_t>(); }
  const uint8_t* Bytes() const { return data_ + kLengthPrefixSize; }
  uint8_t* MutableBytes() { return data_ + kLengthPrefixSize; }
  void SetStoredBytes(const uint8_t* bytes, size_t n);
  Decimal GetDecimal() const { return DecimalLoad(data_); }
  void SetDecimal(const Decimal& d) { DecimalStore(d, data_); }
  StoredTimestamp GetStoredTimestamp() const;
  void SetStoredTimestamp(const StoredTimestamp& t);

  void SetZero();

  // Typed setters: stored directly when the type matches, else converted by Assign.
  void SetSmallInt(int16_t v);
  void SetUnsignedSmallInt(uint16_t v);
  void SetInt(int32_t v);
  void SetUnsignedInt(uint32_t v);
  void SetBigInt(int64_t v);
  void SetUnsignedBigInt(uint64_t v);
  void SetTinyInt(uint8_t v);
  void SetBit(uint8_t v);
  void SetFloat(float v);
  void SetDouble(double v);
  void SetTimestamp(const StoredTimestamp& v);
  void SetTimestampTz(const StoredTimestamp& v);
  void SetTimestampParts(const PackedDateTimeParts& parts);
  void SetCountedText(const uint8_t* counted);
  void SetTextN(const char* text, uint32_t length);
  void SetText(const char* text) { SetTextN(text, 0xFFFFFFFF); }
  void SetTextPrefixed(const uint8_t* prefixed);
  void SetTextShortLength(const char* text, uint16_t length) { SetTextN(text, length); }
  void SetWideTextN(const char16_t* text, uint32_t units);
  void SetBytes(const uint8_t* bytes, size_t length);
  void SetBytesPrefixed(const uint8_t* prefixed);
  void AppendText(const char* text, size_t length);
  void AppendWideText(const char16_t* text, size_t units);
  void AppendBytes(const uint8_t* bytes, size_t length);
  void SetNumericPacked(std::span<const uint8_t> bcd, int precision, int scale);
  void SetUuid(const uint8_t* host_uuid);
  void SetUuidPrefixed(const uint8_t* prefixed);

  // Typed getters: converted through a stack value when the type differs.
  int16_t GetSmallInt() const;
  uint16_t GetUnsignedSmallInt() const;
  int32_t GetInt() const;
  uint32_t GetUnsignedInt() const;
  int64_t GetBigInt() const;
  uint64_t GetUnsignedBigInt() const;
  uint8_t GetTinyInt() const;
  uint8_t GetBit() const;
  float GetFloat() const;
  double GetDouble() const;
  StoredTimestamp GetTimestamp() const;
  void GetTimestampParts(PackedDateTimeParts& parts) const;
  // Copies text cut at a character boundary to the capacity (less one when terminating).
  size_t GetText(char* buffer, size_t capacity, bool terminate) const;
  size_t GetTextPrefixed(uint8_t* buffer, size_t capacity) const;
  size_t GetTextPadded(char* buffer, size_t capacity) const;
  size_t GetTextWide(char16_t* buffer, size_t capacity, bool terminate) const;
  size_t GetBytes(uint8_t* buffer, size_t capacity) const;
  size_t GetBytesPrefixed(uint8_t* buffer, size_t capacity) const;
  bool GetNumeric(std::span<uint8_t> bcd, int precision, int scale) const;
  void GetUuid(uint8_t* host_uuid) const;
  // The value as a uniqueidentifier in stored order, with a u16 length in front (0 on failure);
  // the buffer holds 18 bytes.
  void GetUuidPrefixed(uint8_t* prefixed) const;
  std::string NewText() const;
  uint64_t GetTextLength(bool in_characters) const;
  uint64_t GetBinaryLength() const;
  uint32_t TextSize() const { return TextSizeForType(type_, size_); }

  // Pieces of text and bytes from a position record.
  size_t GetTextPiece(char* buffer, size_t capacity, bool terminate, bool& more,
                      PiecePosition& position) const;
  size_t GetBytesPiece(uint8_t* buffer, size_t capacity, bool& more, PiecePosition& position) const;
  void SeekPiece(uint64_t offset, bool in_characters, PiecePosition& position) const;
  size_t GetTextPieceWide(char16_t* buffer, size_t capacity, bool terminate, bool& more,
                          PiecePosition& position) const;
  // Moves the position n characters forward.
  void AdvancePiece(uint64_t n, PiecePosition& position) const;
  // Long values: cut at a position, whether data follows one, and completing piecewise writes.
  void TruncateLongAt(const PiecePosition& position);
  bool LongHasMoreAt(const PiecePosition& position) const;
  void FinishPieces(const PiecePosition& position);
  // An allocated copy of the text with a u16 length in front.
  std::string NewTextPrefixed() const;

  // Stores the source converted to this value's type. A value of the same type and one of the
  // common fixed sizes, what most callers assign, is copied in place here.
  void Assign(const ValueRef& source) {
    if (source.type_ == type_) {
      switch (kFixedStorageSizes[TypeCode(type_) & kTypeCodeMask]) {
        case sizeof(uint64_t):
          return CopyFixed<sizeof(uint64_t)>(source);
        case sizeof(uint32_t):
          return CopyFixed<sizeof(uint32_t)>(source);
        case sizeof(uint16_t):
          return CopyFixed<sizeof(uint16_t)>(source);
        case sizeof(uint8_t):
          return CopyFixed<sizeof(uint8_t)>(source);
        default:
          break;
      }
    }
    AssignGeneral(source);
  }
  void CopySameType(const ValueRef& source);
  // -1, 0 or 1 against a value of the same type (text by the current collation). Integers, the
  // common keys and accumulators, compare here.
  int CompareSameType(const ValueRef& other) const {
    if (type_ == SqlType::kInteger) return Order(Load<int32_t>(), other.Load<int32_t>());
    if (type_ == SqlType::kBigint) return Order(Load<int64_t>(), other.Load<int64_t>());
    return CompareSameTypeGeneral(other);
  }

 private:
  friend class ValueConverter;
  // Assign for every other pair of types.
  void AssignGeneral(const ValueRef& source);
  // CompareSameType for every other type.
  int CompareSameTypeGeneral(const ValueRef& other) const;
  template <typename T>
  static int Order(T a, T b) {
    return (a > b) - (a < b);
  }
  // The source may be this value itself.
  template <size_t kSize>
  void CopyFixed(const ValueRef& source) {
    uint8_t bytes[kSize];
    std::memcpy(bytes, source.data_, kSize);
    std::memcpy(data_, bytes, kSize);
  }
  void AssignFrom(SqlType type, const void* host, size_t host_size);
  void ConvertInto(ValueRef& target) const;

  uint32_t owner_ = 0;
  uint16_t id_ = kNoValueId;
  uint8_t* data_ = nullptr;
  SqlType type_ = SqlType::kNone;
  uint16_t size_ = 0;
};

// NULL ordering for a pair where at least one side is NULL.
int CompareNulls(bool a_is_null, bool b_is_null);

inline constexpr size_t kInlineValueSize = 64;
inline constexpr uint16_t kShrunkenSize = kInlineValueSize - kLengthPrefixSize;
inline constexpr uint16_t kShrunkenNumeric = 10;

// A value that owns its storage: 64 bytes inline, a heap block beyond. A value too large for
// the inline buffer whose block cannot be had shrinks to what the buffer holds.
class DataValue : public ValueRef {
 public:
  DataValue(SqlType type, uint16_t size);
  ~DataValue();
  DataValue(const DataValue&) = delete;
  DataValue& operator=(const DataValue&) = delete;

 private:
  uint8_t* heap_ = nullptr;
  alignas(8) uint8_t inline_[kInlineValueSize];
};

}  // namespace zm
