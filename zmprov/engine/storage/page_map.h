#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zmprov/engine/file/storage_file.h"
#include "zmprov/engine/file/storage_header.h"

namespace zm {

inline constexpr uint32_t kNoPage = 0x7FFFFF;

// Storage failure reasons of the page map and the page seal.
enum class StorageReason : int32_t {
  kPageCrc = 6,
  kMapCrc = 7,
  kStrayCheckWord = 9,
  kMapEntry = 10,
  kMapCounts = 11,
  kSlotOutOfRange = 12,
  kSlotOrder = 13,
  kEmptyNotDeleted = 14,
  kDeletedNotEmpty = 15,
  kFreeBytes = 16,
  kWrongPageNumber = 17,
  kFlushFailed = 21,
  kNoMapMemory = 25,
  kKeyChangeStart = 26,
  kKeyChangeFinish = 27,
};

// Maps the logical pages of one storage space to physical pages (shadow paging). The first
// write of a page after a checkpoint goes to a free physical page, and the map itself has two
// copies, so the file always holds the state of the last completed checkpoint. Physical
// pages form groups of E + 1 (E = page size / 8): two map copies, then E - 1 data pages.
// All map pages stay loaded. Used under the engine lock by the persistent storage.
class PageMap {
 public:
  // Entry bits.
  static constexpr uint32_t kPhysicalMask = 0x7FFFFF;
  static constexpr uint32_t kAwaitingRelease = 1u << 28;
  static constexpr uint32_t kWritten = 1u << 29;
  static constexpr uint32_t kAllocated = 1u << 30;
  static constexpr uint32_t kKnownBits = 0x707FFFFF;

  PageMap(StorageFile& file, uint16_t page_size);

  // Loads the map that the header names (after a crash: the last completed checkpoint).
  bool Load(const StorageHeader& header);
  // Checks the counts and bits of the whole map (validation).
  bool Check() const;

  // A fresh logical page, allocated; kNoPage on failure.
  uint32_t AllocateLogicalPage();
  void FreeLogicalPage(uint32_t logical);
  bool WriteMappedPage(uint32_t logical, std::span<const std::byte> data, uint32_t space_word);
  bool ReadMappedPage(uint32_t logical, std::span<std::byte> out, bool from_mirror,
                      uint32_t& space_word, bool* is_free = nullptr);
  // True when logical names a page inside the map (reason 10 is raised otherwise).
  bool IsValidPage(uint32_t logical) const;
  bool IsAllocated(uint32_t logical) const;
  uint32_t SpaceWord(uint32_t logical) const;
  // First allocated page at or after from; kNoPage when none.
  uint32_t NextAllocatedPage(uint32_t from) const;
  // An allocated page whose stored space word names the owner with at least size free bytes,
  // searching map pages from map_index (which is advanced); kNoPage when none.
  uint32_t FindPageWithRoom(uint16_t owner, uint32_t size, uint32_t& map_index) const;
  void LowerSearchIndex(uint32_t logical, uint32_t& map_index) const;

  // Checkpoint: writes the changed map pages into the copy the header does not name and stores
  // the map fields into the header. SwitchCopy after the header write succeeded.
  bool WriteMap(StorageHeader& header);
  void SwitchCopy() { current_copy_ ^= 1; }
  // Overwrites the physical pages of free entries with zeros, so that no old copy of a page
  // (plain text from before a key change) stays in the file.
  bool ZeroFreePages();

  uint32_t HighWater() const { return high_water_; }
  uint32_t PhysicalPages() const { return physical_; }
  uint32_t PagesInUse() const { return in_use_; }
  uint32_t AwaitingRelease() const { return awaiting_; }
  uint32_t MapPages() const { return static_cast<uint32_t>(pages_.size()); }
  uint32_t EntriesPerPage() const { return entries_; }
  uint32_t PhysicalOf(uint32_t logical) const { return Entry(logical) & kPhysicalMask; }

 private:
  // A checkpoint that finds few places of a map page changed since its last write mends that
  // write's CRC by what the changed words are worth; more than this many, and it sums the page.
  static constexpr uint32_t kTrackedPlaces = 16;
  static constexpr uint32_t kUntracked = kTrackedPlaces + 1;

  struct MapPage {
    std::vector<uint32_t> words;
    bool may_have_free = true;
  };
  // What a map page's last write left, kept beside the pages so that they stay small.
  struct LastWrite {
    // The words as this session last wrote them, their CRC in word 0; empty before that.
    std::vector<uint32_t> words;
    // The places (entry and space word) changed since that write; kUntracked when too many.
    std::array<uint16_t, kTrackedPlaces> touched{};
    uint32_t touched_count = 0;
  };

  // The map page of a logical page and its place there. Page sizes are powers of two, so these
  // are a shift and a mask on every page fetch; any other size divides.
  uint32_t MapPageOf(uint32_t logical) const {
    return entries_mask_ != 0 ? logical >> entries_shift_ : logical / entries_;
  }
  uint32_t PlaceOf(uint32_t logical) const {
    return entries_mask_ != 0 ? logical & entries_mask_ : logical % entries_;
  }
  uint32_t& Entry(uint32_t logical) { return pages_[MapPageOf(logical)].words[PlaceOf(logical)]; }
  uint32_t Entry(uint32_t logical) const {
    return pages_[MapPageOf(logical)].words[PlaceOf(logical)];
  }
  uint32_t& WriteState(uint32_t map_page) { return pages_[map_page].words[entries_]; }
  // Every change of a map page's words goes through here: the entry and space word of logical.
  void Changed(uint32_t logical) {
    const uint32_t index = MapPageOf(logical);
    WriteState(index) = 0;
    LastWrite& last = last_writes_[index];
    if (last.touched_count < kTrackedPlaces) {
      last.touched[last.touched_count++] = static_cast<uint16_t>(PlaceOf(logical));
    } else {
      last.touched_count = kUntracked;
    }
  }
  uint32_t GroupStart(uint32_t map_page) const { return map_page * (entries_ + 1); }
  bool AddMapPage();
  bool FindFreeLogicalPage(uint32_t& logical);
  bool ReadMapPage(uint32_t index, uint32_t copy);
  // Clears the marks of the checkpoint that ends (only at the touched places when tracked).
  void ClearMarks(uint32_t index, bool tracked);
  // Sets word 0 to the CRC of the words and notes them as written.
  void SealWords(MapPage& page, LastWrite& last, bool tracked);

  StorageFile& file_;
  uint16_t page_size_;
  uint32_t entries_;
  uint32_t entries_shift_ = 0;
  uint32_t entries_mask_ = 0;  // 0 when entries_ is not a power of two
  std::vector<MapPage> pages_;
  std::vector<LastWrite> last_writes_;  // one for each map page
  uint32_t current_copy_ = 0;
  uint32_t high_water_ = 0;
  uint32_t physical_ = 0;
  uint32_t in_use_ = 0;
  uint32_t awaiting_ = 0;
  // Where the search for a free entry begins: no free entry lies below it.
  uint32_t free_hint_ = 1;
  std::vector<std::byte> scratch_;
};

}  // namespace zm
