#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::database {

// The type of a column value or parameter value, numbered as callers of a database connection
// expect (the numbering is shared with the layer above, which keys its conversions on it).
enum class VariantType : uint16_t {
  kEmpty = 0,
  kNull = 1,
  kInt16 = 2,
  kInt32 = 3,
  kFloat = 4,
  kDouble = 5,
  kDate = 7,
  kText = 8,
  kBool = 11,
  kDecimal = 14,
  kInt64 = 20,
  kInt = 22,
  kByteArray = 0x2011,  // array flag 0x2000 | unsigned byte 17
};

inline constexpr uint16_t kVariantArrayFlag = 0x2000;

// A 96-bit scaled integer: value = (high << 64 | low) / 10^scale, negative when sign has bit 7.
struct Decimal {
  static constexpr uint8_t kNegative = 0x80;
  static constexpr uint8_t kMaxScale = 28;

  uint16_t reserved = 0;
  uint8_t scale = 0;
  uint8_t sign = 0;
  uint32_t high = 0;
  uint64_t low = 0;

  bool operator==(const Decimal&) const = default;
};

// Decimal text: an optional sign, digits, an optional point and fraction ("-12.50").
// Returns nothing for other text, more than 96 bits or more than 28 fraction digits.
std::optional<Decimal> DecimalFromText(std::string_view text);
// The shortest text of the value: no exponent, no trailing fraction zeros ("1.5", "-3", "0").
std::string DecimalToText(const Decimal& value);

// A column or parameter value. A date is an OLE date: days since 1899-12-30, the time of day as
// the fraction (of the absolute value for days before the epoch).
class Variant {
 public:
  Variant() = default;
  static Variant Null() { return Variant(VariantType::kNull); }
  static Variant Integer(int64_t value, VariantType type = VariantType::kInt32);
  static Variant Double(double value);
  static Variant Date(double ole_date);
  static Variant Text(std::u16string value);
  static Variant Bool(bool value);
  static Variant Dec(Decimal value);
  static Variant Bytes(std::vector<uint8_t> value);

  VariantType Type() const { return type_; }
  bool IsNullOrEmpty() const { return type_ == VariantType::kNull || type_ == VariantType::kEmpty; }
  int64_t AsInteger() const { return integer_; }
  double AsDouble() const { return real_; }
  bool AsBool() const { return integer_ != 0; }
  const std::u16string& AsText() const { return text_; }
  const Decimal& AsDecimal() const { return decimal_; }
  const std::vector<uint8_t>& AsBytes() const { return bytes_; }

 private:
  explicit Variant(VariantType type) : type_(type) {}

  VariantType type_ = VariantType::kEmpty;
  int64_t integer_ = 0;
  double real_ = 0;
  std::u16string text_;
  Decimal decimal_;
  std::vector<uint8_t> bytes_;
};

// Calendar fields of a date-time, seconds whole.
struct CivilTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// OLE dates for years 100 to 9999; nothing when a field is out of range.
std::optional<double> OleDateFromCivil(const CivilTime& time);
// The fields of an OLE date, milliseconds dropped; nothing outside years 100 to 9999.
std::optional<CivilTime> CivilFromOleDate(double ole_date);
// "YYYY-MM-DD hh:mm:ss", as databases take date-time text.
std::string FormatCivil(const CivilTime& time);
// "YYYY-MM-DD", optionally followed by " hh:mm:ss" or "Thh:mm:ss" and a fraction, which is
// dropped. Nothing for other text.
std::optional<CivilTime> ParseCivil(std::string_view text);

}  // namespace platform::database
