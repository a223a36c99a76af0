#include "zmprov/engine/file/crc32.h"

#include <zlib.h>

#include <array>

namespace zm {
namespace {

// zlib takes at most a uInt per call.
constexpr size_t kMaxChunk = 1u << 30;
constexpr size_t kWordBytes = 4;
constexpr uint32_t kByteBits = 8;
constexpr uint32_t kByteValues = 256;
constexpr uint32_t kByteMask = 0xFF;
// Moves of up to 2^13 - 1 words (a 16 KB page holds 4096) go through the tables.
constexpr size_t kPowerBits = 13;

// A CRC register moved past n words of zeros is the register times x^(32 n) modulo the
// polynomial, which is linear in the register: one table per byte of it for each power of two
// of n. Made once, 52 KB.
using MoveTable = std::array<std::array<uint32_t, kByteValues>, kWordBytes>;
const std::array<MoveTable, kPowerBits>& MoveTables() {
  static const std::array<MoveTable, kPowerBits> tables = [] {
    std::array<MoveTable, kPowerBits> t{};
    uLong power = crc32_combine_gen(kWordBytes);  // x^32
    for (size_t k = 0; k < kPowerBits; ++k) {
      for (uint32_t b = 0; b < kWordBytes; ++b) {
        for (uint32_t v = 0; v < kByteValues; ++v) {
          t[k][b][v] =
              static_cast<uint32_t>(crc32_combine_op(uLong{v} << (kByteBits * b), 0, power));
        }
      }
      power = crc32_combine_op(power, 0, power);
    }
    return t;
  }();
  return tables;
}

// The register moved past n words of zeros.
uint32_t MoveByWords(uint32_t r, size_t n) {
  if (n >> kPowerBits != 0) {
    const uLong power = crc32_combine_gen(static_cast<z_off_t>(n * kWordBytes));
    return static_cast<uint32_t>(crc32_combine_op(r, 0, power));
  }
  const std::array<MoveTable, kPowerBits>& tables = MoveTables();
  for (size_t k = 0; n != 0; ++k, n >>= 1) {
    if ((n & 1) == 0) continue;
    const MoveTable& t = tables[k];
    r = t[0][r & kByteMask] ^ t[1][(r >> kByteBits) & kByteMask] ^
        t[2][(r >> (2 * kByteBits)) & kByteMask] ^ t[3][r >> (3 * kByteBits)];
  }
  return r;
}

uint32_t ZlibCrc(uint32_t crc, std::span<const std::byte> data) {
  uLong value = crc;
  while (!data.empty()) {
    const size_t n = data.size() < kMaxChunk ? data.size() : kMaxChunk;
    value = crc32(value, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n));
    data = data.subspan(n);
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

uint32_t Crc32(std::span<const std::byte> data) { return ZlibCrc(0, data); }

uint32_t Crc32Update(uint32_t running, std::span<const std::byte> data) {
  return ~ZlibCrc(~running, data);
}

uint32_t Crc32WordChange(uint32_t change, size_t words_after) {
  // The word's own bytes fed to a zero register leave the change itself moved past one word.
  return MoveByWords(change, words_after + 1);
}

}  // namespace zm
