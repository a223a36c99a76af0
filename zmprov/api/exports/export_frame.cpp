#include "zmprov/api/exports/export_frame.h"

#include <algorithm>
#include <array>

namespace zm::api {
namespace {

// The room that the comma and a terminator need before a further parameter is tried.
constexpr size_t kMinimumRoom = 2;

}  // namespace

size_t CopyTextBounded(char16_t* out, int32_t capacity, std::u16string_view text) {
  if (out == nullptr || capacity <= 0) return text.size();
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity) - 1);
  std::copy_n(text.data(), n, out);
  out[n] = u'\0';
  return text.size();
}

void WriteErrorText(const ErrorRecord& record, char16_t* out) {
  if (out == nullptr) return;
  out[0] = u'\0';
  const uint16_t count = ErrorParamCount(record);
  size_t at = 0;
  for (uint16_t i = 1; i <= count; ++i) {
    size_t room = kErrorTextChars - at;
    if (room < kMinimumRoom) return;
    if (i > 1) {
      out[at++] = u',';
      --room;
    }
    const size_t needed = GetErrorParamWide(record, i, std::span<char16_t>(out + at, room));
    if (needed > room) return;
    at += needed - 1;
  }
}

int32_t ErrorParameterCount(const ErrorRecord& record) {
  return record.param_length < 1 ? 0 : ErrorParamCount(record);
}

int32_t CopyErrorParameter(const ErrorRecord& record, int32_t index, char16_t* buffer,
                           int32_t capacity) {
  if (index < 0 || index >= ErrorParameterCount(record)) return 0;
  const size_t room = (buffer == nullptr || capacity <= 0) ? 0 : static_cast<size_t>(capacity);
  return static_cast<int32_t>(
      GetErrorParamWide(record, static_cast<size_t>(index) + 1, std::span<char16_t>(buffer, room)));
}

void ReportRecord(const ErrorRecord& record, int32_t* sqlcode, char16_t* text) {
  if (sqlcode != nullptr) *sqlcode = record.sqlcode;
  WriteErrorText(record, text);
}

}  // namespace zm::api
