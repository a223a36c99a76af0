#include "zmprov/engine/file/crc32.h"

#include <zlib.h>

#include <array>

#include "zmprov/engine/file/little_endian.h"

namespace zm {
namespace {

// zlib takes at most a uInt per call.
constexpr size_t kMaxChunk = 1u << 30;
constexpr size_t kWordBytes = 4;
// Words of the longest page (16 KB): the distances that the table of powers covers.
constexpr size_t kTabledWords = 4096;

// x^(32 n) modulo the polynomial, in zlib's bit order: what moves a CRC register past n words
// of zeros.
const std::array<uLong, kTabledWords>& WordPowers() {
  static const std::array<uLong, kTabledWords> powers = [] {
    std::array<uLong, kTabledWords> p{};
    p[0] = crc32_combine_gen(0);
    const uLong one_word = crc32_combine_gen(kWordBytes);
    for (size_t n = 1; n < kTabledWords; ++n) p[n] = crc32_combine_op(p[n - 1], 0, one_word);
    return p;
  }();
  return powers;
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
  std::array<std::byte, kWordBytes> bytes{};
  StoreLittle(std::span<std::byte>(bytes), 0, change);
  const uLong alone = Crc32Update(0, bytes);
  const uLong power = words_after < kTabledWords
                          ? WordPowers()[words_after]
                          : crc32_combine_gen(static_cast<z_off_t>(words_after * kWordBytes));
  return static_cast<uint32_t>(crc32_combine_op(alone, 0, power));
}

}  // namespace zm
