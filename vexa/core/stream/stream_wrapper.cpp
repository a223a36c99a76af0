#include "vexa/core/stream/stream_wrapper.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/type_codes.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voStreamWrapper";
constexpr size_t kReadPiece = 65536;
constexpr size_t kRequestHeaderFields[] = {3, 5, 11, 13};
constexpr size_t kResponseHeaderFields[] = {2, 4};

void Reverse(uint8_t* bytes, size_t n) { std::reverse(bytes, bytes + n); }

int32_t Chunk(size_t n) {
  return static_cast<int32_t>(
      std::min(n, static_cast<size_t>(std::numeric_limits<int32_t>::max())));
}

}  // namespace

void SwapValueElements(std::span<uint8_t> value, int32_t type_code) {
  const int32_t element = ElementCode(type_code);
  const size_t width = static_cast<size_t>(TypeWidth(element));
  if (IsSwappedNumber(element)) {
    for (size_t at = 0; at + width <= value.size(); at += width) Reverse(&value[at], width);
  } else if (element == kCodeCompactDate) {
    for (size_t at = 0; at + width <= value.size(); at += width) Reverse(&value[at], 2);
  } else if (IsDateRecord(element)) {
    for (size_t at = 0; at + width <= value.size(); at += width) {
      for (size_t field : kDateRecordWords) Reverse(&value[at + field], sizeof(uint32_t));
    }
  }
}

int32_t CvoStreamWrapper::WriteBytes(const void* buffer, size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (n > 0) {
    const int32_t piece = Chunk(n);
    if (stream_->Write(bytes, piece) != piece) {
      ReportError(kErrStreamWrite, kSource, __LINE__);
      return kErrStreamWrite;
    }
    bytes += piece;
    n -= static_cast<size_t>(piece);
  }
  return 0;
}

int32_t CvoStreamWrapper::WriteSwapped(const void* buffer, size_t n) {
  uint8_t copy[sizeof(uint64_t)];
  if (n > sizeof(copy)) return WriteBytes(buffer, n);
  std::memcpy(copy, buffer, n);
  Reverse(copy, n);
  return WriteBytes(copy, n);
}

int32_t CvoStreamWrapper::WriteWString(std::u16string_view text) {
  std::vector<uint8_t> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return WriteBytes(bytes.data(), bytes.size());
}

int32_t CvoStreamWrapper::WriteCompactDate(const CvoDateTime& date) {
  std::array<uint8_t, CvoDateTime::kSize> copy = date.bytes();
  Reverse(copy.data(), 2);
  return WriteBytes(copy.data(), copy.size());
}

int32_t CvoStreamWrapper::WriteRequestHeader(std::span<uint8_t, 18> header) {
  for (size_t field : kRequestHeaderFields) Reverse(&header[field], 2);
  return WriteBytes(header.data(), header.size());
}

int32_t CvoStreamWrapper::WriteArray(std::span<const uint8_t> value, int32_t type_code) {
  const int32_t element = ElementCode(type_code);
  if (element == kCodeString || element == kCodeString2 || element == kCodeStreamedRef) {
    return WriteBytes(value.data(), value.size() & ~size_t{1});
  }
  if (!IsSwappedNumber(element) && element != kCodeCompactDate && !IsDateRecord(element)) {
    return WriteBytes(value.data(), value.size());
  }
  std::vector<uint8_t> wire(value.begin(), value.end());
  SwapValueElements(wire, type_code);
  return WriteBytes(wire.data(), wire.size());
}

int32_t CvoStreamWrapper::ReadBytes(void* buffer, size_t n) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    const int32_t piece = Chunk(n);
    const int32_t got = stream_->Read(bytes, piece);
    if (got != piece) {
      if (LastErrorCode() == kErrConnectionCancelled) return kErrConnectionCancelled;
      ReportError(kErrStreamRead, kSource, __LINE__);
      return kErrStreamRead;
    }
    bytes += piece;
    n -= static_cast<size_t>(piece);
  }
  return 0;
}

int32_t CvoStreamWrapper::ReadSwapped(void* buffer, size_t n) {
  const int32_t result = ReadBytes(buffer, n);
  if (result == 0) Reverse(static_cast<uint8_t*>(buffer), n);
  return result;
}

int32_t CvoStreamWrapper::ReadWString(char16_t* buffer, size_t n, size_t capacity) {
  if (n > capacity) return kErrMemory;
  std::vector<uint8_t> bytes(n * 2);
  const int32_t result = ReadBytes(bytes.data(), bytes.size());
  if (result != 0) return result;
  for (size_t i = 0; i < n; ++i) {
    buffer[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  if (n < capacity) buffer[n] = 0;
  return 0;
}

int32_t CvoStreamWrapper::ReadWString(std::u16string& text, size_t n) {
  text.clear();
  std::vector<uint8_t> bytes;
  const int32_t result = ReadArray(bytes, n * 2, kCodeBinary);
  if (result != 0) return result;
  text.resize(n);
  for (size_t i = 0; i < n; ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return 0;
}

int32_t CvoStreamWrapper::ReadCompactDate(CvoDateTime& date) {
  std::array<uint8_t, CvoDateTime::kSize> bytes{};
  const int32_t result = ReadBytes(bytes.data(), bytes.size());
  if (result != 0) return result;
  Reverse(bytes.data(), 2);
  date = CvoDateTime::FromBytes(bytes);
  return 0;
}

int32_t CvoStreamWrapper::ReadResponseHeader(std::span<uint8_t, 7> header) {
  const int32_t result = ReadBytes(header.data(), header.size());
  if (result != 0) return result;
  for (size_t field : kResponseHeaderFields) Reverse(&header[field], 2);
  return 0;
}

int32_t CvoStreamWrapper::ReadArray(std::vector<uint8_t>& value, size_t bytes, int32_t type_code) {
  value.clear();
  while (value.size() < bytes) {
    const size_t piece = std::min(kReadPiece, bytes - value.size());
    const size_t at = value.size();
    value.resize(at + piece);
    const int32_t result = ReadBytes(value.data() + at, piece);
    if (result != 0) return result;
  }
  SwapValueElements(value, type_code);
  return 0;
}

}  // namespace vo
