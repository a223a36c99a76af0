#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "vexa/core/datetime/compact_date_time.h"
#include "vexa/core/stream/kr_stream.h"

namespace vo {

// The typed reader and writer of the wire: numbers big-endian, text UTF-16LE. Every failure is
// raised in the calling thread's error record and returned: 6400 on a short read (6600 passed
// through when the transport was cancelled), 6401 on a short write, 1600 for memory. The
// wrapper never owns its stream.
class CvoStreamWrapper {
 public:
  explicit CvoStreamWrapper(KrStream* stream) : stream_(stream) {}
  virtual ~CvoStreamWrapper() = default;

  virtual int32_t Seek(int64_t offset) { return stream_->Seek(offset); }
  KrStream* stream() const { return stream_; }

  int32_t WriteBytes(const void* buffer, size_t n);
  // n bytes written most significant first; the caller's value is left as it was.
  int32_t WriteSwapped(const void* buffer, size_t n);
  int32_t WriteWString(std::u16string_view text);
  int32_t WriteCompactDate(const CvoDateTime& date);
  // Converts the 16-bit fields at offsets 3, 5, 11 and 13 to big-endian in place and writes.
  int32_t WriteRequestHeader(std::span<uint8_t, 18> header);
  // A parameter value by its type code; the buffer is unchanged afterwards.
  int32_t WriteArray(std::span<const uint8_t> value, int32_t type_code);

  int32_t ReadBytes(void* buffer, size_t n);
  int32_t ReadSwapped(void* buffer, size_t n);
  // Reads n UTF-16 units; n above the capacity gives 1600 and reads nothing.
  int32_t ReadWString(char16_t* buffer, size_t n, size_t capacity);
  int32_t ReadWString(std::u16string& text, size_t n);
  int32_t ReadCompactDate(CvoDateTime& date);
  int32_t ReadResponseHeader(std::span<uint8_t, 7> header);
  // A parameter value of the given byte length into host order. Memory grows as the bytes
  // arrive, so an announced length that the stream does not hold costs nothing.
  int32_t ReadArray(std::vector<uint8_t>& value, size_t bytes, int32_t type_code);

  template <typename T>
  int32_t WriteBig(T value) {
    static_assert(std::is_arithmetic_v<T>);
    return WriteSwapped(&value, sizeof(T));
  }
  template <typename T>
  int32_t ReadBig(T& value) {
    static_assert(std::is_arithmetic_v<T>);
    return ReadSwapped(&value, sizeof(T));
  }

 private:
  KrStream* stream_;
};

// Puts each element of a parameter value between host and wire order (the step is its own
// inverse for every code but 18-20, whose 14-byte elements are converted in place).
void SwapValueElements(std::span<uint8_t> value, int32_t type_code);

}  // namespace vo
