#include "common/codec/crc.h"

#include <zlib.h>

#include <array>
#include <limits>

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint64_t kCrc64Polynomial = 0x42F0E1EBA9EA3693ull;
constexpr int kBitsPerByte = 8;
constexpr int kTopByteShift = 56;
constexpr int kWordBits = 32;
constexpr int kTableSize = 256;
constexpr uint64_t kTopBit = 1ull << 63;

// The register step for each leading byte, built at compile time.
constexpr std::array<uint64_t, kTableSize> MakeCrc64Table() {
  std::array<uint64_t, kTableSize> table{};
  for (int index = 0; index < kTableSize; ++index) {
    uint64_t value = static_cast<uint64_t>(index) << kTopByteShift;
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
      value = (value & kTopBit) != 0 ? (value << 1) ^ kCrc64Polynomial : value << 1;
    }
    table[static_cast<size_t>(index)] = value;
  }
  return table;
}

constexpr std::array<uint64_t, kTableSize> kCrc64Table = MakeCrc64Table();

// zlib takes lengths in pieces that fit its own integer type.
uint32_t Crc32Pieces(uint32_t crc, const uint8_t* bytes, size_t length) {
  constexpr size_t kPiece = std::numeric_limits<uInt>::max();
  while (length > 0) {
    const size_t piece = length < kPiece ? length : kPiece;
    crc = static_cast<uint32_t>(::crc32(crc, bytes, static_cast<uInt>(piece)));
    bytes += piece;
    length -= piece;
  }
  return crc;
}

}  // namespace

uint32_t UpdateCrc32(const uint8_t* bytes, size_t length, uint32_t running) {
  // zlib inverts on entry and on exit; undoing both leaves the bare table step.
  return ~Crc32Pieces(~running, bytes, length);
}

int ComputeCrc32(const uint8_t* bytes, size_t length, uint32_t* crc) {
  *crc = Crc32Pieces(0, bytes, length);
  return 0;
}

int UpdateCrc64(const uint8_t* bytes, size_t length, uint32_t state[kCrc64Words]) {
  uint64_t reg = static_cast<uint64_t>(state[kCrc64High]) << kWordBits | state[kCrc64Low];
  for (size_t i = 0; i < length; ++i) {
    const auto index = static_cast<uint8_t>((reg >> kTopByteShift) ^ bytes[i]);
    reg = (reg << kBitsPerByte) ^ kCrc64Table[index];
  }
  state[kCrc64Low] = static_cast<uint32_t>(reg);
  state[kCrc64High] = static_cast<uint32_t>(reg >> kWordBits);
  return 0;
}

int ComputeCrc64(const uint8_t* bytes, size_t length, uint32_t state[kCrc64Words]) {
  state[kCrc64Low] = kAllOnes;
  state[kCrc64High] = kAllOnes;
  UpdateCrc64(bytes, length, state);
  state[kCrc64Low] = ~state[kCrc64Low];
  state[kCrc64High] = ~state[kCrc64High];
  return 0;
}
