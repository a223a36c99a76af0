// The stored byte forms of date-times and spans: IEEE doubles in little-endian order.

#include <bit>
#include <cstring>

#include "common/text/byte_array.h"
#include "common/time/date_time.h"
#include "common/time/time_span.h"

namespace {

constexpr int kDoubleSize = 8;
constexpr int kBitsPerByte = 8;

void StoreDouble(double value, uint8_t* out) {
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < kDoubleSize; ++i) out[i] = static_cast<uint8_t>(bits >> (kBitsPerByte * i));
}

double LoadDouble(const uint8_t* in) {
  uint64_t bits = 0;
  for (int i = 0; i < kDoubleSize; ++i) bits |= uint64_t{in[i]} << (kBitsPerByte * i);
  return std::bit_cast<double>(bits);
}

}  // namespace

int DateTime::ToByteArray(CByteArray& out) const {
  uint8_t bytes[kByteSize];
  StoreDouble(value_, bytes);
  bytes[kDoubleSize] = flags_;
  out.RemoveAll();
  return out.Write(0, bytes, kByteSize);
}

int DateTime::FromByteArray(const CByteArray& bytes) {
  if (bytes.GetSize() < kByteSize || bytes.GetData() == nullptr) return kDateTimeInvalid;
  const uint8_t* data = bytes.GetData();
  value_ = LoadDouble(data);
  flags_ = static_cast<uint8_t>(data[kDoubleSize] & kKnownFlags);
  return kDateTimeOk;
}

int TimeSpan::ToByteArray(CByteArray& out) const {
  uint8_t bytes[kByteSize];
  StoreDouble(days_, bytes);
  out.RemoveAll();
  return out.Write(0, bytes, kByteSize);
}

int TimeSpan::FromByteArray(const CByteArray& bytes) {
  if (bytes.GetSize() < kByteSize || bytes.GetData() == nullptr) return kDateTimeInvalid;
  days_ = LoadDouble(bytes.GetData());
  return kDateTimeOk;
}
