#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "lumtrail/db/value/foundation.h"

namespace com_Telmora_Corrowin_dblayer {

// A value passing between the database layer and its callers: null or one typed member. A
// setter writes only its member, the null flag and the type; the other members keep stale
// contents that nothing reads, and a copy carries them too, so a copy behaves like its source.
class SQLValue {
 public:
  enum Type : int32_t {
    kString = 0,
    kBool = 1,
    kInt = 2,
    kDouble = 3,
    kDateTime = 4,
    kBinary = 5,
    kDecimal = 6,
    kNull = 7,
  };

  SQLValue() = default;
  SQLValue(int32_t value) { SetInt(value); }
  SQLValue(const char16_t* value) { SetString(value); }
  SQLValue(const std::u16string& value) { SetString(value); }
  SQLValue(bool value) { SetBool(value); }
  SQLValue(double value) { SetDouble(value); }
  SQLValue(const DateTime& value) { SetDateTime(value); }
  // An array without bytes gives a null value.
  SQLValue(const CByteArray& value);
  SQLValue(const DECIMAL& value) { SetDecimal(value); }

  void SetString(const char16_t* value);  // a null pointer is the empty text
  void SetString(const std::u16string& value);
  void SetBool(bool value);
  void SetInt(int32_t value);
  void SetDouble(double value);
  void SetDateTime(const DateTime& value);
  void SetBinary(const CByteArray& value);  // an empty array stays binary
  void SetDecimal(const DECIMAL& value);
  void SetNull();

  bool IsNull() const { return is_null_; }
  int32_t GetType() const { return type_; }
  // Null reads as the empty text.
  std::u16string GetString() const;
  std::u16string GetTrimmedString() const;
  bool GetBool() const;
  // An int, a double toward zero, or a decimal rounded as OLE Automation rounds.
  int32_t GetInt() const;
  double GetDouble() const;
  DateTime GetDateTime() const;
  DECIMAL GetDecimal() const;
  CByteArray GetBinary() const;
  std::pair<const uint8_t*, size_t> GetBinaryData() const;
  // The bytes as UTF-8 text up to the first zero byte; null reads as the empty text.
  std::u16string GetBinaryAsUtf8String() const;

 private:
  void Require(Type type, const char16_t* message) const;

  bool is_null_ = true;
  std::u16string string_;
  bool bool_ = false;
  int32_t int_ = 0;
  double double_ = 0;
  DateTime date_time_;
  CByteArray binary_;
  DECIMAL decimal_;
  int32_t type_ = kNull;
};

}  // namespace com_Telmora_Corrowin_dblayer
