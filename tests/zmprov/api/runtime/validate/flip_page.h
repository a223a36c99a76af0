#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "zmprov/engine/file/crc32.h"

namespace qv_test {

// Damages a stopped database of 4 KiB pages: flips the last byte of one page in use that
// opening the file does not read, found through the current copy of the first map page,
// passing over the page of the state record. False when the file holds no such page.
inline bool FlipAPageInUse(const std::filesystem::path& path) {
  constexpr size_t kPageSize = 4096;
  constexpr size_t kStateRecordIdOffset = 60;
  constexpr size_t kCurrentMapCopyOffset = 71;
  constexpr uint32_t kSlotBits = 11;
  constexpr uint32_t kAllocatedBit = 0x40000000;
  constexpr uint32_t kPhysicalMask = 0x7FFFFF;

  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> block(kPageSize);
  auto read = [&](std::streamoff at) {
    file.seekg(at);
    return static_cast<bool>(file.read(block.data(), kPageSize));
  };
  auto word = [&](size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
  };
  if (!read(0)) return false;
  const uint32_t state_page = word(kStateRecordIdOffset) >> kSlotBits;
  const auto map_copy = static_cast<uint8_t>(block[kCurrentMapCopyOffset]);
  if (!read(static_cast<std::streamoff>((map_copy + 1) * kPageSize))) return false;
  const std::vector<char> map = block;
  for (uint32_t logical = 1; logical < kPageSize / 8; ++logical) {
    uint32_t entry = 0;
    std::memcpy(&entry, map.data() + 4 * logical, sizeof entry);
    if ((entry & kAllocatedBit) == 0 || logical == state_page) continue;
    const auto at = static_cast<std::streamoff>(((entry & kPhysicalMask) + 1) * kPageSize);
    if (!read(at)) return false;
    const auto* bytes = reinterpret_cast<const std::byte*>(block.data());
    if (word(0) != zm::Crc32(std::span(bytes + 4, kPageSize - 4))) return false;
    block[kPageSize - 1] = static_cast<char>(block[kPageSize - 1] ^ 0x5A);
    file.seekp(at);
    file.write(block.data(), kPageSize);
    return static_cast<bool>(file);
  }
  return false;
}

}  // namespace qv_test
