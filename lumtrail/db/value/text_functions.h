#pragma once

#include <cstdint>
#include <string>

#include "lumtrail/db/value/foundation.h"

namespace com_Telmora_Corrowin_dblayer {

// Without leading and trailing blanks (character 32 only; tabs stay).
std::u16string TrimSpaces(const std::u16string& text);
// Every occurrence of a non-empty needle, left to right; a replacement is never searched again.
std::u16string ReplaceAll(const std::u16string& text, const std::u16string& needle,
                          const std::u16string& replacement);
// Lower case as English text maps it (the Latin letters, accented ones included).
std::u16string ToLowerEnglish(const std::u16string& text);
// The shortest decimal text of the value, "." as the point and no exponent.
std::u16string DecimalToString(const DECIMAL& value);
// Rounded half to even; throws InvalidTypeException "SQLValue is not an int" out of range.
int32_t DecimalToInt(const DECIMAL& value);
// UTF-8 bytes up to the first zero byte or the end, as text.
std::u16string Utf8ByteArrayToString(const CByteArray& bytes);
// The UTF-8 bytes of a text, without a terminating zero.
CByteArray StringToUtf8ByteArray(const std::u16string& text);
// The same, padded with zero bytes to the length when shorter; a longer result stays whole.
CByteArray StringToUtf8ByteArrayPadded(const std::u16string& text, size_t length);

// The value in decimal digits ("%d"; "%u" for an unsigned type).
template <typename Int>
std::u16string DecimalText(Int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Whether the CRC-64 of the bytes has the given high and low 32-bit halves.
bool Crc64Matches(uint32_t high, uint32_t low, const CByteArray& bytes);

}  // namespace com_Telmora_Corrowin_dblayer
