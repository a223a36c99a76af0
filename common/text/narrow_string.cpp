/*
 * Narrow text on top of TextBuffer<char>, which owns the block, its length and its capacity. The
 * methods here decide when a string has no buffer and turn failed allocations into result codes.
 * Assigning null or an empty CNarrowString frees the block, and c_str() hides from readers whether
 * there is one. Conversions to bytes or wide text fill an output object and leave this string as
 * it is.
 */
#include "common/text/narrow_string.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/text/byte_array.h"
#include "common/text/result_code.h"
#include "common/text/wide_string.h"
#include "platform/text/code_page.h"
#include "platform/text/wide_chars.h"

CNarrowString::CNarrowString(const char* text) {
  if (text != nullptr) text_.Assign(text);
}

CNarrowString::CNarrowString(std::string_view text) { text_.Assign(text); }

CNarrowString::CNarrowString(const CNarrowString& other) {
  if (!other.IsEmpty()) text_.Assign(other.View());
}

CNarrowString& CNarrowString::operator=(const CNarrowString& other) {
  // Equal pointers mean the same object or two strings without a buffer, since each block has one
  // owner.
  if (text_.Data() == other.text_.Data()) return *this;
  if (other.IsEmpty()) {
    Empty();
  } else {
    text_.Assign(other.View());
  }
  return *this;
}

CNarrowString& CNarrowString::operator=(const char* text) {
  // Only the start of the own text is caught here; a pointer further in goes to Assign, which
  // copies before it frees.
  if (text != nullptr && text == text_.Data()) return *this;
  if (text == nullptr) {
    Empty();
  } else {
    text_.Assign(text);
  }
  return *this;
}

const char* CNarrowString::c_str() const { return HasBuffer() ? text_.Data() : ""; }

int CNarrowString::Attach(char* buffer) {
  text_.Attach(buffer);
  return kCommonOk;
}

char* CNarrowString::Detach() { return text_.Detach(); }

int CNarrowString::FormatPassed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatV(format, args);
  va_end(args);
  return result;
}

int CNarrowString::FormatV(const char* format, va_list args) {
  return text_.Format(format, args) ? kCommonOk : kCommonOutOfMemory;
}

int CNarrowString::Trim() {
  // Trailing space goes first, in place, so that TrimLeft has less to copy.
  TrimRight();
  return TrimLeft();
}

int CNarrowString::TrimLeft() {
  const std::string_view text = View();
  size_t first = 0;
  while (first < text.size() && platform::IsNarrowSpace(text[first])) ++first;
  if (first == 0) return kCommonOk;
  // Through a copy: the rest lives in the buffer being replaced.
  const std::string rest(text.substr(first));
  return text_.Assign(rest) ? kCommonOk : kCommonOutOfMemory;
}

int CNarrowString::TrimRight() {
  const std::string_view text = View();
  size_t end = text.size();
  while (end > 0 && platform::IsNarrowSpace(text[end - 1])) --end;
  text_.Truncate(static_cast<int32_t>(end));
  return kCommonOk;
}

int CNarrowString::ToByteArray(CByteArray& out) const {
  // c_str() is never null, so an empty text still yields its one zero byte.
  const int32_t bytes = GetLength() + 1;
  if (out.SetSize(bytes) != kCommonOk) return kCommonOutOfMemory;
  std::memcpy(out.GetData(), c_str(), static_cast<size_t>(bytes));
  return kCommonOk;
}

int CNarrowString::AssignFromByteArray(const CByteArray& data) {
  if (data.GetSize() <= 0) {
    Empty();
    return kCommonOk;
  }
  const auto* bytes = reinterpret_cast<const char*>(data.GetData());
  // The scan is bounded by the size because the data may hold no zero byte: 'a', 'b', 0, 'c' gives
  // length 2, and so does 'a', 'b' alone.
  const size_t length = strnlen(bytes, static_cast<size_t>(data.GetSize()));
  return text_.Assign(std::string_view(bytes, length)) ? kCommonOk : kCommonOutOfMemory;
}

int CNarrowString::ToWide(CWideString& out, uint32_t code_page) const {
  // Emptied first, so that each early return below leaves an empty result.
  out.Empty();
  if (IsEmpty()) return kCommonOk;
  const std::optional<std::u16string> converted = platform::CodePageToWide(View(), code_page);
  if (!converted) return kCommonOk;
  out = CWideString(std::u16string_view(*converted));
  // A failed allocation gives an empty result, as a failed conversion does.
  if (out.GetLength() != static_cast<int32_t>(converted->size())) out.Empty();
  return kCommonOk;
}
