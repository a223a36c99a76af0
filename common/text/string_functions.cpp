/*
 * Stateless functions on zero-terminated texts: each deals with null first, by returning early or
 * by reading it as empty, and then does the work itself or hands it to a library or platform call.
 */
#include "common/text/string_functions.h"

#include <cstring>

#include "platform/text/wide_chars.h"

namespace {

const char16_t* OrEmpty(const char16_t* text) { return text == nullptr ? u"" : text; }

}  // namespace

size_t SafeStrLen(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

size_t SafeWcsLen(const char16_t* text) { return text == nullptr ? 0 : platform::WideLength(text); }

char* StrCpy(char* destination, const char* source) {
  if (destination == nullptr) return nullptr;
  if (source == nullptr) source = "";
  // The extra byte is the terminator; the two blocks must not overlap.
  std::memcpy(destination, source, std::strlen(source) + 1);
  return destination;
}

char16_t* WcsCpy(char16_t* destination, const char16_t* source) {
  if (destination == nullptr) return nullptr;
  source = OrEmpty(source);
  size_t i = 0;
  // The test comes after the copy so that the terminator is written too: "ab" takes three writes.
  do {
    destination[i] = source[i];
  } while (source[i++] != 0);
  return destination;
}

char16_t* WcsCat(char16_t* destination, const char16_t* source) {
  if (destination == nullptr) return nullptr;
  // Writing starts on the old terminator, so `source` must not be part of `destination`: its end
  // would be overwritten before it is reached.
  WcsCpy(destination + platform::WideLength(destination), source);
  return destination;
}

int WcsCmp(const char16_t* a, const char16_t* b) {
  return platform::CompareWide(OrEmpty(a), OrEmpty(b));
}

int WcsICmp(const char16_t* a, const char16_t* b) {
  return platform::CompareWideNoCase(OrEmpty(a), OrEmpty(b));
}

char16_t* WcsUpr(char16_t* text) {
  if (text == nullptr) return nullptr;
  for (char16_t* p = text; *p != 0; ++p) *p = platform::ToUpperWide(*p);
  return text;
}

const char16_t* WcsStr(const char16_t* text, const char16_t* pattern) {
  if (text == nullptr) return nullptr;
  return platform::FindWide(text, OrEmpty(pattern));
}
