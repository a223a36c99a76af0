#include "vexa/core/text/native_path.h"

#include <cstdint>

namespace vo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kHighFirst = 0xD800;
constexpr char16_t kLowFirst = 0xDC00;
constexpr char16_t kLowLast = 0xDFFF;
constexpr char32_t kSurrogateBase = 0x10000;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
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

}  // namespace

static std::string ToUtf8(std::u16string_view path, bool as_path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    char32_t c = path[i];
    if (as_path && c == u'\\') c = u'/';
    if (c >= kHighFirst && c <= kLowLast) {
      const bool paired = c < kLowFirst && i + 1 < path.size() && path[i + 1] >= kLowFirst &&
                          path[i + 1] <= kLowLast;
      if (paired) {
        c = kSurrogateBase + ((c - kHighFirst) << 10) + (path[i + 1] - kLowFirst);
        ++i;
      } else {
        c = kReplacement;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string NativePath(std::u16string_view path) { return ToUtf8(path, true); }

std::string Utf8Text(std::u16string_view text) { return ToUtf8(text, false); }

std::u16string WidePath(std::string_view path) {
  std::u16string out;
  for (size_t i = 0; i < path.size();) {
    const auto lead = static_cast<uint8_t>(path[i]);
    char32_t c = kReplacement;
    size_t extra = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1Fu;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0Fu;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07u;
      extra = 3;
    }
    ++i;
    for (size_t k = 0; k < extra; ++k, ++i) {
      if (i >= path.size() || (static_cast<uint8_t>(path[i]) & 0xC0) != 0x80) {
        c = kReplacement;
        break;
      }
      c = (c << 6) | (static_cast<uint8_t>(path[i]) & 0x3Fu);
    }
    if (c >= kSurrogateBase) {
      c -= kSurrogateBase;
      out += static_cast<char16_t>(kHighFirst + (c >> 10));
      out += static_cast<char16_t>(kLowFirst + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

bool IsAbsoluteTableName(std::u16string_view name) {
  if (name.size() >= 2 && name[1] == u':') return true;
  return !name.empty() && (name[0] == u'\\' || name[0] == u'/');
}

}  // namespace vo
