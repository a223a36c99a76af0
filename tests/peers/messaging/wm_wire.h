#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv_peers {

// The loopback server's own reader and writer of WM header fields: single bytes and the
// seven-bit groups (most significant first, bit 7 on every byte but the last, at most five
// bytes). Written apart from the library's codec on purpose.
class WireWriter {
 public:
  void Byte(uint8_t value) { bytes_ += static_cast<char>(value); }
  void Varint(uint32_t value);
  void Bytes(std::string_view bytes) { bytes_ += bytes; }
  // A length (counting the zero when `terminated`) and then the bytes.
  void Field(std::string_view bytes, bool terminated);

  const std::string& Text() const { return bytes_; }
  std::string& Text() { return bytes_; }

  static size_t VarintSize(uint32_t value);

 private:
  std::string bytes_;
};

class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<uint8_t> Byte();
  std::optional<uint32_t> Varint();
  std::optional<std::string> Bytes(size_t count);
  size_t Left() const { return bytes_.size() - offset_; }
  size_t Offset() const { return offset_; }

 private:
  std::string_view bytes_;
  size_t offset_ = 0;
};

// Reads a varint one byte at a time from any source of bytes; nullopt when the source ends or
// the number is longer than five bytes.
template <typename NextByte>
std::optional<uint32_t> ReadVarint(NextByte next) {
  constexpr int kMostBytes = 5;
  constexpr uint8_t kMore = 0x80;
  constexpr uint8_t kGroup = 0x7F;
  uint32_t value = 0;
  for (int i = 0; i < kMostBytes; ++i) {
    const std::optional<uint8_t> byte = next();
    if (!byte) return std::nullopt;
    value = (value << 7) | (*byte & kGroup);
    if ((*byte & kMore) == 0) return value;
  }
  return std::nullopt;
}

}  // namespace qv_peers
