#pragma once

#include <cstdint>

namespace zm {

// The 32-bit word that the cache keeps with every frame and the page map with every logical
// page: the page's owner in the high half and, for a record page, a flag and its usable free
// bytes, by which record allocation finds a page with room. A stored format (the page map).
namespace space_word {

inline constexpr uint32_t kOwnerShift = 16;
inline constexpr uint32_t kRecordPage = 0x8000;
inline constexpr uint32_t kFreeMask = 0x7FFF;

inline constexpr uint32_t Make(uint16_t owner, bool record_page, uint32_t free_bytes) {
  return (static_cast<uint32_t>(owner) << kOwnerShift) | (record_page ? kRecordPage : 0) |
         (free_bytes & kFreeMask);
}
inline constexpr uint32_t FreeBytes(uint32_t word) { return word & kFreeMask; }
// A record page of the owner with at least size free bytes.
inline constexpr bool HasRoom(uint32_t word, uint16_t owner, uint32_t size) {
  return (word >> kOwnerShift) == owner && (word & kRecordPage) != 0 && FreeBytes(word) >= size;
}

}  // namespace space_word
}  // namespace zm
