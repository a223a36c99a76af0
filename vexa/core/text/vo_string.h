#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

// The owned wide text of the object-call layer. A text may be absent (made from no text);
// every read treats an absent text like an empty one.
class CvoString {
 public:
  CvoString() : text_(std::u16string()) {}
  CvoString(const char16_t* text) {  // NOLINT: converts like the texts it wraps
    if (text != nullptr) text_ = std::u16string(text);
  }
  CvoString(std::u16string_view text) : text_(std::u16string(text)) {}  // NOLINT
  explicit CvoString(int32_t value);
  explicit CvoString(char16_t c) : text_(std::u16string(1, c)) {}

  int32_t GetLength() const { return text_ ? static_cast<int32_t>(text_->size()) : 0; }
  char16_t GetAt(int32_t index) const;
  // The text, empty when absent.
  std::u16string_view View() const { return text_ ? std::u16string_view(*text_) : u""; }
  const char16_t* c_str() const { return text_ ? text_->c_str() : nullptr; }

  void Empty() { text_ = std::u16string(); }
  // Assigning an absent text changes nothing.
  CvoString& operator=(const char16_t* text);
  CvoString& operator=(std::u16string_view text);
  CvoString operator+(std::u16string_view other) const;
  CvoString& operator+=(std::u16string_view other);

  bool IsEqual(const char16_t* text) const;
  bool operator==(const CvoString& other) const {
    return text_.has_value() && other.text_.has_value() && *text_ == *other.text_;
  }

  int32_t Find(std::u16string_view text, int32_t start = 0) const;
  int32_t ReverseFind(std::u16string_view text, int32_t start) const;
  CvoString Mid(int32_t start, int32_t count) const;
  void Delete(int32_t start, int32_t count);
  void MakeLower();
  CvoString ToLower() const;
  void AddBackslash();

 private:
  std::optional<std::u16string> text_;
};

// Lower-cases by the platform's case table; names of parameters and tables compare so.
char16_t LowerChar(char16_t c);
std::u16string LowerText(std::u16string_view text);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);

// One character per input character: letters and digits stay, everything else becomes "_".
std::u16string SanitizeName(std::u16string_view text);

// 32 lower-case hex digits of a fresh random GUID, drawn again while IsUnusableGuidText
// rejects it. Empty when no random bytes can be had.
std::u16string CreateGuidText();
bool IsUnusableGuidText(std::u16string_view text);

// Decimal text of a number.
std::u16string DecimalText(int64_t value);

// `text` with every occurrence of `from` replaced by `to`, left to right; the replacements are
// not searched again.
std::u16string ReplaceAllText(std::u16string text, std::u16string_view from,
                              std::u16string_view to);

}  // namespace vo
