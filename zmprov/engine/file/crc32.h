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

// What the CRC-32 of a message changes by when one little-endian word in it changes by the bits
// of change (the old word XOR the new one) and words_after four-byte words follow that word to
// the end. The CRC is affine in the bytes it covers, so the changes of several words combine by
// XOR, whatever the rest of the message holds.
uint32_t Crc32WordChange(uint32_t change, size_t words_after);

}  // namespace zm
