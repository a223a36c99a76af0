#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zmprov/engine/file/little_endian.h"

namespace zm {

// The 316 bytes at the start of a database or temporary file. Block 0 of the file holds it and
// zeros; page n lives in block n + 1. Owned by the persistent storage of its space; the file
// layer fills the size, extension, CRC and mirror-read fields at every header write.
class StorageHeader {
 public:
  static constexpr size_t kSize = 316;
  static constexpr size_t kBannerSize = 30;
  static constexpr std::string_view kBanner{"Zemtrafen Persistent Storage\n\x1A", kBannerSize};
  static constexpr uint16_t kFormat = 13;
  static constexpr uint32_t kEngineVersion = 0x10000910;
  static constexpr size_t kCrcCovered = 124;

  // Field offsets.
  static constexpr size_t kFormatOffset = 32;
  static constexpr size_t kWord34Offset = 34;
  static constexpr size_t kReservedOffset = 36;
  static constexpr size_t kWord40Offset = 40;
  static constexpr size_t kFlagsOffset = 44;
  static constexpr size_t kWord48Offset = 48;
  static constexpr size_t kPageSizeOffset = 52;
  static constexpr size_t kPageShiftOffset = 54;
  static constexpr size_t kChecksumLevelOffset = 55;
  static constexpr size_t kGenerationOffset = 56;
  static constexpr size_t kStateRecordOffset = 60;
  static constexpr size_t kRecordCountOffset = 64;
  static constexpr size_t kStateByteOffset = 69;
  static constexpr size_t kOpenFlagOffset = 70;
  static constexpr size_t kMapCopyOffset = 71;
  static constexpr size_t kHighWaterOffset = 72;
  static constexpr size_t kPhysicalPagesOffset = 76;
  static constexpr size_t kPagesInUseOffset = 80;
  static constexpr size_t kFileSizeOffset = 84;
  static constexpr size_t kExtensionsOffset = 88;
  static constexpr size_t kKeyCheckOffset = 92;
  static constexpr size_t kKeyCheckSize = 32;
  static constexpr size_t kCrcOffset = 124;
  static constexpr size_t kRemoteIdOffset = 128;
  static constexpr size_t kRemoteIdSize = 144;
  static constexpr size_t kCreatedMinuteOffset = 272;
  static constexpr size_t kCreatedMicroOffset = 276;
  static constexpr size_t kUuidOffset = 280;
  static constexpr size_t kUuidSize = 16;
  static constexpr size_t kVersionOffset = 296;
  static constexpr size_t kKdfOffset = 300;
  static constexpr size_t kOpenCountOffset = 304;
  static constexpr size_t kCleanCloseOffset = 308;
  static constexpr size_t kMirrorReadsOffset = 312;

  // Database flags (offset 44).
  static constexpr uint32_t kFlagPartialWrite = 1;
  static constexpr uint32_t kFlagFips = 2;
  static constexpr uint32_t kFlagObfuscate = 4;
  static constexpr uint32_t kFlagUtf8 = 8;
  static constexpr uint32_t kFlagExposeRemoteId = 128;

  std::span<std::byte> Bytes() { return bytes_; }
  std::span<const std::byte> Bytes() const { return bytes_; }

  uint8_t U8(size_t offset) const { return static_cast<uint8_t>(bytes_[offset]); }
  uint16_t U16(size_t offset) const { return LoadLittle<uint16_t>(bytes_, offset); }
  uint32_t U32(size_t offset) const { return LoadLittle<uint32_t>(bytes_, offset); }
  void SetU8(size_t offset, uint8_t v) { bytes_[offset] = static_cast<std::byte>(v); }
  void SetU16(size_t offset, uint16_t v) { StoreLittle(std::span<std::byte>(bytes_), offset, v); }
  void SetU32(size_t offset, uint32_t v) { StoreLittle(std::span<std::byte>(bytes_), offset, v); }

  uint16_t PageSize() const { return U16(kPageSizeOffset); }
  uint8_t PageShift() const { return U8(kPageShiftOffset); }
  uint32_t Flags() const { return U32(kFlagsOffset); }

  // Banner, format, page size and shift, checksum level, creation time, UUID, version and the
  // key-derivation value of a new file; every other field zero.
  void Init(uint16_t page_size, uint8_t checksum_level, uint32_t kdf_thousands,
            std::span<const std::byte, kUuidSize> uuid, uint32_t created_minute,
            uint32_t created_micro);

  uint32_t ComputeCrc() const;
  void SealCrc() { SetU32(kCrcOffset, ComputeCrc()); }

 private:
  std::array<std::byte, kSize> bytes_{};
};

// 10 for 1024 up to 14 for 16384; 0 for a size that is not allowed.
uint8_t PageShiftOf(uint32_t page_size);

}  // namespace zm
