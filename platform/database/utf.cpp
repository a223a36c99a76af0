/*
 * Converts between UTF-16 and UTF-8 by way of single code points and never rejects input: each
 * ill-formed piece becomes U+FFFD and the conversion goes on behind it. The two Append overloads
 * encode without checking, so ToUtf8 and FromUtf8 must pass them valid code points only.
 */
#include "platform/database/utf.h"

#include <cstdint>

namespace platform::database {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char16_t kHighFirst = 0xD800;
constexpr char16_t kLowFirst = 0xDC00;
constexpr char16_t kLowLast = 0xDFFF;
constexpr char32_t kSupplementaryFirst = 0x10000;

// The first byte carries the length and each further byte six bits: U+20AC becomes E2 82 AC.
void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < kSupplementaryFirst) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void Append(std::u16string& out, char32_t c) {
  if (c < kSupplementaryFirst) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten 0x200 give
    // DE00.
    c -= kSupplementaryFirst;
    out += static_cast<char16_t>(kHighFirst + (c >> 10));
    out += static_cast<char16_t>(kLowFirst + (c & 0x3FF));
  }
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= kHighFirst && unit < kLowFirst) {
      if (i + 1 < text.size() && text[i + 1] >= kLowFirst && text[i + 1] <= kLowLast) {
        const char32_t c = kSupplementaryFirst + ((static_cast<char32_t>(unit - kHighFirst) << 10) |
                                                  static_cast<char32_t>(text[i + 1] - kLowFirst));
        Append(out, c);
        ++i;
      } else {
        // Only the unpaired unit is used up; the next one is examined on its own.
        Append(out, kReplacement);
      }
    } else if (unit >= kLowFirst && unit <= kLowLast) {
      Append(out, kReplacement);
    } else {
      Append(out, unit);
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    // Stays 0 for a byte that cannot start a character, such as a stray 0x80.
    size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
      minimum = kSupplementaryFirst;
    }
    // The length test keeps the loop from reading past the end.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (next & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogates are not
    // characters in UTF-8 either.
    if (valid && (c < minimum || c > kMaxCodePoint || (c >= kHighFirst && c <= kLowLast))) {
      valid = false;
    }
    if (valid) {
      Append(out, c);
      i += length;
    } else {
      Append(out, kReplacement);
      // Skips one byte only, so a valid character right behind is kept. A cut-off E2 82 at the end
      // gives two replacements.
      ++i;
    }
  }
  return out;
}

}  // namespace platform::database
