#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace zm {

// Bounded copies into a caller's buffer: always terminated when there is room, and always
// returning the full length that was asked for, so that callers can tell a cut.
size_t StrCopyN(char* destination, const char* source, size_t capacity);
size_t StrCatN(char* destination, const char* source, size_t capacity);
size_t WStrCopyN(char16_t* destination, const char16_t* source, size_t capacity);
size_t WStrCatN(char16_t* destination, const char16_t* source, size_t capacity);
char* StrCopyEnd(char* destination, const char* source);
char16_t* WStrCopyEnd(char16_t* destination, const char16_t* source);
// At most n characters (a 16-bit count; 0 counts as 65536), then a terminator.
char* StrCopyEndN(char* destination, const char* source, uint16_t n);
char16_t* WStrCopyEndN(char16_t* destination, const char16_t* source, uint16_t n);
const char* StrFindLast(const char* text, char c);
int HexDigitValue(char c);
size_t WStrLength(const char16_t* text);

// printf into a buffer; the result is the full length of the formatted text.
size_t BoundedFormat(char* buffer, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
size_t BoundedFormatV(char* buffer, size_t capacity, const char* format, va_list args);

// Appends within a capacity, terminated, counting every byte asked for.
class TextBuffer {
 public:
  TextBuffer(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void SetLength(size_t n) { length_ = n; }
  void Append(const char* text);
  void AppendBytes(const char* bytes, size_t n);
  void AppendChar(char c) { AppendBytes(&c, 1); }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void PrintfV(const char* format, va_list args);
  size_t Length() const { return length_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
};

// A builder with its own small formatter: %% %d %s %u %x; any other % sequence writes nothing.
class StringBuilder {
 public:
  StringBuilder(char* buffer, size_t capacity) : start_(buffer), cursor_(buffer), left_(capacity) {}
  void AppendBytes(const char* bytes, size_t n);
  void Append(const char* text);
  void AppendChar(char c) { AppendBytes(&c, 1); }
  void AppendUnsigned(uint64_t v) { AppendUnsignedRadix(v, 10); }
  void AppendUnsignedRadix(uint64_t v, unsigned radix);
  void AppendSigned(int64_t v);
  // Arguments: %d int, %s const char*, %u unsigned, %x unsigned.
  void Printf(const char* format, ...);
  size_t Length() const { return length_; }
  const char* Start() const { return start_; }

 private:
  char* start_;
  char* cursor_;
  size_t left_;
  size_t length_ = 0;
};

}  // namespace zm
