#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace zm {

// Stored integers of the database file are little-endian. These read and write them at byte
// offsets inside a page or header; the offset and width must lie inside the span.
// On a little-endian machine each is one move: compilers do not always merge the byte loop.
template <typename T>
T LoadLittle(std::span<const std::byte> bytes, size_t offset) {
  static_assert(std::is_unsigned_v<T>);
  assert(offset + sizeof(T) <= bytes.size());
  T value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
  } else {
    for (size_t i = 0; i < sizeof(T); ++i) {
      value = static_cast<T>(value | (static_cast<T>(bytes[offset + i]) << (8 * i)));
    }
  }
  return value;
}

template <typename T>
void StoreLittle(std::span<std::byte> bytes, size_t offset, T value) {
  static_assert(std::is_unsigned_v<T>);
  assert(offset + sizeof(T) <= bytes.size());
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
  } else {
    for (size_t i = 0; i < sizeof(T); ++i) {
      bytes[offset + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    }
  }
}

// The same for a run of 32-bit words stored one after another from offset: a copy on a
// little-endian machine.
inline void LoadLittleWords(std::span<const std::byte> bytes, size_t offset,
                            std::span<uint32_t> words) {
  assert(offset + words.size_bytes() <= bytes.size());
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(words.data(), bytes.data() + offset, words.size_bytes());
  } else {
    for (size_t w = 0; w < words.size(); ++w) {
      words[w] = LoadLittle<uint32_t>(bytes, offset + w * sizeof(uint32_t));
    }
  }
}

inline void StoreLittleWords(std::span<std::byte> bytes, size_t offset,
                             std::span<const uint32_t> words) {
  assert(offset + words.size_bytes() <= bytes.size());
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes.data() + offset, words.data(), words.size_bytes());
  } else {
    for (size_t w = 0; w < words.size(); ++w) {
      StoreLittle(bytes, offset + w * sizeof(uint32_t), words[w]);
    }
  }
}

inline std::span<const std::byte> AsBytes(const void* data, size_t size) {
  return {static_cast<const std::byte*>(data), size};
}

}  // namespace zm
