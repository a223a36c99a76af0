#include "wayline/support/utf8.h"

namespace wayline {
namespace {

constexpr char16_t kOneByteLimit = 0x80;
constexpr char16_t kTwoByteLimit = 0x800;
constexpr uint8_t kContinuation = 0x80;
constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kSixBits = 0x3F;
constexpr uint8_t kTwoByteLead = 0xC0;
constexpr uint8_t kThreeByteLead = 0xE0;
// The lead bytes the decoder accepts, and what it keeps of them.
constexpr uint8_t kFirstTwoByteLead = 0xC2;  // C0 and C1 would be overlong
constexpr uint8_t kLastTwoByteLead = 0xDF;
constexpr uint8_t kLastThreeByteLead = 0xEF;
constexpr uint8_t kFiveBits = 0x1F;
constexpr uint8_t kFourBits = 0x0F;
// After an E0 lead a second byte below this would be an overlong form.
constexpr uint8_t kShortestAfterE0 = 0xA0;
constexpr char32_t kNoncharacterFFFE = 0xFFFE;
constexpr char32_t kNoncharacterFFFF = 0xFFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

int EncodedLength(char16_t unit) {
  if (unit < kOneByteLimit) return 1;
  if (unit < kTwoByteLimit) return 2;
  return 3;
}

// Writes one unit's bytes; the caller has checked the room.
char* EncodeUnit(char16_t unit, char* out) {
  switch (EncodedLength(unit)) {
    case 1:
      *out++ = static_cast<char>(unit);
      break;
    case 2:
      *out++ = static_cast<char>(kTwoByteLead | (unit >> 6));
      *out++ = static_cast<char>(kContinuation | (unit & kSixBits));
      break;
    default:
      *out++ = static_cast<char>(kThreeByteLead | (unit >> 12));
      *out++ = static_cast<char>(kContinuation | ((unit >> 6) & kSixBits));
      *out++ = static_cast<char>(kContinuation | (unit & kSixBits));
      break;
  }
  return out;
}

bool IsContinuation(uint8_t byte) { return (byte & kContinuationMask) == kContinuation; }

bool IsRefusedResult(char32_t value) {
  return value == kNoncharacterFFFE || value == kNoncharacterFFFF ||
         (value >= kFirstSurrogate && value <= kLastSurrogate);
}

// Decodes the sequence at `pos`; returns its length, or 0 when it is refused.
size_t DecodeOne(std::string_view bytes, size_t pos, char16_t* unit) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[pos + i]); };
  const uint8_t lead = at(0);
  if (lead < kOneByteLimit) {
    *unit = lead;
    return 1;
  }
  const size_t left = bytes.size() - pos;
  if (lead >= kFirstTwoByteLead && lead <= kLastTwoByteLead) {
    if (left < 2 || !IsContinuation(at(1))) return 0;
    *unit = static_cast<char16_t>(((lead & kFiveBits) << 6) | (at(1) & kSixBits));
    return 2;
  }
  if (lead >= kThreeByteLead && lead <= kLastThreeByteLead) {
    if (left < 3 || !IsContinuation(at(1)) || !IsContinuation(at(2))) return 0;
    if (lead == kThreeByteLead && at(1) < kShortestAfterE0) return 0;
    const auto value = static_cast<char32_t>(((lead & kFourBits) << 12) |
                                             ((at(1) & kSixBits) << 6) | (at(2) & kSixBits));
    if (IsRefusedResult(value)) return 0;
    *unit = static_cast<char16_t>(value);
    return 3;
  }
  return 0;
}

}  // namespace

int32_t Utf16ToUtf8(std::u16string_view text, char* output, int32_t capacity, int32_t* count) {
  int32_t written = 0;
  int32_t result = 0;
  if (output != nullptr && capacity > 0) {
    char* out = output;
    for (char16_t unit : text) {
      const int length = EncodedLength(unit);
      if (written + length > capacity - 1) {
        result = -1;
        break;
      }
      out = EncodeUnit(unit, out);
      written += length;
    }
    *out = '\0';
  } else {
    for (char16_t unit : text) written += EncodedLength(unit);
  }
  if (count != nullptr) *count = written;
  return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  size_t length = 0;
  for (char16_t unit : text) length += static_cast<size_t>(EncodedLength(unit));
  std::string bytes(length, '\0');
  char* out = bytes.data();
  for (char16_t unit : text) out = EncodeUnit(unit, out);
  return bytes;
}

int32_t Utf8ToUtf16(std::string_view bytes, char16_t* output, int32_t capacity, int32_t* count) {
  int32_t written = 0;
  int32_t result = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    char16_t unit = 0;
    const size_t length = DecodeOne(bytes, pos, &unit);
    if (length == 0) break;
    if (output != nullptr) {
      if (written >= capacity - 1) {
        result = -1;
        break;
      }
      output[written] = unit;
    }
    ++written;
    pos += length;
  }
  if (output != nullptr && capacity > 0) output[written] = u'\0';
  if (count != nullptr) *count = written;
  return result;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string text;
  AppendUtf8ToUtf16(bytes, &text);
  return text;
}

void AppendUtf8ToUtf16(std::string_view bytes, std::u16string* text) {
  // No more units than bytes; the text is cut to what was decoded.
  size_t written = text->size();
  text->resize(written + bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t length = DecodeOne(bytes, pos, &(*text)[written]);
    if (length == 0) break;
    ++written;
    pos += length;
  }
  text->resize(written);
}

}  // namespace wayline
