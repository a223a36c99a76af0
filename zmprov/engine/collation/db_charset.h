#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zm {

// Text in the database character set (UTF-8 or the ANSI code page) and its conversions to and
// from UTF-16. Outputs are cut at whole characters.

inline constexpr uint32_t kUtf8CodePage = 65001;
// Sets the process's ANSI code page (65001 unless the platform setting names another).
// Single-byte code pages convert through the built-in collation record of that code page.
void SetAnsiCodePage(uint32_t code_page);

// The character-set name of a code page as the synchronization server is told it: "UTF-8" for
// 65001, "windows-1252" for a page it has no name for. Without an argument, the ANSI code page's.
const char* AnsiCodePageCharsetName(uint32_t code_page);
const char* AnsiCodePageCharsetName();

bool DatabaseIsUtf8();
// Bytes of the character whose lead byte is given, in the database character set.
int DbCharLength(const uint8_t* lead);
using CharLengthFunction = int (*)(const uint8_t* lead);
int Utf8CharLength(const uint8_t* lead);

// Copies whole characters; `truncated` reports a character that did not fit.
size_t CopyWholeChars(uint8_t* out, size_t out_size, const uint8_t* in, uint32_t length,
                      bool terminate, bool* truncated, CharLengthFunction char_length);
// The byte count of the longest prefix of whole characters within `limit` bytes.
size_t WholeCharPrefix(const uint8_t* text, size_t length, size_t limit);

size_t WideToDbCharLength(const char16_t* text, uint32_t units);
size_t DbToWideCharLength(const uint8_t* text, uint32_t length);
size_t WideToDbChars(uint8_t* out, size_t out_size, const char16_t* in, uint32_t units,
                     bool terminate, size_t* consumed);
size_t DbToWideChars(char16_t* out, size_t out_units, const uint8_t* in, uint32_t length,
                     bool terminate, size_t* consumed);
size_t WideToAnsiBuf(uint8_t* out, size_t out_size, const char16_t* in, uint32_t units,
                     bool terminate, size_t* consumed);
size_t AnsiToWideBuf(char16_t* out, size_t out_units, const uint8_t* in, uint32_t length,
                     bool terminate, size_t* consumed);
// ANSI text to UTF-16, bounded and terminated; returns the units the whole text needs + 1.
size_t CopyAnsiToWide(char16_t* out, size_t capacity, const uint8_t* in, uint32_t length);

// A counted string (u16 length, then the bytes) of a text; length kNulTerminated for a
// NUL-terminated one. Texts longer than 65535 bytes are cut at a whole character.
std::string MakeCountedString(const char* text, uint32_t length);

// Holds a UTF-16 argument of an interface call and converts it once on request.
class WideStringArg {
 public:
  explicit WideStringArg(const char16_t* text) : text_(text) {}
  // Null when there is no argument.
  const char* ToDatabaseCharset();
  const char* ToAnsi();

 private:
  const char16_t* text_;
  std::string database_;
  std::string ansi_;
  bool have_database_ = false;
  bool have_ansi_ = false;
};

}  // namespace zm
