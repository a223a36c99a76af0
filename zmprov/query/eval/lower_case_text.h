#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zm {

// Copies at most `n` bytes of `text` into the counted buffer `out` (a u16 length, then the
// bytes), each character mapped to lower case by the current database's collation; whole
// characters only, cut at the buffer's capacity. Returns the length stored.
size_t TextToLowerCase(std::span<const uint8_t> text, size_t n, std::span<uint8_t> out);

}  // namespace zm
