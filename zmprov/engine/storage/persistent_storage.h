#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zmprov/engine/cache/page_cache.h"
#include "zmprov/engine/cache/page_memory_pool.h"
#include "zmprov/engine/file/storage_file.h"
#include "zmprov/engine/file/storage_header.h"
#include "zmprov/engine/storage/page_header.h"
#include "zmprov/engine/storage/page_map.h"

namespace zm {

// What a storage is opened or created with.
struct StorageOptions {
  std::string path;
  std::string temp_path;
  std::string mirror_path;
  uint32_t reserve_size = 0;
  bool flush = true;
  // Creation only.
  uint16_t page_size = 4096;
  uint8_t checksum_level = 0;
  uint32_t kdf_thousands = 2;
  std::array<std::byte, StorageHeader::kUuidSize> uuid{};
  uint32_t created_minute = 0;
  uint32_t created_micro = 0;
  // Cache sizes in bytes (0: defaults).
  uint32_t cache_size = 0;
  uint32_t cache_min_size = 0;
  uint32_t cache_max_size = 0;
};

// A page id: the space in bit 23, the logical page below.
inline constexpr uint32_t kPageSpaceBit = 1u << 23;
inline constexpr uint32_t kRecordSpaceBit = 1u << 31;
inline uint32_t MakePageId(uint8_t space, uint32_t page) {
  return (space != 0 ? kPageSpaceBit : 0) | (page & kNoPage);
}

// The record-page slot number of no slot.
inline constexpr uint8_t kNoRecordPageSlot = 0xFF;

// A pinned record: its bytes stay in place until ReleaseRecord.
struct RecordPin {
  std::byte* data = nullptr;
  uint32_t length = 0;
  uint32_t record = 0;
  uint8_t slot = kNoRecordPageSlot;

  bool pinned() const { return slot != kNoRecordPageSlot; }
  std::span<std::byte> Bytes() const { return {data, length}; }
};

// The record-page slot that held a reader's last record: a reader that goes through the records
// of one page after another finds the page again without searching the slots. The storage alone
// reads it; a hint whose slot holds another page by now, or none, is passed over.
struct RecordPageHint {
  uint8_t slot = kNoRecordPageSlot;
};

// The crash-safe page and record store of one database: space 0 the database file, space 1
// the temporary file. Pages are sealed (CRC-32, encryption) on the way out and checked on the
// way in; checkpoints write data pages, then the changed map pages into the unused map copy,
// then the header that switches to it. Statuses go to the engine error state. Used under the
// engine lock.
class PersistentStorage {
 public:
  static constexpr size_t kRecordSlots = 8;
  static constexpr uint32_t kMaxSlotAge = 4094;

  enum class Statistic : uint32_t {
    kRecordCount = 6,
    kPhysicalPages = 7,
    kPagesInUse = 8,
    kFreePages = 9,
    kAwaitingRelease = 10,
    kPageSize = 11,
    kChecksumLevel = 12,
    kGeneration = 17,
    kCheckpointAdvised = 18,
    kChangesPending = 21,
    kFileSize = 23,
  };

  // Creates or opens the database file (without its temporary space). Null on failure.
  static std::unique_ptr<PersistentStorage> Open(const StorageOptions& options, bool create);
  ~PersistentStorage();
  PersistentStorage(const PersistentStorage&) = delete;
  PersistentStorage& operator=(const PersistentStorage&) = delete;

  bool OpenTemporarySpace();
  // Writes the closing header (unless the database was opened and never checkpointed; force
  // writes it anyway), drops the temporary file and closes the files.
  void Close(bool delete_files, bool force);

  bool WriteSpaceHeader(uint8_t space, bool full);
  bool Checkpoint(bool full = true) { return WriteSpaceHeader(0, full); }
  // Releases the record-page slots and writes every dirty page of both spaces.
  bool Flush();

  StorageHeader& Header(uint8_t space = 0);
  PageCache& Cache() { return *cache_; }
  PageMemoryPool& Pool() { return *pool_; }
  PageMap& Map(uint8_t space = 0);
  // The logical page numbers the space has given out (0 for a space not open): no chain of its
  // pages is longer.
  uint32_t LogicalPages(uint8_t space) const;
  uint16_t PageSize() const { return page_size_; }
  void SetCipher(PageCipher* cipher) { cipher_ = cipher; }
  bool WasLeftOpen() const { return left_open_; }
  // Whether this session changed the database file (so that its stop must checkpoint).
  bool ChangedSinceOpen() const { return changed_; }
  bool Created() const { return created_; }
  bool Failed() const { return failed_; }
  uint32_t GetStatistic(uint32_t id);
  const std::string& Path() const { return options_.path; }

  // Pages. Ids carry the space in bit 23.
  uint32_t NewPage(uint8_t space, uint16_t owner, uint16_t kind_and_flags, PagePin* pin = nullptr);
  void FreePage(uint32_t page_id);
  bool FetchPage(uint32_t page_id, bool write, PagePin& pin);
  bool PinPageForWrite(PagePin& pin) { return cache_->PinForWrite(pin); }
  void UnpinPage(PagePin& pin) { cache_->Unpin(pin); }
  uint16_t ChecksumFlags(uint16_t kind) const;

