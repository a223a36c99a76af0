#include "zmprov/engine/file/crc32.h"

#include <zlib.h>

namespace zm {
namespace {

// zlib takes at most a uInt per call.
constexpr size_t kMaxChunk = 1u << 30;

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

}  // namespace zm
