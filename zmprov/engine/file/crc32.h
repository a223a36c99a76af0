#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zm {

// The standard reflected CRC-32 (polynomial 0xEDB88320, start all ones, result complemented)
// that seals headers, map pages and checksummed pages.
uint32_t Crc32(std::span<const std::byte> data);

// One table step without the inversions: start with 0xFFFFFFFF and store the complement.
uint32_t Crc32Update(uint32_t running, std::span<const std::byte> data);

}  // namespace zm
