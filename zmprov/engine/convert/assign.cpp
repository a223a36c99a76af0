/*
 * Converts a value of one SQL type into the storage of another, with ValueRef::AssignGeneral as
 * the way in. Equal types of fixed shape are copied raw; other pairs go through a short-lived
 * ValueConverter, whose Run picks a method by destination type, and that method then switches on
 * the source type. Integer destinations meet in a 128-bit intermediate that is range-checked
 * before the store, and date destinations meet in a StoredTimestamp. No result is returned:
 * failures go to the error state, so code that continues after a nested Assign has to test
 * ErrorPending. Formats, precision and date order come from the current database's settings, so
 * the same source can convert differently under another database.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/datetime/date_text.h"
#include "zmprov/engine/memory/byte_order.h"
#include "zmprov/engine/number/decimal_text.h"
#include "zmprov/engine/number/double_text.h"
#include "zmprov/engine/number/integer_text.h"
#include "zmprov/engine/spatial/point.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/value_error.h"

namespace zm {

using Int128 = __int128;

// Conversion into each destination type; every failure is recorded and the target left as is.
class ValueConverter {
 public:
  // Both arguments are held by reference, so the converter must not outlive them; AssignGeneral
  // uses it as a temporary within one statement.
  ValueConverter(ValueRef& target, const ValueRef& source) : t_(target), s_(source) {}
  void Run();

 private:
  void ToInteger();
  void ToNumeric();
  void ToFloat();
  void ToDouble();
  void ToDate();
  void ToTime();
  void ToTimestamp();
  void ToTimestampTz();
  void ToVarchar();
  void ToLong();
  void ToBinary();
  void ToGeometry();
  void ToUniqueidentifier();

  // parse_as and binary_width steer text and binary sources; the result may still lie outside the
  // destination's range, which the caller checks.
  bool SourceInteger(SqlType parse_as, size_t binary_width, bool allow_date, Int128& out);
  bool SourceDouble(double& out);
  bool SourceTimestamp(StoredTimestamp& out, int16_t& zone);
  bool ParseText(const uint8_t* text, size_t length, StoredTimestamp& out, int16_t& zone);
  bool NumberTextOfDate(Int128& out);
  void StoreVarcharText(const std::string& text, bool number_source);
  // Records the error without ending the conversion, so the caller has to return right after it.
  void Unconvertible() { SetErrorValueConversion(t_.Type(), s_); }

  ValueRef& t_;
  const ValueRef& s_;
};

namespace {

// The limits are those of normal single-precision numbers; a nonzero magnitude below the lower one
// counts as out of range.
constexpr double kFloatMin = 1.1754943508222875e-38;
constexpr double kFloatMax = 3.4028234663852886e38;
// Lies below 2^127 (about 1.7e38), so a double that passes this bound can be cast to Int128 with a
// defined result.
constexpr double kInt128Guard = 1e36;
// The text widths exclude the spare byte, so each buffer is declared at least one byte larger than
// the width passed to the formatter.
constexpr size_t kDoubleTextWidth = 32;
constexpr size_t kNumberTextWidth = 128;
constexpr uint16_t kAnyGeometrySrid = kAnySrid;
// A point with this SRID is refused even by a destination that accepts any SRID.
constexpr int32_t kNoSrid = -1;

struct IntegerRange {
  Int128 low;
  Int128 high;
};

// Bounds are 128 bits wide so that INT64_MIN and UINT64_MAX can be compared in one signed type.
// BIT accepts 0 and 1, so a 2 is an out-of-range error rather than being folded to 1.
IntegerRange RangeOf(SqlType type) {
  switch (type) {
    case SqlType::kSmallint:
      return {INT16_MIN, INT16_MAX};
    case SqlType::kInteger:
      return {INT32_MIN, INT32_MAX};
    case SqlType::kBigint:
      return {INT64_MIN, INT64_MAX};
    case SqlType::kTinyint:
      return {0, UINT8_MAX};
    case SqlType::kUnsignedSmallint:
      return {0, UINT16_MAX};
    case SqlType::kUnsignedInt:
      return {0, UINT32_MAX};
    case SqlType::kUnsignedBigint:
      return {0, UINT64_MAX};
    case SqlType::kBit:
      return {0, 1};
    default:
      return {0, 0};
  }
}

// The type integer text is read as for a destination, as the narrowing chains go.
SqlType ParseTypeFor(SqlType dest) {
  switch (dest) {
    case SqlType::kSmallint:
    case SqlType::kInteger:
      return SqlType::kInteger;
    case SqlType::kBigint:
      return SqlType::kBigint;
    case SqlType::kUnsignedBigint:
      return SqlType::kUnsignedBigint;
    default:
      return SqlType::kUnsignedInt;
  }
}

// Binary sources are read as 8 bytes for the 64-bit destinations and as 4 for the rest, including
// one-byte and two-byte types.
size_t BinaryWidthFor(SqlType dest) {
  return dest == SqlType::kBigint || dest == SqlType::kUnsignedBigint ? 8 : 4;
}

// Doubles as a type test: it returns false for a source outside the integer family and then leaves
// out untouched, which ToInteger relies on when it reports a binary value.
bool IntegerFamilyValue(const ValueRef& v, Int128& out) {
  switch (v.Type()) {
    case SqlType::kSmallint:
      out = v.Load<int16_t>();
      return true;
    case SqlType::kInteger:
      out = v.Load<int32_t>();
      return true;
    case SqlType::kBigint:
      out = v.Load<int64_t>();
      return true;
    case SqlType::kUnsignedSmallint:
      out = v.Load<uint16_t>();
      return true;
    case SqlType::kUnsignedInt:
      out = v.Load<uint32_t>();
      return true;
    case SqlType::kUnsignedBigint:
      out = v.Load<uint64_t>();
      return true;
    case SqlType::kTinyint:
    case SqlType::kBit:
      out = v.Load<uint8_t>();
      return true;
    default:
      return false;
  }
}

// Correct for INT64_MIN through UINT64_MAX; a wider Int128 would lose its high bits in the casts.
std::string Int128Text(Int128 v) {
  if (v < 0) return Int64Text(static_cast<int64_t>(v));
  return UInt64Text(static_cast<uint64_t>(v));
}

// The casts narrow without a check, so the value must already have passed the range test for this
// type. TINYINT and BIT share the one-byte default case.
void StoreInteger(ValueRef& t, Int128 v) {
  switch (t.Type()) {
    case SqlType::kSmallint:
      t.Store(static_cast<int16_t>(v));
      break;
    case SqlType::kInteger:
      t.Store(static_cast<int32_t>(v));
      break;
    case SqlType::kBigint:
      t.Store(static_cast<int64_t>(v));
      break;
    case SqlType::kUnsignedSmallint:
      t.Store(static_cast<uint16_t>(v));
      break;
    case SqlType::kUnsignedInt:
      t.Store(static_cast<uint32_t>(v));
      break;
    case SqlType::kUnsignedBigint:
      t.Store(static_cast<uint64_t>(v));
      break;
    default:
      t.Store(static_cast<uint8_t>(v));
  }
}

// A float shown by its own shortest digits, not those of its double widening.
double FloatAsDouble(float f) {
  // For example 0.1f widened directly is 0.10000000149011612, while its shortest text "0.1" read
  // back gives the double 0.1. Both calls ignore the locale, so the decimal point is the same in
  // each direction.
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof(buffer), f);
  double d = 0;
  std::from_chars(buffer, r.ptr, d);
  return d;
}

}  // namespace

// Brings a source to a whole number in 128 bits. False means no value was produced; true promises
// nothing about the destination's range.
bool ValueConverter::SourceInteger(SqlType parse_as, size_t binary_width, bool allow_date,
                                   Int128& out) {
  if (IntegerFamilyValue(s_, out)) return true;
  switch (s_.Type()) {
    case SqlType::kNumeric: {
      const Decimal d = s_.GetDecimal();
      // Accepts whatever fits either 64-bit range, so values from -2^63 to 2^64-1 pass here and
      // the destination's own range decides later.
      if (d.IsOverflow() || (!DecimalFitsInt64(d) && !DecimalFitsUInt64(d))) {
        SetErrorNumericOutOfRange(d);
        return false;
      }
      // The sign is applied after widening to 128 bits; negating a magnitude of 2^63 in int64_t
      // would overflow.
      out = d.IsNegative() ? -static_cast<Int128>(DecimalToUInt64(d))
                           : static_cast<Int128>(DecimalToUInt64(d));
      return true;
    }
    case SqlType::kFloat:
    case SqlType::kDouble: {
      const double v = s_.Type() == SqlType::kFloat ? s_.Load<float>() : s_.Load<double>();
      // The range is checked on the double before any cast.
      if (std::isnan(v) || std::fabs(v) >= kInt128Guard) {
        SetErrorValueOutOfRange(s_);
        return false;
      }
      // The fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
      out = static_cast<Int128>(std::trunc(v));
      return true;
    }
    case SqlType::kVarchar: {
      uint64_t value = 0;
      if (!ParseIntegerText(reinterpret_cast<const char*>(s_.Bytes()), s_.StoredLength(), value,
                            parse_as)) {
        return false;
      }
      // The parser hands back 64 raw bits, so a signed parse has to reinterpret them: the bits of
      // 2^64-5 become -5.
      const bool is_signed = parse_as == SqlType::kInteger || parse_as == SqlType::kBigint;
      out =
          is_signed ? static_cast<Int128>(static_cast<int64_t>(value)) : static_cast<Int128>(value);
      return true;
    }
    case SqlType::kBinary: {
      const size_t length = s_.StoredLength();
      const uint64_t value = BinaryToInteger(binary_width, s_.Bytes(), length);
      // The sign bit counts only when the source fills the whole width. For an INTEGER, four bytes
      // holding 0xFFFFFFFF give -1, while a shorter value is taken as the unsigned number read
      // from it; unsigned destinations take 4294967295 for the same four bytes.
      const bool full = length >= binary_width;
      if (full && binary_width == 8 && parse_as == SqlType::kBigint) {
        out = static_cast<int64_t>(value);
      } else if (full && binary_width == 4 && parse_as == SqlType::kInteger) {
        out = static_cast<int32_t>(static_cast<uint32_t>(value));
      } else {
        out = value;
      }
      return true;
    }
    case SqlType::kDate:
    case SqlType::kTimestamp:
      // ToInteger allows this for an INTEGER destination alone; for the other integer types a date
      // falls through to the conversion error.
      if (allow_date) return NumberTextOfDate(out);
      [[fallthrough]];
    default:
      Unconvertible();
      return false;
  }
}

// Turns a date into the number its digits spell, using the database's date format if that yields
// digits only. With separators, as in 2024-03-05, it falls back to YYYYMMDD and gives 20240305. It
// always returns true.
bool ValueConverter::NumberTextOfDate(Int128& out) {
  const StoredTimestamp t = s_.GetStoredTimestamp();
  std::string text = FormatTimestampPicture(t, CurrentDatabaseSettings().date_format, 0);
  // Eighteen digits is a length that int64_t can hold whatever the digits are, so from_chars below
  // cannot overflow.
  const bool digits =
      !text.empty() && text.size() <= 18 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) text = FormatTimestampPicture(t, "YYYYMMDD", 0);
  int64_t v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  out = v;
  return true;
}

// Runs in two stages: SourceInteger records its own failures, then the value is held against the
// destination's exact range before StoreInteger narrows it.
void ValueConverter::ToInteger() {
  const SqlType dest = t_.Type();
  Int128 v = 0;
  if (!SourceInteger(ParseTypeFor(dest), BinaryWidthFor(dest), dest == SqlType::kInteger, v)) {
    return;
  }
  const IntegerRange range = RangeOf(dest);
  if (v < range.low || v > range.high) {
    const bool text_or_numeric = s_.Type() == SqlType::kVarchar || s_.Type() == SqlType::kNumeric;
    // Integer and binary sources are reported by their numeric value, which fits Int128Text. For a
    // binary source the family test fails without touching v, so v still holds the number read
    // above.
    if (!text_or_numeric && (IntegerFamilyValue(s_, v) || s_.Type() == SqlType::kBinary)) {
      RaiseValueStatus(SqlCode::kValueOutOfRange, {Int128Text(v)});
    } else {
      SetErrorValueOutOfRange(s_);
    }
    return;
  }
  StoreInteger(t_, v);
}

void ValueConverter::ToNumeric() {
  const DatabaseSettings& settings = CurrentDatabaseSettings();
  // Size packs the destination's precision and scale into one number for NUMERIC.
  const int p = PrecisionOf(t_.Size());
  const int sc = ScaleOf(t_.Size());
  Decimal d;
  Int128 integer = 0;
  if (IntegerFamilyValue(s_, integer)) {
    // The sign picks the path because the integer family spans both 64-bit ranges: 2^64-1 would
    // turn negative through int64_t.
    d = integer < 0 ? DecimalFromInt64(static_cast<int64_t>(integer), kDecimalMaxPrecision)
                    : DecimalFromUInt64(static_cast<uint64_t>(integer), kDecimalMaxPrecision);
  } else {
    switch (s_.Type()) {
      case SqlType::kNumeric:
        d = s_.GetDecimal();
        break;
      case SqlType::kFloat:
      case SqlType::kDouble: {
        const double v =
            s_.Type() == SqlType::kFloat ? FloatAsDouble(s_.Load<float>()) : s_.Load<double>();
        char text[kDoubleTextWidth + 1];
        // Zero skips the formatter and becomes the text "0"; negative zero compares equal to zero
        // and loses its sign here. For other values the decimal is built from text digits, so a
        // FLOAT of 0.1 becomes 0.1 and not its longer double widening.
        const size_t n = v == 0 ? 1 : DoubleToText(v, text, kDoubleTextWidth);
        if (v == 0) text[0] = '0';
        if (n == 0 || !ParseDecimalText(text, n, d, DigitBudget(settings.precision), nullptr)) {
          SetErrorValueOutOfRange(s_);
          return;
        }
        break;
      }
      case SqlType::kVarchar:
        if (!ParseNumericText(p, sc, d, reinterpret_cast<const char*>(s_.Bytes()),
                              s_.StoredLength())) {
          return;
        }
        break;
      case SqlType::kBinary:
        // Binary is read as a signed 64-bit number, so eight 0xFF bytes give -1.
        d = DecimalFromInt64(
            static_cast<int64_t>(BinaryToInteger(8, s_.Bytes(), s_.StoredLength())),
            kDecimalMaxPrecision);
        break;
      default:
        Unconvertible();
        return;
    }
  }
  // A source that raised an error without returning above is stopped here, before anything is
  // stored.
  if (ErrorPending()) return;
  Decimal rounded = d;
  // The working precision is at least the destination's own, so a lower database setting cannot
  // shrink the declared column precision. A value whose whole digits do not fit comes back marked
  // as overflow and is refused below.
  DecimalRoundPrecisionScale(rounded, p, sc, std::max(settings.precision, p));
  if (rounded.IsOverflow()) {
    SetErrorValueOutOfRange(s_);
    return;
  }
  t_.SetDecimal(rounded);
}

bool ValueConverter::SourceDouble(double& out) {
  Int128 integer = 0;
  // Must come before the family branch, which goes through int64_t: 2^63 and above would come out
  // negative there.
  if (s_.Type() == SqlType::kUnsignedBigint) {
    out = static_cast<double>(s_.Load<uint64_t>());
    return true;
  }
  if (IntegerFamilyValue(s_, integer)) {
    out = static_cast<double>(static_cast<int64_t>(integer));
    return true;
  }
  switch (s_.Type()) {
    case SqlType::kFloat:
      out = s_.Load<float>();
      return true;
    case SqlType::kDouble:
      out = s_.Load<double>();
      return true;
    case SqlType::kVarchar:
      out = TextToDouble(reinterpret_cast<const char*>(s_.Bytes()), s_.StoredLength());
      return true;
    // Goes through decimal text so that NUMERIC and VARCHAR sources share one digits-to-double
    // routine.
    case SqlType::kNumeric: {
      char text[kNumberTextWidth + 1];
      const size_t n = DecimalToText(s_.GetDecimal(), text, kNumberTextWidth, 0);
      out = TextToDouble(text, n);
      return true;
    }
    default:
      Unconvertible();
      return false;
  }
}

void ValueConverter::ToFloat() {
  if (s_.Type() == SqlType::kBinary) {
    Unconvertible();
    return;
  }
  double v = 0;
  if (!SourceDouble(v)) return;
  const double magnitude = std::fabs(v);
  // Zero is exempt from the lower bound. A nonzero 1e-40 is refused, not stored as zero or as a
  // subnormal float, and 1e39 and infinity are refused by the upper bound.
  if (std::isnan(v) || (magnitude != 0 && (magnitude < kFloatMin || magnitude > kFloatMax))) {
    SetErrorValueOutOfRange(s_);
    // Besides recording the error, this path sets the target to zero.
    t_.Store(0.0f);
    return;
  }
  t_.Store(static_cast<float>(v));
}

void ValueConverter::ToDouble() {
  double v = 0;
  if (SourceDouble(v)) t_.Store(v);
}

// Reads text by the current database's date order and century setting. The zone is returned beside
// the timestamp and is not put into out, so a caller that needs it has to store it.
bool ValueConverter::ParseText(const uint8_t* text, size_t length, StoredTimestamp& out,
                               int16_t& zone) {
  const DatabaseSettings& settings = CurrentDatabaseSettings();
  const DateNameTable* tables[] = {&EnglishDateNames()};
  DateTimeParts parts;
  const std::string_view view(reinterpret_cast<const char*>(text), length);
  if (!ParseDateTimeText(view, parts, settings.DateOrder(), tables, settings.nearest_century,
                         zone)) {
    // The error names TIMESTAMP whatever the destination is, because DATE and TIME conversions
    // read their text here too.
    SetErrorTextConversion(SqlType::kTimestamp, view.data(), view.size());
    return false;
  }
  // Starting from a cleared value keeps fields that the encoder does not set from carrying over.
  out = StoredTimestamp{};
  TimestampEncode(parts, out);
  TimestampTruncateToIncrement(out);
  return true;
}

// Sets zone to kNoZone unless the source carries one. The default case records no error, so
// callers screen the source type first.
bool ValueConverter::SourceTimestamp(StoredTimestamp& out, int16_t& zone) {
  zone = kNoZone;
  switch (s_.Type()) {
    case SqlType::kVarchar:
      return ParseText(s_.Bytes(), s_.StoredLength(), out, zone);
    case SqlType::kDate:
    case SqlType::kTimestamp:
    case SqlType::kTime:
      out = s_.GetStoredTimestamp();
      return true;
    case SqlType::kTimestampTz:
      out = s_.GetStoredTimestamp();
      zone = out.zone;
      return true;
    default:
      return false;
  }
}

void ValueConverter::ToDate() {
  StoredTimestamp t;
  int16_t zone = kNoZone;
  Int128 number = 0;
  const SqlType src = s_.Type();
  // Signed integers and NUMERIC can spell a date; unsigned types, TINYINT and BIT are refused
  // below. The INTEGER 20240305 becomes the text "20240305" and is parsed like a string.
  if (src == SqlType::kSmallint || src == SqlType::kInteger || src == SqlType::kBigint ||
      src == SqlType::kNumeric) {
    if (src == SqlType::kNumeric) {
      const Decimal d = s_.GetDecimal();
      number = d.IsNegative() ? -static_cast<Int128>(DecimalToUInt64(d))
                              : static_cast<Int128>(DecimalToUInt64(d));
    } else {
      IntegerFamilyValue(s_, number);
    }
    // The whole number's text is read as date text (YYYYMMDD and the other forms).
    const std::string text = Int128Text(number);
    if (!ParseText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), t, zone)) return;
  } else if (src == SqlType::kDate || src == SqlType::kTimestamp || src == SqlType::kVarchar) {
    if (!SourceTimestamp(t, zone)) return;
  } else {
    Unconvertible();
    return;
  }
  // Building a fresh value drops the time of day, the microseconds and the zone together, so equal
  // dates are stored alike.
  StoredTimestamp date;
  date.minutes = TimestampDateOnly(t.minutes);
  t_.SetStoredTimestamp(date);
}

void ValueConverter::ToTime() {
  StoredTimestamp t;
  int16_t zone = kNoZone;
  const SqlType src = s_.Type();
  if (src != SqlType::kVarchar && src != SqlType::kTimestamp && src != SqlType::kTime) {
    Unconvertible();
    return;
  }
  if (!SourceTimestamp(t, zone)) return;
  StoredTimestamp time;
  // The date part is removed and the minute within the day stays: 13:45 gives 13 * 60 + 45 = 825.
  // Microseconds are carried over unchanged.
  time.minutes = static_cast<uint32_t>(TimestampMinuteOfDay(t.minutes));
  time.microseconds = t.microseconds;
  t_.SetStoredTimestamp(time);
}

void ValueConverter::ToTimestamp() {
  StoredTimestamp t;
  int16_t zone = kNoZone;
  const SqlType src = s_.Type();
  if (!IsDateTimeType(src) && src != SqlType::kVarchar) {
    Unconvertible();
    return;
  }
  if (!SourceTimestamp(t, zone)) return;
  // A TIME has no date of its own, so today's date is supplied and the result depends on the day
  // the conversion runs.
  if (src == SqlType::kTime) {
    StoredTimestamp combined;
    TimestampFromDateAndTime(TodayMidnightMinutes(), t, combined);
    t = combined;
  }
  // A zone offset in the source is dropped; no shift of the clock reading is made here.
  t.zone = 0;
  t_.SetStoredTimestamp(t);
}

void ValueConverter::ToTimestampTz() {
  StoredTimestamp t;
  int16_t zone = kNoZone;
  const SqlType src = s_.Type();
  if (src != SqlType::kVarchar && src != SqlType::kTimestamp && src != SqlType::kTimestampTz) {
    Unconvertible();
    return;
  }
  if (!SourceTimestamp(t, zone)) return;
  // A source without an offset gets the local one, worked out for the value's own date and time
  // and not for the present moment. The bias is in seconds and the stored zone in minutes, so 7200
  // becomes 120.
  if (zone == kNoZone) {
    DateTimeParts parts;
    TimestampDecode(t, parts);
    zone = static_cast<int16_t>(LocalZoneBiasSeconds(parts) / 60);
  }
  t.zone = zone;
  t_.SetStoredTimestamp(t);
}

// With number_source set, text that is too long is an error, since a cut number or date would read
// as a different value: 12345 does not go into VARCHAR(3). Otherwise the text is cut at a
// character boundary. Dates, points and UUIDs set the flag as well.
void ValueConverter::StoreVarcharText(const std::string& text, bool number_source) {
  if (number_source && text.size() > t_.Size()) {
    SetErrorTextConversion(SqlType::kVarchar, text.data(), text.size());
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  t_.SetStoredBytes(bytes, WholeCharPrefix(bytes, text.size(), t_.Size()));
}

void ValueConverter::ToVarchar() {
  Int128 integer = 0;
  const SqlType src = s_.Type();
  if (IntegerFamilyValue(s_, integer)) {
    StoreVarcharText(Int128Text(integer), true);
    return;
  }
  const DatabaseSettings& settings = CurrentDatabaseSettings();
  switch (src) {
    case SqlType::kNumeric: {
      Decimal d = s_.GetDecimal();
      // Rounds to the source's declared precision and scale, so the text shows the digits of the
      // source type and not those of the target.
      DecimalRoundPrecisionScale(d, PrecisionOf(s_.Size()), ScaleOf(s_.Size()),
                                 std::max(settings.precision, PrecisionOf(s_.Size())));
      char text[kNumberTextWidth + 8];
      const size_t n =
          d.IsOverflow() ? 0 : DecimalToText(d, text, kNumberTextWidth, ScaleOf(s_.Size()));
      if (n == 0) {
        SetErrorTypeConversion(SqlType::kVarchar, SqlType::kNumeric);
        return;
      }
      StoreVarcharText(std::string(text, n), true);
      return;
    }
    case SqlType::kFloat:
    case SqlType::kDouble: {
      const double v = src == SqlType::kFloat ? FloatAsDouble(s_.Load<float>()) : s_.Load<double>();
      // The target's size limits the formatter, so the digits are produced for the room that
      // exists; an empty result means no form fitted and is reported as an error.
      const size_t width = std::min<size_t>(t_.Size(), kNumberTextWidth);
      char text[kNumberTextWidth + 1];
      const size_t n = DoubleToText(v, text, width);
      if (n == 0) {
        SetErrorTypeConversion(SqlType::kVarchar, SqlType::kDouble);
        return;
      }
      StoreVarcharText(std::string(text, n), true);
      return;
    }
    case SqlType::kDate:
    case SqlType::kTime:
    case SqlType::kTimestamp:
    case SqlType::kTimestampTz: {
      const StoredTimestamp t = s_.GetStoredTimestamp();
      const std::string& picture = src == SqlType::kDate        ? settings.date_format
                                   : src == SqlType::kTime      ? settings.time_format
                                   : src == SqlType::kTimestamp ? settings.timestamp_format
                                                                : settings.timestamp_tz_format;
      // The zone is passed on for TIMESTAMP WITH TIME ZONE alone; the other three types are
      // formatted with offset 0.
      StoreVarcharText(
          FormatTimestampPicture(t, picture, src == SqlType::kTimestampTz ? t.zone : 0), true);
      return;
    }
    case SqlType::kVarchar:
      // Sizes count bytes, so the cut goes back to a whole character and the result can be shorter
      // than the column.
      t_.SetStoredBytes(s_.Bytes(), WholeCharPrefix(s_.Bytes(), s_.StoredLength(), t_.Size()));
      return;
    case SqlType::kBinary:
      NoteTruncation();
      t_.SetStoredBytes(s_.Bytes(), std::min<size_t>(s_.StoredLength(), t_.Size()));
      return;
    case SqlType::kLongVarchar: {
      // Reads just a little more than the target holds, not the whole long value. The four extra
      // bytes let the cut see all of a character that straddles the limit, as a UTF-8 character
      // has at most four bytes.
      std::string text(t_.Size() + 4u, '\0');
      const size_t n = s_.GetText(text.data(), text.size(), false);
      text.resize(n);
      StoreVarcharText(text, false);
      return;
    }
    case SqlType::kGeometry: {
      std::string text;
      if (!PointToText(s_.Data(), text, t_.Size())) {
        SetErrorTypeConversion(SqlType::kVarchar, SqlType::kGeometry);
        return;
      }
      StoreVarcharText(text, true);
      return;
    }
    case SqlType::kUniqueidentifier: {
      std::string text;
      if (!UuidToText(s_.Bytes(), s_.StoredLength(), text)) return;
      StoreVarcharText(text, true);
      return;
    }
    default:
      RaiseValueStatus(SqlCode::kConversionError);
  }
}

void ValueConverter::ToLong() {
  LongValueAccess* access = CurrentLongValueAccess();
  if (s_.Type() == t_.Type()) {
    // Copies the reference and not the long data, so no long-value access is needed for this case.
    std::memcpy(t_.Data(), s_.Data(), kLongRefSize);
    return;
  }
  if (access == nullptr) {
    RaiseValueStatus(SqlCode::kConversionError);
    return;
  }
  // Long data is written from a plain VARCHAR or BINARY. A source of another type is first
  // converted into a temporary of that kind, which re-enters the converter with a non-long
  // destination and so cannot come back here.
  const SqlType via = t_.Type() == SqlType::kLongVarchar ? SqlType::kVarchar : SqlType::kBinary;
  if (s_.Type() == via) {
    access->Write(t_, {s_.Bytes(), s_.StoredLength()}, false);
    return;
  }
  const uint32_t width = via == SqlType::kVarchar ? TextSizeForType(s_.Type(), s_.Size())
                                                  : std::max<uint32_t>(s_.StorageSize(), 1);
  // The width is capped before the cast so that it cannot wrap around in 16 bits.
  DataValue temp(via, static_cast<uint16_t>(std::min<uint32_t>(width, UINT16_MAX - 2)));
  temp.Assign(s_);
  // A failed nested conversion shows only in the error state; without this test the temporary's
  // unset content would be written.
  if (!ErrorPending()) access->Write(t_, {temp.Bytes(), temp.StoredLength()}, false);
}

void ValueConverter::ToBinary() {
  Int128 integer = 0;
  const SqlType src = s_.Type();
  // The width follows the source type, not its value: a SMALLINT takes four bytes, and negatives
  // are sign-extended, so -1 becomes four 0xFF bytes. Zero marks a source that is not a number
  // with a binary form here, which the second switch handles.
  size_t width = 0;
  switch (src) {
    case SqlType::kSmallint:
    case SqlType::kInteger:
    case SqlType::kUnsignedInt:
      width = 4;
      break;
    case SqlType::kUnsignedSmallint:
      width = 2;
      break;
    case SqlType::kBigint:
    case SqlType::kUnsignedBigint:
    case SqlType::kNumeric:
      width = 8;
      break;
    case SqlType::kTinyint:
    case SqlType::kBit:
      width = 1;
      break;
    default:
      break;
  }
  if (width > 0) {
    uint64_t bits = 0;
    if (src == SqlType::kNumeric) {
      alignas(8) uint8_t buffer[8] = {};
      // NUMERIC goes through UNSIGNED BIGINT in a local buffer and inherits its range check, so -1
      // is an error and does not become a bit pattern.
      ValueRef as_unsigned(0, kNoValueId, buffer, TypeCode(SqlType::kUnsignedBigint), 0);
      as_unsigned.Assign(s_);
      if (ErrorPending()) return;
      bits = as_unsigned.Load<uint64_t>();
    } else {
      IntegerFamilyValue(s_, integer);
      bits = static_cast<uint64_t>(integer);
    }
    // A short target limits the bytes written, and the loss is noted by width alone, even if the
    // value itself is small: an INTEGER of 1 into BINARY(2) is noted.
    const size_t n = std::min<size_t>(width, t_.Size());
    uint8_t bytes[8];
    IntegerToBinary(n, bytes, bits, n);
    if (n < width) NoteTruncation();
    t_.SetStoredBytes(bytes, n);
    return;
  }
  switch (src) {
    case SqlType::kVarchar:
    case SqlType::kBinary:
      if (s_.StoredLength() > t_.Size()) NoteTruncation();
      t_.SetStoredBytes(s_.Bytes(), std::min<size_t>(s_.StoredLength(), t_.Size()));
      return;
    case SqlType::kLongBinary:
    case SqlType::kLongVarchar: {
      // The buffer has the target's size, so a longer long value is read just as far as it fits.
      std::string bytes(t_.Size(), '\0');
      const size_t n = s_.GetBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
      t_.SetStoredBytes(reinterpret_cast<const uint8_t*>(bytes.data()), n);
      return;
    }
    case SqlType::kGeometry:
      // Skips the SRID at the front and stores the point's WKB alone, so the SRID is not part of
      // the binary result.
      t_.SetStoredBytes(s_.Data() + kPointSridSize, std::min<size_t>(kPointWkbSize, t_.Size()));
      return;
    case SqlType::kUniqueidentifier:
      // A UUID is not cut to fit; a smaller target gets the conversion error through the
      // fallthrough.
      if (t_.Size() >= kUuidSize) {
        t_.SetStoredBytes(s_.Bytes(), std::min<size_t>(s_.StoredLength(), kUuidSize));
        return;
      }
      [[fallthrough]];
    default:
      Unconvertible();
  }
}

void ValueConverter::ToGeometry() {
  // The point is assembled in a local buffer so that the target stays untouched until the SRID
  // check has passed. Clearing it matters for binary sources, which fill just the WKB part and so
  // keep SRID 0.
  alignas(8) uint8_t point[kGeometryValueSize] = {};
  const SqlType src = s_.Type();
  bool ok = false;
  if (src == SqlType::kGeometry) {
    std::memcpy(point, s_.Data(), kGeometryValueSize);
    ok = true;
  } else if (src == SqlType::kVarchar) {
    const std::string_view text(reinterpret_cast<const char*>(s_.Bytes()), s_.StoredLength());
    // Two text syntaxes are tried in turn, and the second runs only if the first rejects the text.
    ok = DsParseWktPoint(text, point) || PointFromText(text, point, 0);
  } else if (src == SqlType::kBinary) {
    ok = WkbPointValueIsValid(s_.Bytes(), s_.StoredLength(), 0);
    if (ok) std::memcpy(point + kPointSridSize, s_.Bytes(), kPointWkbSize);
  }
  if (!ok) {
    SetErrorTypeConversion(SqlType::kGeometry, src);
    return;
  }
  const int32_t srid = PointSrid(point);
  // For a geometry, Size holds the declared SRID and not a length. A point with SRID 0 going into
  // a column declared 4326 is refused, and both numbers are reported.
  if (srid == kNoSrid || (t_.Size() != kAnyGeometrySrid && srid != t_.Size())) {
    RaiseValueStatus(SqlCode::kSpatialSizeMismatch, {Int64Text(srid), UInt64Text(t_.Size())});
    return;
  }
  std::memcpy(t_.Data(), point, kGeometryValueSize);
}

void ValueConverter::ToUniqueidentifier() {
  switch (s_.Type()) {
    case SqlType::kVarchar: {
      uint8_t uuid[kUuidSize];
      // The text is parsed into a local buffer, so a failed parse leaves the target as it was.
      if (TextToUuid(reinterpret_cast<const char*>(s_.Bytes()), s_.StoredLength(), uuid)) {
        t_.SetStoredBytes(uuid, kUuidSize);
      }
      return;
    }
    case SqlType::kUniqueidentifier:
      t_.SetStoredBytes(s_.Bytes(), std::min<size_t>(s_.StoredLength(), kUuidSize));
      return;
    case SqlType::kBinary:
      // The length must match exactly; shorter or longer binary values are neither padded nor cut.
      if (s_.StoredLength() == kUuidSize) {
        t_.SetStoredBytes(s_.Bytes(), kUuidSize);
        return;
      }
      [[fallthrough]];
    default:
      Unconvertible();
  }
}

// Dispatches on the destination alone. A new destination type needs a case here, or its
// assignments end in the conversion error.
void ValueConverter::Run() {
  switch (t_.Type()) {
    case SqlType::kSmallint:
    case SqlType::kInteger:
    case SqlType::kBigint:
    case SqlType::kTinyint:
    case SqlType::kUnsignedSmallint:
    case SqlType::kUnsignedInt:
    case SqlType::kUnsignedBigint:
    case SqlType::kBit:
      ToInteger();
      return;
    case SqlType::kNumeric:
      ToNumeric();
      return;
    case SqlType::kFloat:
      ToFloat();
      return;
    case SqlType::kDouble:
      ToDouble();
      return;
    case SqlType::kDate:
      ToDate();
      return;
    case SqlType::kTime:
      ToTime();
      return;
    case SqlType::kTimestamp:
      ToTimestamp();
      return;
    case SqlType::kTimestampTz:
      ToTimestampTz();
      return;
    case SqlType::kVarchar:
      ToVarchar();
      return;
    case SqlType::kLongVarchar:
    case SqlType::kLongBinary:
      ToLong();
      return;
    case SqlType::kBinary:
      ToBinary();
      return;
    case SqlType::kGeometry:
      ToGeometry();
      return;
    case SqlType::kUniqueidentifier:
      ToUniqueidentifier();
      return;
    default:
      RaiseValueStatus(SqlCode::kConversionError);
  }
}

void ValueRef::AssignGeneral(const ValueRef& source) {
  // Same fixed-size type: a raw copy (the common case allocates nothing).
  if (source.type_ == type_) {
    // The types that break out have a size, scale or SRID that can differ between two values of
    // the same type. NUMERIC(10,4) into NUMERIC(5,2) has to be rounded, and a longer VARCHAR has
    // to be cut, so they take the full conversion.
    switch (type_) {
      case SqlType::kNumeric:
      case SqlType::kVarchar:
      case SqlType::kBinary:
      case SqlType::kUniqueidentifier:
      case SqlType::kGeometry:
        break;
      case SqlType::kNone:
        RaiseValueStatus(SqlCode::kConversionError);
        return;
      default:
        if (StorageSize() > 0) {
          // memmove allows source and target to overlap, as when a value is assigned to itself.
          std::memmove(data_, source.data_, StorageSize());
          return;
        }
    }
  }
  ValueConverter(*this, source).Run();
}

}  // namespace zm