  // Records. Ids carry the space in bit 31 and the slot in the low (page shift - 1) bits.
  uint32_t AllocateRecord(uint8_t space, uint16_t owner, uint32_t size, RecordPin& pin);
  bool FreeRecord(uint32_t record);
  bool PinRecord(uint32_t record, bool write, RecordPin& pin);
  bool PinRecordForWrite(RecordPin& pin);
  void ReleaseRecord(RecordPin& pin);
  // A record's bytes for reading, as a pin and its release around the read would give them,
  // through the slot the hint names when it still holds the record's page. The bytes stay valid
  // only until the next call into the storage. False, with the error raised, as for PinRecord.
  bool ReadRecordInPlace(uint32_t record, RecordPageHint& hint, std::span<const std::byte>& bytes);
  // Moves the records below it, so only while no other pin holds one of them (false otherwise).
  bool ResizeRecord(RecordPin& pin, uint32_t length);
  // Bytes the record may still grow by (only while this pin alone holds its page).
  uint32_t RecordRoom(const RecordPin& pin) const;

  // Re-seals every page with the current cipher (after a key change).
  bool RewriteAllPages(PageCipher* old_cipher);
  // Reads and checks every page of space 0.
  bool VerifyAllPages();
  // Reads a page of space 0 as stored, decrypted but not checked, past the cache (validation
  // checks it itself). False when the page is not allocated or cannot be read.
  bool ReadStoredPage(uint32_t page, std::span<std::byte> buffer);

 private:
  class Space;
  // A record page held pinned in the cache between record accesses: its key (valid bit and
  // record id without the slot), its pins (word / kPinUnit) and age (word % kPinUnit).
  struct RecordPageSlot {
    uint32_t key = 0;
    uint16_t word = 0;
    PagePin pin;
  };
  struct OwnerHint {
    uint32_t key = 0;
    FrameNumber frame_cursor = 0;
    uint32_t map_index = 0;
  };

  static constexpr uint16_t kPinUnit = 4096;
  static constexpr uint32_t kSlotKeyValid = 0x80000000;

  PersistentStorage(const StorageOptions& options, bool create);
  bool Start(bool create);
  bool CreateCache();
  uint8_t RecordSpace(uint32_t record) const {
    return (record & kRecordSpaceBit) ? uint8_t{1} : uint8_t{0};
  }
  uint32_t PageOfRecord(uint32_t record) const { return (record & ~kRecordSpaceBit) >> slot_bits_; }
  uint16_t RecordSlotOf(uint32_t record) const {
    return static_cast<uint16_t>(record & slot_mask_);
  }
  uint32_t MakeRecordId(uint8_t space, uint32_t page, uint16_t slot) const;
  uint32_t SlotKey(uint8_t space, uint32_t page) const {
    return kSlotKeyValid | (MakeRecordId(space, page, 0) >> slot_bits_);
  }
  // The slot of a held page of the owner with at least size free bytes, pinned for writing;
  // kNoHeldPage when no held page has room, kHeldPinFailed when pinning failed.
  static constexpr int kNoHeldPage = -1;
  static constexpr int kHeldPinFailed = -2;
  int HeldPageWithRoom(uint8_t space, uint16_t owner, uint32_t size);
  int PinRecordPage(uint8_t space, uint32_t page, bool write);
  void ReleaseSlot(RecordPageSlot& slot);
  // One record pin less on the slot; the last one gives it the next age.
  void DropSlotPin(RecordPageSlot& slot);
  void ReleaseAllSlots();
  void ReleaseIdleSlots();
  uint16_t NextAge();
  void UpdateSpaceWord(RecordPageSlot& slot);
  OwnerHint& Hint(uint8_t space, uint16_t owner);
  uint32_t FindPageWithRoom(uint8_t space, uint16_t owner, uint32_t size);
  void ChangeRecordCount(uint8_t space, int32_t delta);
  bool Writable() const;
  void NoteChange(uint8_t space) { changed_ = changed_ || space == 0; }
  bool ZeroFreePages();

  StorageOptions options_;
  bool created_ = false;
  bool opened_without_checkpoint_ = false;
  bool left_open_ = false;
  bool failed_ = false;
  bool changed_ = false;
  uint16_t page_size_ = 0;
  uint8_t shift_ = 0;
  uint32_t slot_bits_ = 0;
  uint32_t slot_mask_ = 0;
  std::array<std::unique_ptr<Space>, kSpaces> spaces_;
  std::unique_ptr<PageMemoryPool> pool_;
  std::unique_ptr<PageCache> cache_;
  PageCipher* cipher_ = nullptr;
  std::array<RecordPageSlot, kRecordSlots> slots_{};
  uint16_t age_clock_ = 0;
  std::array<OwnerHint, kRecordSlots> hints_{};
  uint32_t record_pins_ = 0;
  std::vector<std::byte> scratch_;
};

}  // namespace zm
