#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "common/text/format_argument.h"
#include "common/text/text_buffer.h"

class CByteArray;
class CNarrowString;

// The libraries' owned UTF-16 text. A string may have no buffer at all, which reads as the
// empty text; copying always copies the characters, so two strings never share a buffer.
// Results are CommonResult codes (common/text/result_code.h); nothing throws.
//
// One behaviour callers rely on: a string without a buffer (default-constructed, emptied, or a
// copy of an empty string) compares unequal to the plain text u"", while it compares equal to
// any empty CWideString. Indexes are in UTF-16 code units and must not be negative.
class CWideString {
 public:
  CWideString() = default;
  // Copies the text; null gives the empty string (no buffer), u"" a buffer with no characters.
  CWideString(const char16_t* text);  // NOLINT(google-explicit-constructor): used as a value
  explicit CWideString(std::u16string_view text);
  // A deep copy; an empty source gives no buffer.
  CWideString(const CWideString& other);
  CWideString(CWideString&& other) noexcept = default;
  ~CWideString() = default;

  // A deep copy; an empty source leaves no buffer.
  CWideString& operator=(const CWideString& other);
  CWideString& operator=(CWideString&& other) noexcept = default;
  // Null empties; the string's own buffer is left as it is.
  CWideString& operator=(const char16_t* text);
  // Appending is amortised constant time. Null or an empty CWideString appends nothing; any
  // text, u"" too, gives a string without a buffer one.
  CWideString& operator+=(const char16_t* text);
  CWideString& operator+=(const CWideString& other);

  // Never null: an empty text when there is no buffer.
  const char16_t* c_str() const;
  operator const char16_t*() const { return c_str(); }  // NOLINT(google-explicit-constructor)
  std::u16string_view View() const { return text_.AsView(); }
  bool HasBuffer() const { return text_.HasBuffer(); }

  int32_t GetLength() const { return text_.Length(); }
  int32_t GetByteLength() const { return GetLength() * 2; }
  bool IsEmpty() const { return GetLength() == 0; }
  void Empty() { text_.Release(); }

  // Takes over a zero-terminated block allocated with `new char16_t[]` (null empties).
  int Attach(char16_t* buffer);
  // Hands out the buffer, which the caller releases with `delete[]`; null when there is none.
  // The string becomes empty.
  char16_t* Detach();
  // A buffer of n + 1 characters holding the old text cut to n characters, zero-filled after
  // it, for the caller to write; the length is counted again on next use. Null when memory
  // runs out.
  char16_t* GetBuffer(int32_t n);

  // printf-style formatting with the conversions of platform::FormatWideCounted (%s wide,
  // %S narrow, %ld 32 bits). A CWideString or CNarrowString argument passes its text; other
  // objects do not compile. kCommonOk, or kCommonOutOfMemory with the old text kept.
  template <typename... Args>
  int Format(const char16_t* format, const Args&... args) {
    return FormatPassed(format, FormatArgument(args)...);
  }
  int FormatV(const char16_t* format, va_list args);

  // Both without text 0; only this one without a buffer -1; only `text` null 1; otherwise the
  // sign of the code-unit comparison.
  int Compare(const char16_t* text) const;
  // 0 for the same buffer; both with buffers: the code-unit comparison; otherwise 0 when the
  // lengths are equal (no buffer against an empty buffer), else 1 when only this one has a
  // buffer and -1 when only the other has.
  int Compare(const CWideString& other) const;
  // As Compare(const char16_t*), ignoring case.
  int CompareNoCase(const char16_t* text) const;
  // This one without a buffer: 0 when the other has none either, else -1; otherwise the
  // case-insensitive comparison with the other's text.
  int CompareNoCase(const CWideString& other) const;
  bool operator==(const char16_t* text) const { return Compare(text) == 0; }
  bool operator!=(const char16_t* text) const { return Compare(text) != 0; }
  bool operator==(const CWideString& other) const { return Compare(other) == 0; }
  bool operator!=(const CWideString& other) const { return Compare(other) != 0; }
  // Ordering would otherwise compile as a comparison of buffer addresses; compare the texts
  // with Compare or View() instead.
  bool operator<(const CWideString&) const = delete;
  bool operator>(const CWideString&) const = delete;
  bool operator<=(const CWideString&) const = delete;
  bool operator>=(const CWideString&) const = delete;

  // Index of the first occurrence of `pattern` at or after `start`; kCommonNotFound when there
  // is none or `start` is not below the length. An empty pattern matches at `start`.
  int32_t Find(const char16_t* pattern, int32_t start = 0) const;
  // Index of the first white-space character at or after `start`, or kCommonNoWhitespace.
  int32_t FindWhitespace(int32_t start = 0) const;

  // The character at `index` (below the length); 0 without a buffer or past the end.
  char16_t GetAt(int32_t index) const;
  // kCommonNotFound when `index` is not below the length.
  int SetAt(int32_t index, char16_t c);

  // The first n characters (all when n exceeds the length; none when n <= 0).
  CWideString Left(int32_t n) const;
  // The same into `out`, which may be this string (the text is then cut in place).
  void Left(int32_t n, CWideString& out) const;
  // The last n characters (all when n exceeds the length).
  CWideString Right(int32_t n) const;
  void Right(int32_t n, CWideString& out) const;
  // `count` characters from `start`, cut at the end of the text; empty when `start` is not
  // below the length. `out` may be this string.
  void Mid(int32_t start, int32_t count, CWideString& out) const;
  // Removes `count` characters at `start` (cut at the end of the text); kCommonNotFound when
  // either is negative or `start` is beyond the length.
  int Delete(int32_t start, int32_t count);
  // Remove the first / last n characters (n <= 0 nothing; n >= length empties).
  int TruncateLeft(int32_t n);
  int TruncateRight(int32_t n);

  // Remove the leading / trailing run of characters that occur in `set`.
  int TrimLeft(const char16_t* set);
  int TrimRight(const char16_t* set);
  // Remove white space (platform::IsWideSpace): trailing then leading, or one side.
  int TrimWhitespace();
  int TrimLeftWhitespace();
  int TrimRightWhitespace();

  // Case mapping in place by the built-in table of platform::ToUpperWide / ToLowerWide.
  int MakeUpper();
  int MakeLower();

  // Replaces every occurrence of `what` (case-sensitive, left to right, not overlapping) by
  // `with`. An empty or null `what` changes nothing.
  int Replace(const char16_t* what, const char16_t* with);

  // The characters and a zero terminator, 2 x length + 2 bytes, replace the array's contents.
  int ToByteArray(CByteArray& out) const;
  // The array's bytes as UTF-16 text, which ends at the first zero character or at the end of
  // the data, whichever comes first (an odd last byte is ignored). An empty array empties.
  int AssignFromByteArray(const CByteArray& data);
  // The text in `code_page` (0 is the ANSI code page, 65001 UTF-8). An empty string or an
  // unknown code page gives an empty result, as does a failed allocation. Returns kCommonOk.
  int ToNarrow(CNarrowString& out, uint32_t code_page) const;

 private:
  int FormatPassed(const char16_t* format, ...);
  bool AssignView(std::u16string_view text);
  // A piece of some text, given no buffer when it is empty, as a copy of an empty string is.
  void AssignPiece(std::u16string_view piece);

  TextBuffer<char16_t> text_;
};

// A string passes its text to a Format call.
inline const char16_t* FormatArgument(const CWideString& text) { return text.c_str(); }
