#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/text/byte_array.h"
#include "platform/database/variant.h"

namespace com_Telmora_Corrowin_dblayer {

using ::CByteArray;

// The date-time value that this layer stores in SQLValue, with the operations it uses of it.
//
// A DateTime is an OLE date (days since 1899-12-30) and flags saying which parts are set.
class DateTime {
 public:
  static constexpr uint32_t kTimeSet = 0x1;
  static constexpr uint32_t kDateSet = 0x2;

  DateTime() = default;

  // Returns 0, or -4 when a part is out of range (the value is then unchanged).
  int32_t SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    const auto ole = platform::database::OleDateFromCivil({year, month, day, hour, minute, second});
    if (!ole) return kBadArgument;
    value_ = *ole;
    flags_ = kTimeSet | kDateSet;
    return 0;
  }
  void SetOleDate(double value, uint32_t flags) {
    value_ = value;
    flags_ = flags;
  }
  double GetOleDate() const { return value_; }
  uint32_t GetFlags() const { return flags_; }

  int GetYear() const { return DatePart(&platform::database::CivilTime::year); }
  int GetMonth() const { return DatePart(&platform::database::CivilTime::month); }
  int GetDay() const { return DatePart(&platform::database::CivilTime::day); }
  int GetHour() const { return TimePart(&platform::database::CivilTime::hour); }
  int GetMinute() const { return TimePart(&platform::database::CivilTime::minute); }
  int GetSecond() const { return TimePart(&platform::database::CivilTime::second); }

  bool operator==(const DateTime& other) const {
    return value_ == other.value_ && flags_ == other.flags_;
  }

 private:
  static constexpr int32_t kBadArgument = -4;

  int Part(int platform::database::CivilTime::*field) const {
    const auto civil = platform::database::CivilFromOleDate(value_);
    return civil ? (*civil).*field : -1;
  }
  int DatePart(int platform::database::CivilTime::*field) const {
    return (flags_ & kDateSet) != 0 ? Part(field) : -1;
  }
  int TimePart(int platform::database::CivilTime::*field) const {
    return (flags_ & kTimeSet) != 0 ? Part(field) : -1;
  }

  double value_ = 0;
  uint32_t flags_ = 0;
};

// The OLE Automation DECIMAL.
using DECIMAL = platform::database::Decimal;

}  // namespace com_Telmora_Corrowin_dblayer
