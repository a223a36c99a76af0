#include "zmprov/engine/error/narrow_to_wide.h"

#include <cstdint>

namespace zm {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kFirstSupplementary = 0x10000;

// Decodes one UTF-8 sequence at text[at]; advances at.
char32_t DecodeOne(std::string_view text, size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at++]);
  if (lead < 0x80) return lead;
  size_t extra = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, minimum = kFirstSupplementary;
  } else {
    return kReplacement;
  }
  for (size_t i = 0; i < extra; ++i) {
    if (at >= text.size() || (static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) {
      return kReplacement;
    }
    value = (value << 6) | (static_cast<uint8_t>(text[at++]) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return kReplacement;
  }
  return value;
}

}  // namespace

size_t NarrowToWideBounded(std::string_view text, std::span<char16_t> out) {
  size_t needed = 0;
  size_t written = 0;
  bool cut = out.empty();
  for (size_t at = 0; at < text.size();) {
    const char32_t c = DecodeOne(text, at);
    const size_t units = c >= kFirstSupplementary ? 2 : 1;
    needed += units;
    if (cut || written + units >= out.size()) {
      cut = true;
      continue;
    }
    if (units == 2) {
      const char32_t v = c - kFirstSupplementary;
      out[written++] = static_cast<char16_t>(0xD800 + (v >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out[written++] = static_cast<char16_t>(c);
    }
  }
  if (!out.empty()) out[written] = 0;
  return needed;
}

std::string WideToNarrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = kFirstSupplementary + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < kFirstSupplementary) {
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
  return out;
}

}  // namespace zm
