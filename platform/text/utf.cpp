/*
 * Converts between UTF-16 and UTF-8 one code point at a time, with a char32_t in the middle.
 * Toward UTF-8, CodePointAt reads one or two units and PutUtf8 writes one to four bytes; the other
 * way, DecodeUtf8 reads the bytes and AppendUtf16 writes the units. Ill-formed input does not stop
 * a conversion: the readers give U+FFFD and a length of at least one, so the loops move forward.
 * Nothing is kept between calls.
 */
#include "platform/text/utf.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kFirstTwoByte = 0x80;  // code points below it are one UTF-8 byte
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateEnd = 0xE000;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr int kSurrogateBits = 10;
constexpr char32_t kSurrogateMask = 0x3FF;

bool IsHighSurrogate(char32_t unit) {
  return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}
bool IsLowSurrogate(char32_t unit) { return unit >= kLowSurrogateFirst && unit < kSurrogateEnd; }

void AppendUtf8(char32_t code_point, std::string& out) {
  char bytes[kMaxUtf8Bytes];
  out.append(bytes, PutUtf8(code_point, bytes));
}

void AppendUtf16(char32_t code_point, std::u16string& out) {
  if (code_point < kFirstSupplementary) {
    out.push_back(static_cast<char16_t>(code_point));
    return;
  }
  // U+1F600 leaves the offset 0xF600: its upper bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  const char32_t offset = code_point - kFirstSupplementary;
  out.push_back(static_cast<char16_t>(kHighSurrogateFirst + (offset >> kSurrogateBits)));
  out.push_back(static_cast<char16_t>(kLowSurrogateFirst + (offset & kSurrogateMask)));
}

// The sequence that starts at `text[i]`: its code point (kReplacement when ill-formed) and
// how many bytes it takes (at least one; an ill-formed sequence ends at the first byte that
// cannot continue it).
struct Decoded {
  char32_t code_point;
  size_t length;
};

// `i` must lie inside the text. For ill-formed input the length covers just the bytes accepted so
// far, so the byte that broke the sequence is read again as a possible lead: E2 82 41 gives one
// U+FFFD of length 2, then "A".
Decoded DecodeUtf8(std::string_view text, size_t i) {
  const auto byte = [&text](size_t at) { return static_cast<uint8_t>(text[at]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  size_t extra;
  char32_t code_point;
  // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
  uint8_t second_low = 0x80;
  uint8_t second_high = 0xBF;
  // C0 and C1 could only start overlong forms, so they fall to the last branch, together with
  // stray continuation bytes (80 to BF) and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    code_point = lead & 0x0F;
    // E0 with a second byte below A0 would give a value under 0x800, which fits two bytes. ED with
    // one above 9F would give a surrogate: ED A0 80 is refused at A0, and its three bytes become
    // three U+FFFD.
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    code_point = lead & 0x07;
    // F0 with a second byte below 90 would stay under 0x10000, and F4 90 would already be
    // 0x110000.
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {kReplacement, 1};
  }
  for (size_t k = 1; k <= extra; ++k) {
    if (i + k >= text.size()) return {kReplacement, k};
    const uint8_t next = byte(i + k);
    const uint8_t low = k == 1 ? second_low : 0x80;
    const uint8_t high = k == 1 ? second_high : 0xBF;
    if (next < low || next > high) return {kReplacement, k};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {code_point <= kLastCodePoint ? code_point : kReplacement, extra + 1};
}

}  // namespace

char32_t CodePointAt(std::u16string_view text, size_t i, size_t* units) {
  const char32_t unit = text[i];
  *units = 1;
  // The bounds test comes before the read of the next unit, so a high surrogate at the end counts
  // as lone. D83D DE00 joins to 0x10000 + 0xF400 + 0x200 = 0x1F600.
  if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
    *units = 2;
    return kFirstSupplementary + ((unit - kHighSurrogateFirst) << kSurrogateBits) +
           (text[i + 1] - kLowSurrogateFirst);
  }
  return IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kReplacement : unit;
}

size_t PutUtf8(char32_t code_point, char* out) {
  constexpr char32_t kContinuationMark = 0x80;
  constexpr char32_t kContinuationBits = 0x3F;
  constexpr int kBitsPerContinuation = 6;
  constexpr char32_t kTwoByteLead = 0xC0, kThreeByteLead = 0xE0, kFourByteLead = 0xF0;
  constexpr char32_t kFirstThreeByte = 0x800;
  size_t count = 0;
  const auto put = [&](char32_t byte) { out[count++] = static_cast<char>(byte); };
  const auto continuation = [&](int shift) {
    put(kContinuationMark | ((code_point >> shift) & kContinuationBits));
  };
  if (code_point < kFirstTwoByte) {
    put(code_point);
  } else if (code_point < kFirstThreeByte) {
    put(kTwoByteLead | (code_point >> kBitsPerContinuation));
    continuation(0);
  } else if (code_point < kFirstSupplementary) {
    // U+20AC comes out as E2 82 AC: the top 4 bits go into the lead, then 6 bits into each
    // continuation byte.
    put(kThreeByteLead | (code_point >> (2 * kBitsPerContinuation)));
    continuation(kBitsPerContinuation);
    continuation(0);
  } else {
    put(kFourByteLead | (code_point >> (3 * kBitsPerContinuation)));
    continuation(2 * kBitsPerContinuation);
    continuation(kBitsPerContinuation);
    continuation(0);
  }
  return count;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A run of ASCII, most of any text, is copied in one step.
    size_t ascii_end = i;
    while (ascii_end < text.size() && text[ascii_end] < kFirstTwoByte) ++ascii_end;
    if (ascii_end > i) {
      const size_t start = out.size();
      out.resize(start + (ascii_end - i));
      for (size_t k = i; k < ascii_end; ++k) out[start + (k - i)] = static_cast<char>(text[k]);
      // `i` now stands on a unit of 0x80 or more, or at the end, where CodePointAt must not read.
      i = ascii_end;
      if (i == text.size()) break;
    }
    size_t units = 0;
    AppendUtf8(CodePointAt(text, i, &units), out);
    // The loop's own ++i accounts for the last unit taken.
    i += units - 1;
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Room for the whole result: a sequence of one to three bytes gives one unit, one of four bytes
  // gives two.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Decoded decoded = DecodeUtf8(text, i);
    AppendUtf16(decoded.code_point, out);
    i += decoded.length;
  }
  return out;
}

}  // namespace platform
