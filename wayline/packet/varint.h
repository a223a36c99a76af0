#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace wayline {

// The variable-length unsigned integers of WM headers: 7 bits a byte, most significant group
// first, bit 7 set on every byte but the last. At most 5 bytes; of a fifth byte's group only
// the low 4 bits of the first byte count.
constexpr int kMaxVarintBytes = 5;

int VarintSize(uint32_t value);
// Writes the encoding to `out` (room for kMaxVarintBytes) and returns its length.
int encode_varuint7(uint32_t value, uint8_t* out);

// Accumulates a varint one byte at a time, for readers that pull bytes singly.
class VarintDecoder {
 public:
  enum class Step { kMore, kDone, kInvalid };
  Step Add(uint8_t byte);
  uint32_t Value() const { return value_; }

 private:
  uint32_t value_ = 0;
  int count_ = 0;
};

// Decodes one varint from the bytes that `next(uint8_t&)` hands out until it returns false:
// the value, or nothing when the bytes end first or the encoding runs too long.
template <typename NextByte>
std::optional<uint32_t> DecodeVarint(NextByte&& next) {
  VarintDecoder decoder;
  uint8_t byte = 0;
  while (next(byte)) {
    switch (decoder.Add(byte)) {
      case VarintDecoder::Step::kDone:
        return decoder.Value();
      case VarintDecoder::Step::kInvalid:
        return std::nullopt;
      case VarintDecoder::Step::kMore:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace wayline
