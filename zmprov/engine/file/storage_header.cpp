#include "zmprov/engine/file/storage_header.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/file/crc32.h"

namespace zm {

uint8_t PageShiftOf(uint32_t page_size) {
  constexpr uint8_t kSmallestShift = 10;
  constexpr uint8_t kLargestShift = 14;
  for (uint8_t shift = kSmallestShift; shift <= kLargestShift; ++shift) {
    if (page_size == (1u << shift)) return shift;
  }
  return 0;
}

void StorageHeader::Init(uint16_t page_size, uint8_t checksum_level, uint32_t kdf_thousands,
                         std::span<const std::byte, kUuidSize> uuid, uint32_t created_minute,
                         uint32_t created_micro) {
  bytes_.fill(std::byte{0});
  std::memcpy(bytes_.data(), kBanner.data(), kBannerSize);
  SetU16(kFormatOffset, kFormat);
  SetU16(kPageSizeOffset, page_size);
  SetU8(kPageShiftOffset, PageShiftOf(page_size));
  SetU8(kChecksumLevelOffset, checksum_level);
  SetU32(kCreatedMinuteOffset, created_minute);
  SetU32(kCreatedMicroOffset, created_micro);
  std::copy(uuid.begin(), uuid.end(), bytes_.begin() + kUuidOffset);
  SetU32(kVersionOffset, kEngineVersion);
  SetU32(kKdfOffset, kdf_thousands);
}

uint32_t StorageHeader::ComputeCrc() const {
  return Crc32(std::span<const std::byte>(bytes_).first(kCrcCovered));
}

}  // namespace zm
