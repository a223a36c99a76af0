#include "common/codec/hex.h"

#include <cstring>
#include <string>

#include "common/text/result_code.h"

namespace {

constexpr int kDigitsPerByte = 2;
constexpr int kNibbleBits = 4;
constexpr uint8_t kNibbleMask = 0x0F;
constexpr int kLetterOffset = 39;  // from the code after '9' to 'a'
constexpr int kLargestDigit = 9;
constexpr int kInvalidLength = -1;
constexpr char16_t kLowerDigits[] = u"0123456789abcdef";
constexpr char16_t kUpperDigits[] = u"0123456789ABCDEF";

// The nibble of one digit, as stored identifiers were always read: the code less '0', and 39
// less again past '9'.
uint8_t NibbleOf(char16_t digit) {
  int value = static_cast<int>(digit) - u'0';
  if (value > kLargestDigit) value -= kLetterOffset;
  return static_cast<uint8_t>(value) & kNibbleMask;
}

void ReadBytes(std::u16string_view digits, uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(NibbleOf(digits[kDigitsPerByte * i]) << kNibbleBits |
                                    NibbleOf(digits[kDigitsPerByte * i + 1]));
  }
}

void AppendDigits(const uint8_t* bytes, size_t count, const char16_t* alphabet,
                  std::u16string& text) {
  for (size_t i = 0; i < count; ++i) {
    text.push_back(alphabet[bytes[i] >> kNibbleBits]);
    text.push_back(alphabet[bytes[i] & kNibbleMask]);
  }
}

int AssignText(CWideString& out, const std::u16string& text) {
  out = text.c_str();
  return out.GetLength() == static_cast<int32_t>(text.size()) ? kCommonOk : kCommonOutOfMemory;
}

}  // namespace

int HexToId8(const CWideString& text, uint8_t id[kId8Size]) {
  if (text.GetLength() != static_cast<int32_t>(kDigitsPerByte * kId8Size)) return kInvalidLength;
  ReadBytes(text.View(), id, kId8Size);
  return kCommonOk;
}

int Id8ToHex(CWideString& out, const uint8_t id[kId8Size]) {
  std::u16string text;
  AppendDigits(id, kId8Size, kLowerDigits, text);
  return AssignText(out, text);
}

int HexToId16(const CWideString& text, uint8_t first[kId8Size], uint8_t second[kId8Size]) {
  if (text.GetLength() != static_cast<int32_t>(size_t{2} * kDigitsPerByte * kId8Size)) {
    std::memset(first, 0, kId8Size);
    std::memset(second, 0, kId8Size);
    return kInvalidLength;
  }
  ReadBytes(text.View(), first, kId8Size);
  ReadBytes(text.View().substr(kDigitsPerByte * kId8Size), second, kId8Size);
  return kCommonOk;
}

int Id16ToHex(CWideString& out, const uint8_t first[kId8Size], const uint8_t second[kId8Size]) {
  std::u16string text;
  AppendDigits(first, kId8Size, kLowerDigits, text);
  AppendDigits(second, kId8Size, kLowerDigits, text);
  return AssignText(out, text);
}

int BytesToHexText(const uint8_t* bytes, int32_t length, CWideString& out) {
  out.Empty();
  if (bytes == nullptr || length <= 0) return kCommonOk;
  std::u16string text;
  text.reserve(static_cast<size_t>(length) * kDigitsPerByte);
  AppendDigits(bytes, static_cast<size_t>(length), kUpperDigits, text);
  return AssignText(out, text);
}
