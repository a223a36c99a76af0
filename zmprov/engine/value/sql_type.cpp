/*
 * Holds the rules of the SQL types: their sizes, how they widen, which type two operands share and
 * how many characters or digits a type needs. Most answers come from one table indexed by type
 * code; CommonType combines its classes, holder masks and widening steps, and CommonTypeWithWidth
 * adds a width to that result. Precision limits and date formats are read from the current
 * database settings at each call, so answers may change with them. Types that do not fit a
 * question leave through RaiseAtStatement, which does not return.
 */
#include "zmprov/engine/value/sql_type.h"

#include <algorithm>
#include <array>
#include <string>

#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/value_error.h"

namespace zm {
namespace {

// CommonType works from the last three fields: type_class groups types that can widen into one
// another, widen is the code of the next type to try, and holders has bit n set when type code n
// can hold the values.
struct TypeInfo {
  const char* name;
  uint32_t alignment;
  int type_class;
  uint8_t widen;
  uint32_t holders;  // mask of the codes that hold every value of this one
};

constexpr uint32_t kNoHolder = 0;

// Unknown codes are their own class and widening step.
constexpr TypeInfo Unknown(int code) {
  return {"?", 1, code, static_cast<uint8_t>(code), kNoHolder};
}

// The index is the type code, so rows must stay in code order. The holders of smallint, 0x10000F,
// have bits 0 to 3 and 20 set: kNone, smallint, integer, numeric and bigint. Those of tinyint
// leave out smallint, integer and bigint, so CommonType pairs signed with unsigned types by
// separate tests.
constexpr std::array<TypeInfo, kTypeCodeCount> kTypes = {{
    {"?", 1, 0, 0, 0x1},
    {"smallint", 2, 3, 2, 0x10000F},
    {"integer", 4, 3, 3, 0x10000D},
    {"numeric", 1, 3, 3, 0x9},
    {"float", 4, 5, 5, 0x31},
    {"double", 8, 5, 5, 0x21},
    {"date", 4, 13, 13, 0x2041},
    Unknown(7),
    Unknown(8),
    {"varchar", 2, 9, 9, 0x601},
    {"long varchar", 8, 10, 10, 0x401},
    {"binary", 2, 11, 11, 0x1801},
    {"long binary", 8, 12, 12, 0x1001},
    {"date\\time\\timestamp", 4, 13, 13, 0x2001},
    {"time", 4, 13, 13, 0x6001},
    Unknown(15),
    {"st_geometry", 4, 16, 16, 0x10001},
    Unknown(17),
    Unknown(18),
    {"tinyint", 1, 3, 22, 0xE80009},
    {"bigint", 8, 3, 3, 0x100009},
    {"unsigned int", 4, 3, 23, 0xA00009},
    {"unsigned smallint", 2, 3, 21, 0xE00009},
    {"unsigned bigint", 8, 3, 3, 0x800009},
    {"bit", 1, 3, 19, 0x1E80009},
    Unknown(25),
    {"timestamp with time zone", 4, 26, 26, 0x4000001},
    Unknown(27),
    Unknown(28),
    {"uniqueidentifier", 2, 29, 29, 0x20000001},
    Unknown(30),
    Unknown(31),
}};

// Bits 3, 9 to 12 and 16: numeric, varchar, long varchar, binary, long binary and st_geometry.
constexpr uint32_t kHasWidthMask = 0x11E08;
constexpr int kClassNumber = 3;
constexpr int kClassFloat = 5;
constexpr int kClassDateTime = 13;
constexpr int kClassLongVarchar = 10;
constexpr int kClassLongBinary = 12;
constexpr uint32_t kLengthWordSize = 2;

// The mask keeps the index within the 32 rows whatever the value holds.
const TypeInfo& Info(SqlType type) { return kTypes[TypeCode(type) & kTypeCodeMask]; }

StatementRaiser g_statement_raiser = nullptr;

uint16_t DatabasePrecisionScale() { return CurrentDatabaseSettings().DefaultPrecisionScale(); }

}  // namespace

const char* SqlTypeName(SqlType type) { return Info(type).name; }

// A numeric of precision 30 takes 30 / 2 + 3 = 18 bytes; a varchar of 10 takes 12, with its length
// word. Passing null for the alignment asks for the size only.
uint32_t TypeStorageSize(SqlType type, uint16_t declared_size, uint32_t* alignment) {
  const TypeInfo& info = Info(type);
  if (alignment != nullptr) *alignment = info.alignment;
  switch (type) {
    case SqlType::kNumeric:
      return static_cast<uint32_t>(PrecisionOf(declared_size) / 2 + 3);
    case SqlType::kVarchar:
    case SqlType::kBinary:
    case SqlType::kUniqueidentifier:
      return declared_size + kLengthWordSize;
    default:
      return kFixedStorageSizes[TypeCode(type) & kTypeCodeMask];
  }
}

int TypeClass(SqlType type) { return Info(type).type_class; }
SqlType WidenType(SqlType type) { return static_cast<SqlType>(Info(type).widen); }

bool IsLongType(SqlType type) {
  return type == SqlType::kLongVarchar || type == SqlType::kLongBinary;
}

bool IsIntegerType(SqlType type) {
  switch (type) {
    case SqlType::kSmallint:
    case SqlType::kInteger:
    case SqlType::kTinyint:
    case SqlType::kBigint:
    case SqlType::kUnsignedInt:
    case SqlType::kUnsignedSmallint:
    case SqlType::kUnsignedBigint:
    case SqlType::kBit:
      return true;
    default:
      return false;
  }
}

bool IsDateTimeType(SqlType type) {
  return type == SqlType::kDate || type == SqlType::kTimestamp || type == SqlType::kTime ||
         type == SqlType::kTimestampTz;
}

bool TypeHasWidth(SqlType type) { return ((kHasWidthMask >> TypeCode(type)) & 1) != 0; }

// Looks in the row of `held`, so the order of the arguments matters: integer can hold smallint,
// but not the other way round.
bool TypeCanHold(SqlType holder, SqlType held) {
  return ((Info(held).holders >> TypeCode(holder)) & 1) != 0;
}

// Gives up fraction digits before integer digits, but not below the database's scale. With limits
// of 30 and 6, (32,10) is 2 digits too long and becomes (30,8). (38,10) is 8 too long with only 4
// to give, so it becomes (30,6). (40,4) keeps its scale as (30,4). A word within the precision
// limit is returned unchanged, whatever its scale.
uint16_t ClampPrecisionScale(uint16_t word) {
  const DatabaseSettings& s = CurrentDatabaseSettings();
  const int max_p = s.precision;
  const int max_s = s.scale;
  const int p = PrecisionOf(word);
  const int sc = ScaleOf(word);
  if (p <= max_p) return word;
  if (sc <= max_s) return PrecisionScaleWord(max_p, sc);
  if (p - max_p > sc - max_s) return PrecisionScaleWord(max_p, max_s);
  return PrecisionScaleWord(max_p, sc - (p - max_p));
}

// Keeps the larger integer part and the larger fraction of the two: (10,2) with (5,4) needs 8
// integer digits and 4 of scale, so it gives (12,4) before clamping.
uint16_t CombinePrecisionScale(uint16_t a, uint16_t b) {
  const int integer_digits = std::max(PrecisionOf(a) - ScaleOf(a), PrecisionOf(b) - ScaleOf(b));
  const int scale = std::max(ScaleOf(a), ScaleOf(b));
  return ClampPrecisionScale(PrecisionScaleWord((integer_digits + scale) & kPrecisionMask, scale));
}

SqlType CommonType(SqlType a, SqlType b) {
  if (a == b) return a;
  if (a == SqlType::kNone) return b;
  if (b == SqlType::kNone) return a;
  // Time wins over other types, even within its own class, so this test has to come before the
  // class comparison: time with timestamp gives time.
  if (a == SqlType::kTime || b == SqlType::kTime) return SqlType::kTime;
  auto either = [&](SqlType x, SqlType y) {
    return (TypeCanHold(x, a) && TypeCanHold(y, b)) || (TypeCanHold(x, b) && TypeCanHold(y, a));
  };
  // Signed with unsigned, from the narrowest pair to the widest, because the later tests also
  // match narrower operands. Tinyint with smallint stops at smallint; unsigned int with smallint
  // falls through to bigint.
  if (either(SqlType::kTinyint, SqlType::kSmallint)) return SqlType::kSmallint;
  if (either(SqlType::kUnsignedSmallint, SqlType::kInteger)) return SqlType::kInteger;
  if (either(SqlType::kUnsignedInt, SqlType::kBigint)) return SqlType::kBigint;
  const int ca = TypeClass(a);
  const int cb = TypeClass(b);
  if (ca == cb) {
    if (TypeCanHold(b, a)) return b;
    // Within one class `a` is widened until it can hold `b`. Unsigned bigint with bigint has no
    // common integer type here, so one step takes it to numeric. The step limit ends the walk for
    // a type that widens to itself.
    SqlType t = a;
    for (int step = 0; step < kTypeCodeCount && !TypeCanHold(t, b); ++step) t = WidenType(t);
    return t;
  }
  // The order decides when both operands belong to listed classes: a date with a timestamp with
  // time zone meets the date class first and gives a plain timestamp.
  for (int c : {kClassDateTime, 26, 16, 29}) {
    if (ca == c || cb == c) {
      switch (c) {
        case kClassDateTime:
          return SqlType::kTimestamp;
        case 26:
          return SqlType::kTimestampTz;
        case 16:
          return SqlType::kGeometry;
        default:
          return SqlType::kUniqueidentifier;
      }
    }
  }
  if ((ca == kClassLongVarchar && cb == kClassLongBinary) ||
      (ca == kClassLongBinary && cb == kClassLongVarchar)) {
    return SqlType::kLongBinary;
  }
  if ((ca == kClassNumber && cb == kClassFloat) || (ca == kClassFloat && cb == kClassNumber)) {
    return SqlType::kDouble;
  }
  // The remaining mixed pairs meet in numeric, such as integer with varchar.
  return SqlType::kNumeric;
}

uint16_t DefaultTypeWidth(SqlType type) {
  switch (type) {
    case SqlType::kNone:
    case SqlType::kGeometry:
      return kAnySrid;
    case SqlType::kSmallint:
    case SqlType::kUnsignedSmallint:
      return 2;
    case SqlType::kInteger:
    case SqlType::kFloat:
    case SqlType::kUnsignedInt:
      return 4;
    case SqlType::kNumeric:
      // A fixed (30,6), whereas DefaultPrecisionScale follows the database settings.
      return PrecisionScaleWord(30, 6);
    case SqlType::kDouble:
    case SqlType::kDate:
    case SqlType::kTimestamp:
    case SqlType::kTime:
    case SqlType::kBigint:
    case SqlType::kUnsignedBigint:
      return 8;
    case SqlType::kTinyint:
    case SqlType::kBit:
      return 1;
    case SqlType::kTimestampTz:
      // A declared width, not the in-row size, which is 12 bytes for this type.
      return 10;
    case SqlType::kUniqueidentifier:
      return 16;
    default:
      return 256;
  }
}

uint16_t DefaultPrecisionScale() { return DatabasePrecisionScale(); }

uint32_t TextSizeForType(SqlType type, uint16_t declared_size) {
  switch (type) {
    case SqlType::kSmallint:
    case SqlType::kInteger:
    case SqlType::kFloat:
    case SqlType::kDouble:
    case SqlType::kTinyint:
    case SqlType::kBigint:
    case SqlType::kUnsignedInt:
    case SqlType::kUnsignedSmallint:
    case SqlType::kUnsignedBigint:
    case SqlType::kBit:
      return 32;
    case SqlType::kNumeric:
      return 128;
    case SqlType::kDate:
    case SqlType::kTimestamp:
    case SqlType::kTime:
    case SqlType::kTimestampTz:
      return 100;
    case SqlType::kVarchar:
    case SqlType::kBinary:
      return declared_size;
    case SqlType::kLongVarchar:
    case SqlType::kLongBinary:
      return 32767;
    case SqlType::kGeometry:
      return 75;
    case SqlType::kUniqueidentifier:
      return 36;
    default:
      return 0;
  }
}

void SetStatementRaiser(StatementRaiser raiser) { g_statement_raiser = raiser; }

void RaiseAtStatement(int32_t sqlcode, uint32_t position, const char* param1, const char* param2) {
  if (g_statement_raiser != nullptr) g_statement_raiser(sqlcode, position, param1, param2);
  // The installed raiser does not return; without one the status travels in the exception.
  throw StatementUnwind{sqlcode, position};
}

// Returns a precision/scale word, not a bare count: the plain numbers below have a zero high byte
// and so mean scale 0, as 10 for integer means (10,0).
uint16_t TypeNumericPrecision(SqlType type, uint16_t width, uint32_t position) {
  switch (type) {
    case SqlType::kSmallint:
    case SqlType::kUnsignedSmallint:
      return 5;
    case SqlType::kInteger:
    case SqlType::kUnsignedInt:
      return 10;
    case SqlType::kNumeric:
    case SqlType::kGeometry:
      return width;
    case SqlType::kFloat:
    case SqlType::kDouble:
    case SqlType::kVarchar:
      return DatabasePrecisionScale();
    case SqlType::kDate:
    case SqlType::kBinary:
    case SqlType::kBigint:
    case SqlType::kUnsignedBigint:
      return 20;
    case SqlType::kTinyint:
      return 3;
    case SqlType::kBit:
      return 1;
    case SqlType::kLongVarchar:
    case SqlType::kLongBinary:
      RaiseAtStatement(static_cast<int32_t>(SqlCode::kLongTypeNotAllowed), position);
    default:
      RaiseAtStatement(static_cast<int32_t>(SqlCode::kConversionError), position, "numeric",
                       SqlTypeName(type));
  }
}

// The widths make room for the longest text, sign included: 6 for -32768 and 11 for -2147483648. A
// numeric adds 2 to its precision for sign and point, so precision 30 gives 32. Date and time
// types go by the length of the database's format strings.
uint32_t TypeTextWidth(SqlType type, uint16_t width, uint32_t position) {
  const DatabaseSettings& s = CurrentDatabaseSettings();
  constexpr uint32_t kFractionRoom = 5;
  switch (type) {
    case SqlType::kNone:
      return 0;
    case SqlType::kSmallint:
      return 6;
    case SqlType::kInteger:
      return 11;
    case SqlType::kNumeric:
      return static_cast<uint32_t>(PrecisionOf(width) + 2);
    case SqlType::kFloat:
    case SqlType::kDouble:
      return 12;
    case SqlType::kDate:
      return static_cast<uint32_t>(s.date_format.size());
    case SqlType::kVarchar:
    case SqlType::kBinary:
      return width;
    case SqlType::kLongVarchar:
      return 2000;
    case SqlType::kLongBinary:
      RaiseAtStatement(static_cast<int32_t>(SqlCode::kLongTypeNotAllowed), position);
    case SqlType::kTimestamp:
      return static_cast<uint32_t>(s.timestamp_format.size()) + kFractionRoom;
    case SqlType::kTime:
      return static_cast<uint32_t>(s.time_format.size()) + kFractionRoom;
    case SqlType::kTimestampTz:
      return static_cast<uint32_t>(s.timestamp_tz_format.size()) + kFractionRoom;
    case SqlType::kGeometry:
      return 75;
    case SqlType::kTinyint:
      return 3;
    case SqlType::kBigint:
    case SqlType::kUnsignedBigint:
      return 20;
    case SqlType::kUnsignedInt:
      return 10;
    case SqlType::kUnsignedSmallint:
      return 5;
    case SqlType::kBit:
      return 1;
    case SqlType::kUniqueidentifier:
      return 36;
    default:
      return 256;
  }
}

// Only varchar as a target needs the source's text width; another target of a differing type gets
// 0.
uint32_t TargetTextWidth(SqlType target, SqlType source, uint16_t width, uint32_t position) {
  if (target == source) return width;
  if (target != SqlType::kVarchar) return 0;
  return TypeTextWidth(source, width, position);
}

SqlType CommonTypeWithWidth(SqlType a, SqlType b, uint16_t width_a, uint16_t width_b,
                            uint16_t* width, uint32_t position) {
  const SqlType result = CommonType(a, b);
  switch (result) {
    case SqlType::kNumeric:
      // An untyped NULL takes the other side's precision.
      if (a == SqlType::kNone || b == SqlType::kNone) {
        *width = a == SqlType::kNone ? TypeNumericPrecision(b, width_b, position)
                                     : TypeNumericPrecision(a, width_a, position);
      } else {
        *width = CombinePrecisionScale(TypeNumericPrecision(a, width_a, position),
                                       TypeNumericPrecision(b, width_b, position));
      }
      break;
    case SqlType::kVarchar:
    case SqlType::kBinary: {
      // An untyped NULL counts as 0 here, so the width of the other operand stands.
      auto operand = [&](SqlType t, uint16_t w) -> uint32_t {
        if (t == result) return w;
        return result == SqlType::kVarchar ? TypeTextWidth(t, w, position) : 0;
      };
      *width = static_cast<uint16_t>(
          std::min<uint32_t>(std::max(operand(a, width_a), operand(b, width_b)), UINT16_MAX));
      break;
    }
    // For geometry the width is the SRID. Two different ones cannot both be kept, so the result
    // accepts any.
    case SqlType::kGeometry:
      *width = width_a == width_b ? width_a : kAnySrid;
      break;
    default:
      *width = DefaultTypeWidth(result);
  }
  return result;
}

}  // namespace zm
