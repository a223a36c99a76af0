#pragma once

#include <string>
#include <string_view>

namespace platform {

// ASCII letters and digits alone, whatever the locale and the case table: for the words that
// protocols, parameter lists and built-in names define (header names, "wm2", option keys,
// collation names), which match without regard to case while other letters must match exactly,
// and for the characters that names of files and URLs keep as they are.

template <typename Char>
constexpr bool IsAsciiLetter(Char c) {
  return (c >= Char{'A'} && c <= Char{'Z'}) || (c >= Char{'a'} && c <= Char{'z'});
}

template <typename Char>
constexpr bool IsAsciiDigit(Char c) {
  return c >= Char{'0'} && c <= Char{'9'};
}

template <typename Char>
constexpr bool IsAsciiLetterOrDigit(Char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c);
}

// Blank, tab, line feed, vertical tab, form feed and carriage return.
template <typename Char>
constexpr bool IsAsciiSpace(Char c) {
  return c == Char{' '} || (c >= Char{'\t'} && c <= Char{'\r'});
}

template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= Char{'A'} && c <= Char{'Z'} ? static_cast<Char>(c - Char{'A'} + Char{'a'}) : c;
}

template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return c >= Char{'a'} && c <= Char{'z'} ? static_cast<Char>(c - Char{'a'} + Char{'A'}) : c;
}

template <typename Char>
constexpr bool AsciiEqualsIgnoringCase(std::basic_string_view<Char> a,
                                       std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

template <typename Char>
std::basic_string<Char> AsciiLowerText(std::basic_string_view<Char> text) {
  std::basic_string<Char> lower(text);
  for (Char& c : lower) c = AsciiLower(c);
  return lower;
}

template <typename Char>
std::basic_string<Char> AsciiUpperText(std::basic_string_view<Char> text) {
  std::basic_string<Char> upper(text);
  for (Char& c : upper) c = AsciiUpper(c);
  return upper;
}

// The forms that take strings and literals as well as views.
constexpr bool AsciiEqualsIgnoringCase(std::string_view a, std::string_view b) {
  return AsciiEqualsIgnoringCase<char>(a, b);
}
constexpr bool AsciiEqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return AsciiEqualsIgnoringCase<char16_t>(a, b);
}
inline std::string AsciiLowerText(std::string_view text) { return AsciiLowerText<char>(text); }
inline std::u16string AsciiLowerText(std::u16string_view text) {
  return AsciiLowerText<char16_t>(text);
}
inline std::string AsciiUpperText(std::string_view text) { return AsciiUpperText<char>(text); }
inline std::u16string AsciiUpperText(std::u16string_view text) {
  return AsciiUpperText<char16_t>(text);
}

}  // namespace platform
