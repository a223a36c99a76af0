/*
 * Wide text on top of TextBuffer<char16_t>. Deleting, trimming and case changes work in place,
 * while Replace is handed to the split and join functions. A string can have no buffer or a buffer
 * with just a terminator; both have length 0, but a comparison with a pointer tells them apart, so
 * it matters which of the two a method leaves behind. Searches return an index or a negative
 * result code, and conversions fill an output object.
 */
#include "common/text/wide_string.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "common/text/byte_array.h"
#include "common/text/narrow_string.h"
#include "common/text/result_code.h"
#include "common/text/split_join.h"
#include "platform/text/code_page.h"
#include "platform/text/wide_chars.h"

namespace {

bool InSet(char16_t c, const char16_t* set) {
  if (set == nullptr) return false;
  for (; *set != 0; ++set) {
    if (*set == c) return true;
  }
  return false;
}

// Sign of a comparison when at most one side has a text: both none 0, only ours none -1.
int CompareMissing(bool ours_missing, bool theirs_missing) {
  if (ours_missing && theirs_missing) return 0;
  return ours_missing ? -1 : 1;
}

}  // namespace

CWideString::CWideString(const char16_t* text) {
  // Null leaves no buffer, while "" gets one that holds just the terminator.
  if (text != nullptr) AssignView(text);
}

CWideString::CWideString(std::u16string_view text) { AssignView(text); }

CWideString::CWideString(const CWideString& other) {
  // The copy of an empty string has no buffer, even when the original has one.
  if (!other.IsEmpty()) AssignView(other.View());
}

CWideString& CWideString::operator=(const CWideString& other) {
  if (text_.Data() == other.text_.Data()) return *this;
  if (other.IsEmpty()) {
    Empty();
  } else {
    AssignView(other.View());
  }
  return *this;
}

CWideString& CWideString::operator=(const char16_t* text) {
  if (text != nullptr && text == text_.Data()) return *this;
  if (text == nullptr) {
    Empty();
  } else {
    AssignView(text);
  }
  return *this;
}

CWideString& CWideString::operator+=(const char16_t* text) {
  if (text == nullptr) return *this;
  // Appending even an empty text gives a string without a buffer one.
  if (HasBuffer()) {
    // The text may be this string's own; Append copies it before the block is replaced.
    text_.Append(text);
  } else {
    AssignView(text);
  }
  return *this;
}

CWideString& CWideString::operator+=(const CWideString& other) {
  // Unlike the pointer form, an empty argument creates no buffer here.
  if (!other.IsEmpty()) text_.Append(other.View());
  return *this;
}

const char16_t* CWideString::c_str() const { return HasBuffer() ? text_.Data() : u""; }

bool CWideString::AssignView(std::u16string_view text) { return text_.Assign(text); }

void CWideString::AssignPiece(std::u16string_view piece) {
  if (piece.empty()) {
    Empty();
  } else {
    AssignView(piece);
  }
}

int CWideString::Attach(char16_t* buffer) {
  text_.Attach(buffer);
  return kCommonOk;
}

char16_t* CWideString::Detach() { return text_.Detach(); }

char16_t* CWideString::GetBuffer(int32_t n) {
  // The maximum is refused because n + 1 would overflow.
  if (n < 0 || n == std::numeric_limits<int32_t>::max()) return nullptr;
  // Room for n characters and the terminator: GetBuffer(3) on "hello" returns a block holding
  // "hel". Fill it before the next call that reads the length, since the count made then is kept.
  return text_.Replace(n + 1);
}

int CWideString::FormatPassed(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatV(format, args);
  va_end(args);
  return result;
}

int CWideString::FormatV(const char16_t* format, va_list args) {
  return text_.Format(format, args) ? kCommonOk : kCommonOutOfMemory;
}

int CWideString::Compare(const char16_t* text) const {
  // No buffer and "" differ here: a string without a buffer compared with "" gives -1.
  if (!HasBuffer() || text == nullptr) return CompareMissing(!HasBuffer(), text == nullptr);
  return platform::CompareWide(text_.Data(), text);
}

