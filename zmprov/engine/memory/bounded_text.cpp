/*
 * Copies, joins and formats text in buffers the caller supplies. Functions that take a capacity
 * return the full length asked for, and the two builders keep counting after writing stops, so a
 * length at or above the capacity means a cut. TextBuffer writes at its running length, while
 * StringBuilder moves a cursor and counts down the space left. The End copies return the address
 * of the terminator, ready for the next copy.
 */
#include "zmprov/engine/memory/bounded_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zm {
namespace {

constexpr uint32_t kEndNWrap = 65536;
constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

size_t WStrLength(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// "hello" into a capacity of 4 leaves "hel" and returns 5. A capacity of 0 writes nothing, not
// even the terminator.
size_t StrCopyN(char* destination, const char* source, size_t capacity) {
  const size_t length = std::strlen(source);
  if (capacity == 0) return length;
  const size_t n = std::min(length, capacity - 1);
  std::memcpy(destination, source, n);
  destination[n] = '\0';
  return length;
}

// The search stops at capacity, so a destination with no terminator inside it is left untouched.
// Otherwise "ab" plus "cdef" in 5 bytes gives "abcd" and returns 6.
size_t StrCatN(char* destination, const char* source, size_t capacity) {
  const size_t existing = strnlen(destination, capacity);
  const size_t length = std::strlen(source);
  if (existing < capacity) StrCopyN(destination + existing, source, capacity - existing);
  return existing + length;
}

size_t WStrCopyN(char16_t* destination, const char16_t* source, size_t capacity) {
  const size_t length = WStrLength(source);
  if (capacity == 0) return length;
  const size_t n = std::min(length, capacity - 1);
  std::copy_n(source, n, destination);
  destination[n] = 0;
  return length;
}

size_t WStrCatN(char16_t* destination, const char16_t* source, size_t capacity) {
  size_t existing = 0;
  while (existing < capacity && destination[existing] != 0) ++existing;
  const size_t length = WStrLength(source);
  if (existing < capacity) WStrCopyN(destination + existing, source, capacity - existing);
  return existing + length;
}

char* StrCopyEnd(char* destination, const char* source) {
  const size_t n = std::strlen(source);
  std::memcpy(destination, source, n + 1);
  return destination + n;
}

char16_t* WStrCopyEnd(char16_t* destination, const char16_t* source) {
  const size_t n = WStrLength(source);
  std::copy_n(source, n + 1, destination);
  return destination + n;
}

// The destination needs room for the limit plus a terminator, 65537 bytes when n is 0.
char* StrCopyEndN(char* destination, const char* source, uint16_t n) {
  const size_t limit = n == 0 ? kEndNWrap : n;
  size_t i = 0;
  for (; i < limit && source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination + i;
}

char16_t* WStrCopyEndN(char16_t* destination, const char16_t* source, uint16_t n) {
  const size_t limit = n == 0 ? kEndNWrap : n;
  size_t i = 0;
  for (; i < limit && source[i] != 0; ++i) destination[i] = source[i];
  destination[i] = 0;
  return destination + i;
}

const char* StrFindLast(const char* text, char c) { return std::strrchr(text, c); }

// A character that is no hex digit gives 0, the same as '0', so the result alone cannot tell them
// apart.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

size_t BoundedFormatV(char* buffer, size_t capacity, const char* format, va_list args) {
  const int n = std::vsnprintf(buffer, capacity, format, args);
  return n < 0 ? 0 : static_cast<size_t>(n);
}

size_t BoundedFormat(char* buffer, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = BoundedFormatV(buffer, capacity, format, args);
  va_end(args);
  return n;
}

// With capacity 8 and length 6, appending five bytes writes one and takes length_ to 11. A cut
// leaves length_ at the capacity or beyond, so later appends cannot write after the gap.
void TextBuffer::AppendBytes(const char* bytes, size_t n) {
  if (capacity_ > 0 && length_ < capacity_) {
    const size_t fit = std::min(n, capacity_ - 1 - length_);
    std::memcpy(buffer_ + length_, bytes, fit);
    buffer_[length_ + fit] = '\0';
  }
  length_ += n;
}

void TextBuffer::Append(const char* text) { AppendBytes(text, std::strlen(text)); }

void TextBuffer::PrintfV(const char* format, va_list args) {
  const size_t room = length_ < capacity_ ? capacity_ - length_ : 0;
  char scratch[1];
  // Without room the size passed is 0, so vsnprintf only counts and scratch is not written.
  const int n =
      std::vsnprintf(room > 0 ? buffer_ + length_ : scratch, room > 0 ? room : 0, format, args);
  if (n > 0) length_ += static_cast<size_t>(n);
}

void TextBuffer::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintfV(format, args);
  va_end(args);
}

// left_ includes the terminator's byte, so once above 0 it does not fall below 1 and the
// terminator still fits.
void StringBuilder::AppendBytes(const char* bytes, size_t n) {
  length_ += n;
  if (left_ == 0) return;
  const size_t fit = std::min(n, left_ - 1);
  std::memcpy(cursor_, bytes, fit);
  cursor_ += fit;
  left_ -= fit;
  *cursor_ = '\0';
}

void StringBuilder::Append(const char* text) { AppendBytes(text, std::strlen(text)); }

void StringBuilder::AppendUnsignedRadix(uint64_t v, unsigned radix) {
  // The clamp keeps the digit index within kDigits and rules out division by zero; base 2 needs at
  // most 64 of the 72 places.
  radix = std::clamp(radix, 2u, 16u);
  char digits[72];
  size_t n = 0;
  do {
    digits[n++] = kDigits[v % radix];
    v /= radix;
  } while (v != 0);
  std::reverse(digits, digits + n);
  AppendBytes(digits, n);
}

void StringBuilder::AppendSigned(int64_t v) {
  if (v < 0) {
    AppendChar('-');
    // Negating as unsigned also works for the lowest int64_t, which has no positive counterpart.
    AppendUnsigned(uint64_t{0} - static_cast<uint64_t>(v));
    return;
  }
  AppendUnsigned(static_cast<uint64_t>(v));
}

void StringBuilder::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      AppendChar(*p);
      continue;
    }
    ++p;
    switch (*p) {
      case '%':
        AppendChar('%');
        break;
      case 'd':
        AppendSigned(va_arg(args, int));
        break;
      case 's':
        Append(va_arg(args, const char*));
        break;
      case 'u':
        AppendUnsigned(va_arg(args, unsigned));
        break;
      case 'x':
        AppendUnsignedRadix(va_arg(args, unsigned), 16);
        break;
      case '\0':
        // Stepping back lets the loop's own increment land on the terminator after a lone % at the
        // end.
        --p;
        break;
      default:
        break;
    }
  }
  va_end(args);
}

}  // namespace zm
