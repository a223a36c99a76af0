#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class DateTime;
class TimeSpan;

namespace vo {

// Field types of the table store; a value carries one of them, or kKrNull.
enum KrType : int32_t {
  kKrNull = 0,
  kKrByte = 1,
  kKrInt16 = 2,
  kKrInt32 = 3,
  kKrByteValue = 4,  // a value type only: tables refuse it
  kKrUInt16 = 5,
  kKrUInt32 = 6,
  kKrDouble = 7,
  kKrBoolByte = 8,
  kKrText = 9,
  kKrDateTime = 10,
  kKrTimeSpan = 11,
  kKrBytes = 12,
};

// The stored form of a date-time (8-byte day count and a flags byte) and of a time span, kept
// as bytes: the table store only carries them.
using KrDateBytes = std::array<uint8_t, 9>;
using KrSpanBytes = std::array<uint8_t, 8>;

// The typed value exchanged with the table store. Reading it as a type it does not hold gives
// 0 or empty.
class KrValue {
 public:
  KrValue() = default;

  int32_t type() const { return type_; }
  bool IsNull() const { return type_ == kKrNull; }
  void SetNull();

  void SetInteger(KrType type, int64_t value);
  void SetDouble(double value);
  void SetText(std::u16string text);
  void SetBytes(std::vector<uint8_t> bytes);
  void SetDate(const KrDateBytes& date);
  void SetSpan(const KrSpanBytes& span);
  // The common date-time and time span, through their stored byte forms.
  void SetDateTime(const DateTime& value);
  void SetTimeSpan(const TimeSpan& value);
  // False when the value holds another type.
  bool GetDateTime(DateTime* out) const;
  bool GetTimeSpan(TimeSpan* out) const;

  // The integer of an integer type (1-6, 8); 0 for any other.
  int64_t Integer() const;
  double Double() const { return type_ == kKrDouble ? real_ : 0.0; }
  const std::u16string& Text() const;
  const std::vector<uint8_t>& Bytes() const;
  KrDateBytes Date() const { return type_ == kKrDateTime ? date_ : KrDateBytes{}; }
  KrSpanBytes Span() const { return type_ == kKrTimeSpan ? span_ : KrSpanBytes{}; }

  // One type byte, then the payload (integers least significant byte first).
  std::vector<uint8_t> ToByteForm() const;
  // -4 for a form without its type byte or one that is cut short.
  int32_t FromByteForm(std::span<const uint8_t> form);

 private:
  int32_t type_ = kKrNull;
  int64_t integer_ = 0;
  double real_ = 0.0;
  std::u16string text_;
  std::vector<uint8_t> bytes_;
  KrDateBytes date_{};
  KrSpanBytes span_{};
};

// The payload width of an integer type in the byte form: 1, 2 or 4; 0 for other types.
int32_t KrIntegerWidth(int32_t type);

}  // namespace vo
