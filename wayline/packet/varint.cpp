#include "wayline/packet/varint.h"

namespace wayline {
namespace {

constexpr int kBitsPerByte = 7;
constexpr uint8_t kMoreBit = 0x80;
constexpr uint8_t kGroupMask = 0x7F;

}  // namespace

int VarintSize(uint32_t value) {
  int size = 1;
  while (size < kMaxVarintBytes && (value >> (kBitsPerByte * size)) != 0) ++size;
  return size;
}

int encode_varuint7(uint32_t value, uint8_t* out) {
  const int size = VarintSize(value);
  for (int i = 0; i < size; ++i) {
    const int shift = kBitsPerByte * (size - 1 - i);
    uint8_t group = static_cast<uint8_t>((value >> shift) & kGroupMask);
    if (i + 1 < size) group |= kMoreBit;
    out[i] = group;
  }
  return size;
}

VarintDecoder::Step VarintDecoder::Add(uint8_t byte) {
  ++count_;
  value_ = (value_ << kBitsPerByte) | (byte & kGroupMask);
  if ((byte & kMoreBit) == 0) return Step::kDone;
  return count_ >= kMaxVarintBytes ? Step::kInvalid : Step::kMore;
}

}  // namespace wayline
