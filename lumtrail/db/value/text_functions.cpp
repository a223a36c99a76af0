#include "lumtrail/db/value/text_functions.h"

#include <algorithm>

#include "common/codec/crc.h"
#include "lumtrail/db/value/exceptions.h"
#include "platform/text/utf.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

using Wide = unsigned __int128;

constexpr char16_t kBlank = u' ';
constexpr char16_t kLatin1UpperFirst = 0xC0;
constexpr char16_t kLatin1UpperLast = 0xDE;
constexpr char16_t kMultiplicationSign = 0xD7;
constexpr char16_t kLatin1CaseOffset = 0x20;
constexpr char16_t kExtendedAFirst = 0x100;
constexpr char16_t kExtendedALast = 0x17F;
constexpr char16_t kDotlessIPairFirst = 0x130;  // İ and ı do not pair by parity
constexpr char16_t kDotlessIPairLast = 0x131;
constexpr char16_t kOddPairedFirst = 0x139;  // Ĺ to Ň pair odd upper, even lower
constexpr char16_t kOddPairedLast = 0x148;
constexpr char16_t kOddPairedSecondFirst = 0x179;  // Ź to Ž
constexpr char16_t kOddPairedSecondLast = 0x17E;
constexpr char16_t kKra = 0x138;  // lower case without an upper one
constexpr char16_t kYDiaeresisUpper = 0x178;
constexpr char16_t kYDiaeresisLower = 0xFF;
constexpr int32_t kIntMax = 2147483647;

char16_t LowerEnglish(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + kLatin1CaseOffset);
  if (c >= kLatin1UpperFirst && c <= kLatin1UpperLast && c != kMultiplicationSign) {
    return static_cast<char16_t>(c + kLatin1CaseOffset);
  }
  if (c >= kExtendedAFirst && c <= kExtendedALast) {
    if (c == kDotlessIPairFirst) return u'i';
    if (c == kDotlessIPairLast || c == kKra) return c;
    if (c == kYDiaeresisUpper) return kYDiaeresisLower;
    const bool odd_upper = (c >= kOddPairedFirst && c <= kOddPairedLast) ||
                           (c >= kOddPairedSecondFirst && c <= kOddPairedSecondLast);
    if (odd_upper) return (c & 1) != 0 ? static_cast<char16_t>(c + 1) : c;
    return (c & 1) == 0 ? static_cast<char16_t>(c + 1) : c;
  }
  return c;
}

}  // namespace

std::u16string TrimSpaces(const std::u16string& text) {
  const size_t first = text.find_first_not_of(kBlank);
  if (first == std::u16string::npos) return std::u16string();
  const size_t last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

std::u16string ReplaceAll(const std::u16string& text, const std::u16string& needle,
                          const std::u16string& replacement) {
  if (needle.empty()) return text;
  std::u16string out;
  size_t at = 0;
  for (;;) {
    const size_t found = text.find(needle, at);
    if (found == std::u16string::npos) break;
    out.append(text, at, found - at);
    out += replacement;
    at = found + needle.size();
  }
  out.append(text, at, std::u16string::npos);
  return out;
}

std::u16string ToLowerEnglish(const std::u16string& text) {
  std::u16string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerEnglish);
  return out;
}

std::u16string DecimalToString(const DECIMAL& value) {
  const std::string text = platform::database::DecimalToText(value);
  return std::u16string(text.begin(), text.end());
}

int32_t DecimalToInt(const DECIMAL& value) {
  Wide mantissa = (static_cast<Wide>(value.high) << 64) | value.low;
  Wide remainder = 0;
  Wide divisor = 1;
  for (uint8_t i = 0; i < value.scale; ++i) divisor *= 10;
  remainder = mantissa % divisor;
  mantissa /= divisor;
  // Half to even, as OLE Automation rounds.
  const Wide twice = remainder * 2;
  if (twice > divisor || (twice == divisor && (mantissa & 1) != 0)) ++mantissa;
  const bool negative = (value.sign & DECIMAL::kNegative) != 0;
  const Wide limit = static_cast<Wide>(kIntMax) + (negative ? 1 : 0);
  if (mantissa > limit) throw InvalidTypeException(u"SQLValue is not an int");
  const auto magnitude = static_cast<int64_t>(mantissa);
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::u16string Utf8ByteArrayToString(const CByteArray& bytes) {
  if (bytes.GetSize() == 0) return std::u16string();
  const auto* begin = reinterpret_cast<const char*>(bytes.GetData());
  const auto* end = begin + static_cast<size_t>(bytes.GetSize());
  const auto* zero = std::find(begin, end, '\0');
  return platform::Utf8ToUtf16(std::string_view(begin, static_cast<size_t>(zero - begin)));
}

CByteArray StringToUtf8ByteArray(const std::u16string& text) {
  const std::string utf8 = platform::Utf16ToUtf8(text);
  return CByteArray(static_cast<int32_t>(utf8.size()),
                    reinterpret_cast<const uint8_t*>(utf8.data()));
}

CByteArray StringToUtf8ByteArrayPadded(const std::u16string& text, size_t length) {
  std::string utf8 = platform::Utf16ToUtf8(text);
  if (utf8.size() < length) utf8.resize(length, '\0');
  return CByteArray(static_cast<int32_t>(utf8.size()),
                    reinterpret_cast<const uint8_t*>(utf8.data()));
}

bool Crc64Matches(uint32_t high, uint32_t low, const CByteArray& bytes) {
  uint32_t state[kCrc64Words] = {};
  ComputeCrc64(bytes.GetData(), static_cast<size_t>(bytes.GetSize()), state);
  return state[kCrc64High] == high && state[kCrc64Low] == low;
}

}  // namespace com_Telmora_Corrowin_dblayer
