#include "tests/peers/messaging/wm_wire.h"

namespace qv_peers {

size_t WireWriter::VarintSize(uint32_t value) {
  size_t size = 1;
  while (value >>= 7) ++size;
  return size;
}

void WireWriter::Varint(uint32_t value) {
  constexpr uint8_t kMore = 0x80;
  constexpr uint32_t kGroup = 0x7F;
  for (size_t i = VarintSize(value); i > 1; --i) {
    Byte(static_cast<uint8_t>(((value >> (7 * (i - 1))) & kGroup) | kMore));
  }
  Byte(static_cast<uint8_t>(value & kGroup));
}

void WireWriter::Field(std::string_view bytes, bool terminated) {
  Varint(static_cast<uint32_t>(bytes.size() + (terminated ? 1 : 0)));
  Bytes(bytes);
  if (terminated) Byte(0);
}

std::optional<uint8_t> WireReader::Byte() {
  if (offset_ >= bytes_.size()) return std::nullopt;
  return static_cast<uint8_t>(bytes_[offset_++]);
}

std::optional<uint32_t> WireReader::Varint() {
  return ReadVarint([this] { return Byte(); });
}

std::optional<std::string> WireReader::Bytes(size_t count) {
  if (count > Left()) return std::nullopt;
  std::string out(bytes_.substr(offset_, count));
  offset_ += count;
  return out;
}

}  // namespace qv_peers
