#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "common/text/format_argument.h"
#include "common/text/text_buffer.h"

class CByteArray;
class CWideString;

// The narrow twin of CWideString: owned 8-bit text, which may have no buffer (the empty text).
// Copying copies the characters. Results are CommonResult codes; nothing throws.
class CNarrowString {
 public:
  CNarrowString() = default;
  // Copies the text; null gives the empty string.
  CNarrowString(const char* text);  // NOLINT(google-explicit-constructor): used as a value
  explicit CNarrowString(std::string_view text);
  CNarrowString(const CNarrowString& other);
  CNarrowString(CNarrowString&& other) noexcept = default;
  ~CNarrowString() = default;

  CNarrowString& operator=(const CNarrowString& other);
  CNarrowString& operator=(CNarrowString&& other) noexcept = default;
  // Copies a zero-terminated text; null empties.
  CNarrowString& operator=(const char* text);

  // Never null.
  const char* c_str() const;
  operator const char*() const { return c_str(); }  // NOLINT(google-explicit-constructor)
  std::string_view View() const { return text_.AsView(); }
  bool HasBuffer() const { return text_.HasBuffer(); }

  // Comparisons would otherwise compile as comparisons of buffer addresses; compare View()s.
  bool operator==(const CNarrowString&) const = delete;
  bool operator!=(const CNarrowString&) const = delete;
  bool operator<(const CNarrowString&) const = delete;

  int32_t GetLength() const { return text_.Length(); }
  bool IsEmpty() const { return GetLength() == 0; }
  void Empty() { text_.Release(); }

  // Takes over a zero-terminated block allocated with `new char[]` (null empties).
  int Attach(char* buffer);
  // Hands out the buffer (release with `delete[]`), null when there is none; becomes empty.
  char* Detach();

  // printf-style formatting with the conversions of platform::FormatNarrowCounted (%s narrow,
  // %S wide). A CNarrowString or CWideString argument passes its text. kCommonOk, or
  // kCommonOutOfMemory with the old text kept.
  template <typename... Args>
  int Format(const char* format, const Args&... args) {
    return FormatPassed(format, FormatArgument(args)...);
  }
  int FormatV(const char* format, va_list args);

  // Remove white space (platform::IsNarrowSpace): both ends (trailing first), or one side.
  int Trim();
  int TrimLeft();
  int TrimRight();

  // The bytes and a zero terminator, length + 1 bytes, replace the array's contents.
  int ToByteArray(CByteArray& out) const;
  // The array's bytes as text, which ends at the first zero byte or at the end of the data.
  int AssignFromByteArray(const CByteArray& data);
  // The text read in `code_page` (0 is the ANSI code page, 65001 UTF-8). Empty text or an
  // unknown code page gives an empty result, as does a failed allocation. Returns kCommonOk.
  int ToWide(CWideString& out, uint32_t code_page) const;

 private:
  int FormatPassed(const char* format, ...);
  TextBuffer<char> text_;
};

// A string passes its text to a Format call.
inline const char* FormatArgument(const CNarrowString& text) { return text.c_str(); }
