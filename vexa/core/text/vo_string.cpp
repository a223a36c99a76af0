#include "vexa/core/text/vo_string.h"

#include <array>
#include <span>

#include "platform/random.h"
#include "platform/text/wide_chars.h"

namespace vo {
namespace {

constexpr size_t kGuidBytes = 16;
constexpr size_t kGuidDigits = 32;
constexpr size_t kGuidGroups[] = {4, 12, 20, 28};
constexpr char16_t kHexDigits[] = u"0123456789abcdef";

}  // namespace

std::u16string DecimalText(int64_t value) {
  const std::string narrow = std::to_string(value);
  return std::u16string(narrow.begin(), narrow.end());
}

std::u16string ReplaceAllText(std::u16string text, std::u16string_view from,
                              std::u16string_view to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::u16string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

char16_t LowerChar(char16_t c) { return platform::ToLowerWide(c); }

std::u16string LowerText(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = LowerChar(c);
  return out;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

std::u16string SanitizeName(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    // Letters are the characters that have a case in the platform's table.
    const bool digit = c >= u'0' && c <= u'9';
    const bool letter = platform::ToLowerWide(c) != platform::ToUpperWide(c);
    if (!digit && !letter) c = u'_';
  }
  return out;
}

bool IsUnusableGuidText(std::u16string_view text) {
  if (text.size() != kGuidDigits) return true;
  for (size_t group : kGuidGroups) {
    if (text[group] == u'f' && (text[group + 2] == u'7' || text[group + 2] == u'f') &&
        text[group + 3] == u'f') {
      return true;
    }
  }
  return false;
}

std::u16string CreateGuidText() {
  for (;;) {
    std::array<uint8_t, kGuidBytes> bytes{};
    if (platform::FillRandom(std::as_writable_bytes(std::span(bytes))) !=
        platform::SystemError::kSuccess) {
      return u"";
    }
    std::u16string text;
    for (uint8_t b : bytes) {
      text += kHexDigits[b >> 4];
      text += kHexDigits[b & 0x0F];
    }
    if (!IsUnusableGuidText(text)) return text;
  }
}

CvoString::CvoString(int32_t value) : text_(DecimalText(value)) {}

char16_t CvoString::GetAt(int32_t index) const {
  if (index < 0 || index >= GetLength()) return 0;
  return (*text_)[static_cast<size_t>(index)];
}

CvoString& CvoString::operator=(const char16_t* text) {
  if (text == nullptr || IsEqual(text)) return *this;
  text_ = std::u16string(text);
  return *this;
}

CvoString& CvoString::operator=(std::u16string_view text) {
  text_ = std::u16string(text);
  return *this;
}

CvoString CvoString::operator+(std::u16string_view other) const {
  CvoString out(View());
  out.text_->append(other);
  return out;
}

CvoString& CvoString::operator+=(std::u16string_view other) {
  *this = *this + other;
  return *this;
}

bool CvoString::IsEqual(const char16_t* text) const {
  if (text == nullptr || !text_) return false;
  return *text_ == text;
}

int32_t CvoString::Find(std::u16string_view text, int32_t start) const {
  if (start < 0 || start > GetLength()) return -1;
  const size_t at = View().find(text, static_cast<size_t>(start));
  return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t CvoString::ReverseFind(std::u16string_view text, int32_t start) const {
  if (start < 0 || start > GetLength()) return -1;
  const size_t at = View().rfind(text, static_cast<size_t>(start));
  return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

CvoString CvoString::Mid(int32_t start, int32_t count) const {
  if (count < 1 || start < 0 || start + count > GetLength()) return CvoString();
  return CvoString(View().substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

void CvoString::Delete(int32_t start, int32_t count) {
  if (start < 0 || start > GetLength()) return;
  const int32_t n = std::min(count, GetLength() - start);
  if (n < 1) return;
  text_->erase(static_cast<size_t>(start), static_cast<size_t>(n));
}

void CvoString::MakeLower() {
  if (text_) *text_ = LowerText(*text_);
}

CvoString CvoString::ToLower() const { return CvoString(LowerText(View())); }

void CvoString::AddBackslash() {
  if (!text_) text_ = std::u16string();
  if (text_->empty() || text_->back() != u'\\') *text_ += u'\\';
}

}  // namespace vo