int CWideString::Compare(const CWideString& other) const {
  if (text_.Data() == other.text_.Data()) return 0;
  if (HasBuffer() && other.HasBuffer()) return platform::CompareWide(text_.Data(), other.c_str());
  // Exactly one side has a buffer at this point, as two missing ones returned 0 above. Equal
  // lengths then mean that both are empty, so this form, unlike the pointer one, treats no buffer
  // and "" as the same.
  if (GetLength() == other.GetLength()) return 0;
  return HasBuffer() ? 1 : -1;
}

int CWideString::CompareNoCase(const char16_t* text) const {
  if (!HasBuffer() || text == nullptr) return CompareMissing(!HasBuffer(), text == nullptr);
  return platform::CompareWideNoCase(text_.Data(), text);
}

int CWideString::CompareNoCase(const CWideString& other) const {
  if (!HasBuffer()) return other.HasBuffer() ? -1 : 0;
  return platform::CompareWideNoCase(text_.Data(), other.c_str());
}

int32_t CWideString::Find(const char16_t* pattern, int32_t start) const {
  // A start at the end is already out of range: an empty pattern is found in "ab" from 0 and from
  // 1, but not from 2. Callers must test for a negative result, as the failure value is not -1.
  if (start < 0 || start >= GetLength() || pattern == nullptr) return kCommonNotFound;
  const size_t at = View().find(pattern, static_cast<size_t>(start));
  return at == std::u16string_view::npos ? kCommonNotFound : static_cast<int32_t>(at);
}

int32_t CWideString::FindWhitespace(int32_t start) const {
  if (start < 0) return kCommonNoWhitespace;
  const std::u16string_view text = View();
  // A start past the end skips the loop and gives the same result as no match.
  for (size_t i = static_cast<size_t>(start); i < text.size(); ++i) {
    if (platform::IsWideSpace(text[i])) return static_cast<int32_t>(i);
  }
  return kCommonNoWhitespace;
}

char16_t CWideString::GetAt(int32_t index) const {
  if (index < 0 || index >= GetLength()) return 0;
  return text_.Data()[index];
}

int CWideString::SetAt(int32_t index, char16_t c) {
  // The terminator's index, GetLength(), is refused too, so it cannot be overwritten.
  if (index < 0 || index >= GetLength()) return kCommonNotFound;
  text_.Data()[index] = c;
  return kCommonOk;
}

CWideString CWideString::Left(int32_t n) const {
  CWideString out;
  Left(n, out);
  return out;
}

void CWideString::Left(int32_t n, CWideString& out) const {
  if (n <= 0) {
    out.Empty();
  } else if (&out == this) {
    // Cuts in place without allocating; an n past the end changes nothing.
    out.text_.Truncate(n);
  } else {
    out.AssignPiece(View().substr(0, static_cast<size_t>(n)));
  }
}

CWideString CWideString::Right(int32_t n) const {
  CWideString out;
  Right(n, out);
  return out;
}

void CWideString::Right(int32_t n, CWideString& out) const {
  // Right(2) of "hello" is Mid(3, 2), "lo"; with n = 9 the start is held at 0 and Mid takes just
  // the five characters there are.
  Mid(std::max(GetLength() - n, 0), n, out);
}

void CWideString::Mid(int32_t start, int32_t count, CWideString& out) const {
  // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "hello" gives "hel".
  start = std::max(start, 0);
  if (start >= GetLength() || count <= 0) {
    out.Empty();
    return;
  }
  // Through a copy: `out` may be this string.
  const std::u16string piece(View().substr(static_cast<size_t>(start), static_cast<size_t>(count)));
  out.AssignPiece(piece);
}

int CWideString::Delete(int32_t start, int32_t count) {
  const int32_t length = GetLength();
  if (start < 0 || count < 0 || start > length) return kCommonNotFound;
  // Measured against what is left, since start + count could overflow.
  const int32_t removed = std::min(count, length - start);
  // Also the way out for a string without a buffer, whose data pointer is null.
  if (removed == 0) return kCommonOk;
  char16_t* data = text_.Data();
  // The range includes the terminator: Delete(1, 2) on "hello" moves "lo" and its zero from index
  // 3 to 1, giving "hlo". A forward copy is right because the target lies before the source.
  std::copy(data + start + removed, data + length + 1, data + start);
  // The cached length is still the old one until this call stores the new.
  text_.Truncate(length - removed);
  return kCommonOk;
}

