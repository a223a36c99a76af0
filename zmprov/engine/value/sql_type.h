#pragma once

#include <array>
#include <cstdint>

namespace zm {

// SQL type codes: the low five bits of a value's or column's flags byte.
enum class SqlType : uint8_t {
  kNone = 0,
  kSmallint = 1,
  kInteger = 2,
  kNumeric = 3,
  kFloat = 4,
  kDouble = 5,
  kDate = 6,
  kVarchar = 9,
  kLongVarchar = 10,
  kBinary = 11,
  kLongBinary = 12,
  kTimestamp = 13,
  kTime = 14,
  kGeometry = 16,
  kTinyint = 19,
  kBigint = 20,
  kUnsignedInt = 21,
  kUnsignedSmallint = 22,
  kUnsignedBigint = 23,
  kBit = 24,
  kTimestampTz = 26,
  kUniqueidentifier = 29,
};

inline constexpr uint8_t kTypeCodeMask = 31;
inline constexpr uint8_t kColumnNullableBit = 0x80;
inline constexpr int kTypeCodeCount = 32;
inline constexpr uint16_t kAnySrid = 32767;
inline constexpr int kScaleShift = 8;
inline constexpr uint8_t kPrecisionMask = 0xFF;

inline SqlType TypeOfFlags(uint8_t flags) { return static_cast<SqlType>(flags & kTypeCodeMask); }
inline uint8_t TypeCode(SqlType type) { return static_cast<uint8_t>(type); }
inline int PrecisionOf(uint16_t size) { return size & kPrecisionMask; }
inline int ScaleOf(uint16_t size) { return size >> kScaleShift; }
inline uint16_t PrecisionScaleWord(int precision, int scale) {
  return static_cast<uint16_t>((precision & kPrecisionMask) |
                               ((scale & kPrecisionMask) << kScaleShift));
}

// The in-row size of each type code whose size does not depend on the declaration; 0 for
// numeric, varchar, binary, uniqueidentifier and the codes that are never assigned.
inline constexpr std::array<uint8_t, kTypeCodeCount> kFixedStorageSizes = {
    0,  2, 4, 0, 4, 8, 12, 0, 0, 0, 8,  0, 8, 12, 12, 0,
    28, 0, 0, 1, 8, 4, 2,  8, 1, 0, 12, 0, 0, 0,  0,  0};

// The type's name as conversion errors show it; "?" for codes that are never assigned.
const char* SqlTypeName(SqlType type);
// In-row size and alignment.
uint32_t TypeStorageSize(SqlType type, uint16_t declared_size, uint32_t* alignment);
int TypeClass(SqlType type);
SqlType WidenType(SqlType type);

bool IsLongType(SqlType type);
bool IsIntegerType(SqlType type);
bool IsDateTimeType(SqlType type);
bool TypeHasWidth(SqlType type);
// True when every value of `held` fits `holder` without loss.
bool TypeCanHold(SqlType holder, SqlType held);

// Precision/scale rules under the current database's precision and scale options.
uint16_t ClampPrecisionScale(uint16_t word);
uint16_t CombinePrecisionScale(uint16_t a, uint16_t b);
SqlType CommonType(SqlType a, SqlType b);
// The width a typed expression gets by default.
uint16_t DefaultTypeWidth(SqlType type);
uint16_t DefaultPrecisionScale();
// Characters needed to show a value of the type as text (0 for unknown types).
uint32_t TextSizeForType(SqlType type, uint16_t declared_size);

// Raised by the statement layer while a statement is compiled: records the status at a source
// position and unwinds to the statement's recovery point. The query layer installs it; until
// then a StatementUnwind exception carries the status.
struct StatementUnwind {
  int32_t sqlcode;
  uint32_t position;
};
using StatementRaiser = void (*)(int32_t sqlcode, uint32_t position, const char* param1,
                                 const char* param2);
void SetStatementRaiser(StatementRaiser raiser);
[[noreturn]] void RaiseAtStatement(int32_t sqlcode, uint32_t position, const char* param1 = nullptr,
                                   const char* param2 = nullptr);

// Numeric precision word and text width of a type as the compiler sees it; long types (and, for
// the precision, types that are no number) leave through the statement raiser.
uint16_t TypeNumericPrecision(SqlType type, uint16_t width, uint32_t position);
uint32_t TypeTextWidth(SqlType type, uint16_t width, uint32_t position);
uint32_t TargetTextWidth(SqlType target, SqlType source, uint16_t width, uint32_t position);
SqlType CommonTypeWithWidth(SqlType a, SqlType b, uint16_t width_a, uint16_t width_b,
                            uint16_t* width, uint32_t position);

}  // namespace zm