int CWideString::TruncateLeft(int32_t n) {
  if (n <= 0) return kCommonOk;
  // Removing everything frees the block; Delete would leave a lone terminator.
  if (n >= GetLength()) {
    Empty();
    return kCommonOk;
  }
  return Delete(0, n);
}

int CWideString::TruncateRight(int32_t n) {
  if (n <= 0) return kCommonOk;
  if (n >= GetLength()) {
    Empty();
    return kCommonOk;
  }
  text_.Truncate(GetLength() - n);
  return kCommonOk;
}

int CWideString::TrimLeft(const char16_t* set) {
  const std::u16string_view text = View();
  size_t first = 0;
  while (first < text.size() && InSet(text[first], set)) ++first;
  return Delete(0, static_cast<int32_t>(first));
}

int CWideString::TrimRight(const char16_t* set) {
  const std::u16string_view text = View();
  size_t end = text.size();
  while (end > 0 && InSet(text[end - 1], set)) --end;
  text_.Truncate(static_cast<int32_t>(end));
  return kCommonOk;
}

int CWideString::TrimWhitespace() {
  // Right end first, so that the left trim has fewer characters to move.
  TrimRightWhitespace();
  return TrimLeftWhitespace();
}

int CWideString::TrimLeftWhitespace() {
  const std::u16string_view text = View();
  size_t first = 0;
  while (first < text.size() && platform::IsWideSpace(text[first])) ++first;
  return Delete(0, static_cast<int32_t>(first));
}

int CWideString::TrimRightWhitespace() {
  const std::u16string_view text = View();
  size_t end = text.size();
  while (end > 0 && platform::IsWideSpace(text[end - 1])) --end;
  text_.Truncate(static_cast<int32_t>(end));
  return kCommonOk;
}

int CWideString::MakeUpper() {
  char16_t* data = text_.Data();
  // Without a buffer n is 0, so the null pointer is not read.
  for (int32_t i = 0, n = GetLength(); i < n; ++i) data[i] = platform::ToUpperWide(data[i]);
  return kCommonOk;
}

int CWideString::MakeLower() {
  char16_t* data = text_.Data();
  for (int32_t i = 0, n = GetLength(); i < n; ++i) data[i] = platform::ToLowerWide(data[i]);
  return kCommonOk;
}

int CWideString::Replace(const char16_t* what, const char16_t* with) {
  // The search spares a text without a match from being split and rebuilt.
  if (what == nullptr || *what == 0 || Find(what) < 0) return kCommonOk;
  return ReplaceWideString(what, with, *this);
}

int CWideString::ToByteArray(CByteArray& out) const {
  const int32_t bytes = GetByteLength() + static_cast<int32_t>(sizeof(char16_t));
  if (out.SetSize(bytes) != kCommonOk) return kCommonOutOfMemory;
  std::memcpy(out.GetData(), c_str(), static_cast<size_t>(bytes));
  return kCommonOk;
}

int CWideString::AssignFromByteArray(const CByteArray& data) {
  // An odd last byte is dropped: 7 bytes give 3 units.
  const size_t units = static_cast<size_t>(data.GetSize()) / sizeof(char16_t);
  if (units == 0) {
    Empty();
    return kCommonOk;
  }
  std::u16string text(units, u'\0');
  // Copied as bytes, so the array's data need not be aligned for char16_t.
  std::memcpy(text.data(), data.GetData(), units * sizeof(char16_t));
  text.resize(std::u16string_view(text.c_str()).size());  // ends at the first terminator
  return AssignView(text) ? kCommonOk : kCommonOutOfMemory;
}

int CWideString::ToNarrow(CNarrowString& out, uint32_t code_page) const {
  out.Empty();
  if (IsEmpty()) return kCommonOk;
  const std::optional<std::string> converted = platform::WideToCodePage(View(), code_page);
  if (!converted) return kCommonOk;
  out = CNarrowString(std::string_view(*converted));
  // A failed allocation gives an empty result, as a failed conversion does.
  if (out.GetLength() != static_cast<int32_t>(converted->size())) out.Empty();
  return kCommonOk;
}
