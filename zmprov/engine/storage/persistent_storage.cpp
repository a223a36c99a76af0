/*
 * Stores pages and variable-length records in paged files: space 0 is the database, space 1 an
 * optional temporary file. A record call splits the record id into space, page and slot number,
 * pins the page through one of eight held slots on top of the page cache, and edits it through a
 * RecordPage view. The cache reads and writes pages through the nested Space, which maps, encrypts
 * and checksums them. A held slot keeps its page pinned after the last record is released, so
 * checkpoints and flushes first empty the idle slots, which compacts pages and frees empty ones. A
 * failed checkpoint sets failed_, and page writes are refused from then on.
 */
#include "zmprov/engine/storage/persistent_storage.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/cache/space_word.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/crc32.h"
#include "zmprov/engine/storage/record_page.h"

namespace zm {
namespace {

constexpr int32_t kInternalAllSlotsPinned = 8;
// Set in each hint key, so a key in use is never 0 and cannot match an unused entry, even for
// space 0 and owner 0.
constexpr uint32_t kHintSpaceBit = 2;
constexpr uint32_t kHintSpaceShift = 16;
constexpr size_t kFrontHints = 4;
constexpr uint8_t kChecksumKinds = 1;
constexpr uint8_t kChecksumAll = 2;
constexpr uint16_t kFirstSummedKind = 2;
constexpr uint16_t kLastSummedKind = 4;
// Both limits must hold before a checkpoint is advised: at most 1 percent of the physical pages
// free and at least 10 percent awaiting release.
constexpr uint32_t kAdvisedFreePercent = 1;
constexpr uint32_t kAdvisedAwaitingPercent = 10;
constexpr uint32_t kPercent = 100;

// Returns 0 for a good page, otherwise the StorageReason to raise. It expects plain text, because
// WritePage computes the CRC before it encrypts. A page without the checksum flag must carry a
// check word of 0.
int32_t VerifySealedPage(uint32_t expected, std::span<const std::byte> page) {
  // PageHeader takes a writable span, hence the cast; only its getters are called here.
  PageHeader header(std::span<std::byte>(const_cast<std::byte*>(page.data()), page.size()));
  if (header.Number() != expected) return static_cast<int32_t>(StorageReason::kWrongPageNumber);
  if (header.Has(PageHeader::kChecksummed)) {
    // The CRC leaves out the check word at the start of the page, since the word cannot cover
    // itself.
    if (header.CheckWord() != Crc32(page.subspan(PageHeader::kCheckWordSize))) {
      return static_cast<int32_t>(StorageReason::kPageCrc);
    }
  } else if (header.CheckWord() != 0) {
    return static_cast<int32_t>(StorageReason::kStrayCheckWord);
  }
  return 0;
}

}  // namespace

// One storage space: its header, file and page map, and how the cache reads and writes it.
class PersistentStorage::Space final : public PageSpaceIo {
 public:
  explicit Space(PersistentStorage& owner) : owner_(owner) {}

  bool ReadPage(uint32_t page, std::span<std::byte> buffer, bool from_mirror,
                uint32_t& space_word) override {
    if (!map->ReadMappedPage(page, buffer, from_mirror, space_word)) return false;
    PageCipher* cipher = owner_.cipher_;
    // The flag is read from the page as it came from the file, before decryption, so it must stay
    // readable in an encrypted page.
    if (PageHeader(buffer).Has(PageHeader::kEncryptable) && cipher != nullptr && cipher->Active()) {
      return cipher->CryptPage(false, buffer);
    }
    return true;
  }

  int32_t VerifyPage(uint32_t page, std::span<const std::byte> buffer) override {
    return VerifySealedPage(page, buffer);
  }

  // Seals in a fixed order: raise the seal, compute the CRC over the plain page, then encrypt. The
  // first two steps change the cache's own frame, while encryption works on a copy. Refused once
  // the storage or the database has failed.
  bool WritePage(uint32_t page, std::span<std::byte> buffer, uint32_t space_word) override {
    if (!owner_.Writable()) return false;
    PageHeader page_header(buffer);
    PageCipher* cipher = owner_.cipher_;
    const bool encrypt =
        page_header.Has(PageHeader::kEncryptable) && cipher != nullptr && cipher->Active();
    // Raised before the CRC is taken; raising it afterwards would leave the check word wrong.
    if (encrypt) page_header.SetSeal(page_header.Seal() + 1);
    if (page_header.Has(PageHeader::kChecksummed)) {
      page_header.SetCheckWord(Crc32(buffer.subspan(PageHeader::kCheckWordSize)));
    }
    if (!encrypt) return map->WriteMappedPage(page, buffer, space_word);
    // Sealed into scratch, so that the frame keeps its plain text.
    std::span<std::byte> sealed(owner_.scratch_);
    std::memcpy(sealed.data(), buffer.data(), buffer.size());
    if (!cipher->CryptPage(true, sealed)) return false;
    return map->WriteMappedPage(page, sealed, space_word);
  }

  StorageHeader header;
  std::unique_ptr<StorageFile> file;
  std::unique_ptr<PageMap> map;

 private:
  // Not owned; the storage owns its spaces and outlives them.
  PersistentStorage& owner_;
};

PersistentStorage::PersistentStorage(const StorageOptions& options, bool create)
    : options_(options), created_(create) {}

StorageHeader& PersistentStorage::Header(uint8_t space) { return spaces_[space]->header; }
PageMap& PersistentStorage::Map(uint8_t space) { return *spaces_[space]->map; }

uint32_t PersistentStorage::LogicalPages(uint8_t space) const {
  // Tests each level because a space can exist before its map does, for instance when opening the
  // file fails in Start.
  if (space >= kSpaces || spaces_[space] == nullptr || spaces_[space]->map == nullptr) return 0;
  return spaces_[space]->map->HighWater();
}

PersistentStorage::~PersistentStorage() {
  // The cache is built on the pool and calls into the spaces, so it goes first, while both still
  // exist.
  cache_.reset();
  pool_.reset();
}

std::unique_ptr<PersistentStorage> PersistentStorage::Open(const StorageOptions& options,
                                                           bool create) {
  std::unique_ptr<PersistentStorage> storage(new PersistentStorage(options, create));
  if (!storage->Start(create)) {
    // A file this call created does not outlive the failure; one that was there stays.
    if (storage->spaces_[0] != nullptr && storage->spaces_[0]->file != nullptr) {
      // The cache goes before the file it reads and writes is closed.
      storage->cache_.reset();
      storage->spaces_[0]->file->Close(create);
    }
    return nullptr;
  }
  return storage;
}

// Builds space 0 in order of dependence: header, file, page size, map, cache, mirror. On false,
// Open does the cleaning up.
bool PersistentStorage::Start(bool create) {
  spaces_[0] = std::make_unique<Space>(*this);
  Space& space = *spaces_[0];
  StorageFileSpec spec{options_.path, options_.mirror_path, options_.reserve_size, options_.flush};
  if (create) {
    if (PageShiftOf(options_.page_size) == 0) {
      SetError(SqlCode::kPageSizeInvalid);
      return false;
    }
    space.header.Init(options_.page_size, options_.checksum_level, options_.kdf_thousands,
                      options_.uuid, options_.created_minute, options_.created_micro);
    space.file = StorageFile::Create(spec, space.header, false);
  } else {
    space.file = StorageFile::Open(spec, space.header);
  }
  if (space.file == nullptr) return false;
  page_size_ = space.header.PageSize();
  shift_ = space.header.PageShift();
  // A record id gives its low slot_bits_ bits to the slot number. With a shift of 12 that is 11
  // bits and a mask of 0x7FF, so slot numbers run from 0 to 2047.
  slot_bits_ = shift_ - 1u;
  slot_mask_ = (1u << slot_bits_) - 1;
  scratch_.resize(page_size_);
  space.map = std::make_unique<PageMap>(*space.file, page_size_);
  if (!create && !space.map->Load(space.header)) return false;
  // Read before the next lines set the flag to 1; afterwards it would always look as if the last
  // session had not closed the file.
  left_open_ = !create && space.header.U8(StorageHeader::kOpenFlagOffset) != 0;
  // Stays true until the first checkpoint of space 0, so Close can leave out the closing header
  // for a file that was only read. A created file starts with false and gets one.
  opened_without_checkpoint_ = !create;
  space.header.SetU8(StorageHeader::kOpenFlagOffset, 1);
  space.header.SetU32(StorageHeader::kOpenCountOffset,
                      space.header.U32(StorageHeader::kOpenCountOffset) + 1);
  if (!CreateCache()) return false;
  cache_->SetSpace(0, &space);
  if (!options_.mirror_path.empty()) {
    // A mirror is accepted only at the level where each page carries a CRC.
    if (space.header.U8(StorageHeader::kChecksumLevelOffset) < kChecksumAll) {
      SetError(SqlCode::kMirrorNeedsChecksums);
      return false;
    }
    if (!space.file->AttachMirror(space.header)) return false;
  }
  return !ErrorPending();
}

bool PersistentStorage::CreateCache() {
  pool_ = std::make_unique<PageMemoryPool>(options_.cache_min_size, options_.cache_max_size);
  if (!pool_->valid()) {
    SetError(SqlCode::kOutOfMemory);
    return false;
  }
  // The cache size is given in frames: 8388608 bytes with 4096-byte pages make 2048.
  cache_ = std::make_unique<PageCache>(*pool_, page_size_, options_.cache_size / page_size_,
                                       spaces_[0]->file->FileSize());
  if (cache_->FrameCount() == 0) {
    SetError(SqlCode::kOutOfMemory);
    return false;
  }
  // Held slots pin up to eight frames even when no record is in use; this callback lets the cache
  // get them back.
  cache_->SetIdleRelease([this] { ReleaseIdleSlots(); });
  return true;
}

// Needs a started storage, since the page size, checksum level, key-derivation setting and uuid
// come from space 0. On failure spaces_[1] is null again, which the other methods take as "not
// open".
bool PersistentStorage::OpenTemporarySpace() {
  spaces_[1] = std::make_unique<Space>(*this);
  Space& temp = *spaces_[1];
  const StorageHeader& main = spaces_[0]->header;
  temp.header.Init(page_size_, main.U8(StorageHeader::kChecksumLevelOffset),
                   main.U32(StorageHeader::kKdfOffset),
                   std::span<const std::byte, StorageHeader::kUuidSize>(
                       main.Bytes().subspan(StorageHeader::kUuidOffset, StorageHeader::kUuidSize)),
                   0, 0);
  temp.header.SetU16(StorageHeader::kWord34Offset, main.U16(StorageHeader::kWord34Offset));
  StorageFileSpec spec{options_.temp_path, "", 0, false};
  temp.file = StorageFile::Create(spec, temp.header, true);
  if (temp.file == nullptr) {
    spaces_[1].reset();
    return false;
  }
  temp.map = std::make_unique<PageMap>(*temp.file, page_size_);
  cache_->SetSpace(1, &temp);
  return true;
}

// A second call does nothing, because the first leaves spaces_[0] null. The closing header is also
// left out after a failure or with an error pending, so the file keeps the header it had.
void PersistentStorage::Close(bool delete_files, bool force) {
  if (spaces_[0] == nullptr) return;
  ReleaseAllSlots();
  Space& main = *spaces_[0];
  if ((!opened_without_checkpoint_ || force) && !failed_ && !CurrentDatabaseFailed() &&
      !ErrorPending()) {
    // Cleared before WriteSpaceHeader, which carries it to the file together with the raised close
    // count.
    main.header.SetU8(StorageHeader::kOpenFlagOffset, 0);
    main.header.SetU32(StorageHeader::kCleanCloseOffset,
                       main.header.U32(StorageHeader::kCleanCloseOffset) + 1);
    WriteSpaceHeader(0, true);
  }
  if (spaces_[1] != nullptr) {
    // The cache is detached before the space behind it is destroyed.
    cache_->SetSpace(1, nullptr);
    spaces_[1]->file->Close(true);
    spaces_[1].reset();
  }
  cache_->SetSpace(0, nullptr);
  cache_.reset();
  pool_.reset();
  main.file->Close(delete_files);
  spaces_[0].reset();
}

// failed_ is never cleared, so one failed checkpoint ends writing for the life of this object.
bool PersistentStorage::Writable() const { return !failed_ && !CurrentDatabaseFailed(); }

bool PersistentStorage::WriteSpaceHeader(uint8_t space_index, bool full) {
  // Comes first because emptying the slots can compact pages and free empty ones, and those
  // changes must be part of this write.
  ReleaseAllSlots();
  if (ErrorPending() || !Writable() || spaces_[space_index] == nullptr) return false;
  Space& space = *spaces_[space_index];
  StorageHeader& header = space.header;
  if (space_index == 0) {
    // From here on Close writes a closing header, since the file no longer stands as it was
    // opened.
    opened_without_checkpoint_ = false;
    header.SetU32(StorageHeader::kGenerationOffset,
                  header.U32(StorageHeader::kGenerationOffset) + 1);
    uint32_t flags = header.Flags() & ~StorageHeader::kFlagPartialWrite;
    if (!full) flags |= StorageHeader::kFlagPartialWrite;
    header.SetU32(StorageHeader::kFlagsOffset, flags);
  } else {
    // The temporary space takes over the generation of space 0 and does not count its own.
    header.SetU32(StorageHeader::kGenerationOffset,
                  spaces_[0]->header.U32(StorageHeader::kGenerationOffset));
  }
  // The && chain fixes the order and stops at the first failure: the header is written only after
  // the pages and the map it refers to.
  const bool ok = cache_->FlushSpace(space_index) && space.map->WriteMap(header) &&
                  space.file->WriteHeader(header);
  if (!ok) {
    // The map in memory already released pages that the file's header still needs.
    failed_ = true;
    SetDatabaseFailing();
    if (!ErrorPending()) RaiseStorageFailure(static_cast<int32_t>(StorageReason::kFlushFailed));
    return false;
  }
  // Only after the header is written may the other map copy become the one to overwrite next.
  space.map->SwitchCopy();
  return true;
}

// Writes pages only; neither the map nor the header goes out, so this does not replace a
// checkpoint.
bool PersistentStorage::Flush() {
  ReleaseAllSlots();
  if (!Writable()) return false;
  for (uint8_t s = 0; s < kSpaces; ++s) {
    if (spaces_[s] != nullptr && !cache_->FlushSpace(s)) return false;
  }
  return true;
}

// Level 2 and above checksums each page, level 1 only kinds 2 to 4, and level 0 none. NewPage
// stores the answer in the page's flags, and sealing and checking go by those flags.
uint16_t PersistentStorage::ChecksumFlags(uint16_t kind) const {
  const uint8_t level = spaces_[0]->header.U8(StorageHeader::kChecksumLevelOffset);
  if (level >= kChecksumAll) return PageHeader::kChecksummed;
  if (level == kChecksumKinds && kind >= kFirstSummedKind && kind <= kLastSummedKind) {
    return PageHeader::kChecksummed;
  }
  return 0;
}

// Returns the logical page number without the space bit, or kNoPage on failure. With out given,
// the page stays pinned and the caller must unpin it; otherwise it is unpinned here.
uint32_t PersistentStorage::NewPage(uint8_t space_index, uint16_t owner, uint16_t kind_and_flags,
                                    PagePin* out) {
  if (!Writable() || spaces_[space_index] == nullptr) return kNoPage;
  const uint32_t page = spaces_[space_index]->map->AllocateLogicalPage();
  if (page == kNoPage) return kNoPage;
  NoteChange(space_index);
  PagePin pin;
  if (!cache_->Fetch(space_index, page, PageCache::kNewPage | PageCache::kForWrite, pin)) {
    // Gives the number back, or the map would count a page that nobody uses.
    spaces_[space_index]->map->FreeLogicalPage(page);
    return kNoPage;
  }
  PageHeader header(pin.Page());
  header.SetNumber(page);
  header.SetOwner(owner);
  const uint16_t kind = kind_and_flags >> PageHeader::kKindShift;
  header.SetFlags(static_cast<uint16_t>(kind_and_flags | ChecksumFlags(kind)));
  *pin.space_word = space_word::Make(owner, false, 0);
  if (out != nullptr) {
    *out = pin;
  } else {
    cache_->Unpin(pin);
  }
  return page;
}

void PersistentStorage::FreePage(uint32_t page_id) {
  const uint8_t space = (page_id & kPageSpaceBit) ? uint8_t{1} : uint8_t{0};
  // kNoPage also serves as the mask for the page number, which strips the space bit.
  const uint32_t page = page_id & kNoPage;
  if (!Writable() || spaces_[space] == nullptr) return;
  NoteChange(space);
  // The cached copy is dropped before the number becomes free, so stale contents cannot turn up
  // under a reused number.
  cache_->Invalidate(space, page);
  spaces_[space]->map->FreeLogicalPage(page);
}

bool PersistentStorage::FetchPage(uint32_t page_id, bool write, PagePin& pin) {
  const uint8_t space = (page_id & kPageSpaceBit) ? uint8_t{1} : uint8_t{0};
  const uint32_t page = page_id & kNoPage;
  if (page == kNoPage || spaces_[space] == nullptr || CurrentDatabaseFailed()) return false;
  if (!spaces_[space]->map->IsValidPage(page)) return false;
  if (write) NoteChange(space);
  return cache_->Fetch(space, page, write ? PageCache::kForWrite : 0, pin);
}

// With 11 slot bits, page 5 and slot 3 of space 0 give 5 * 2048 + 3 = 10243; the same record in
// space 1 also has bit 31 set.
uint32_t PersistentStorage::MakeRecordId(uint8_t space, uint32_t page, uint16_t slot) const {
  return (space != 0 ? kRecordSpaceBit : 0) | (page << slot_bits_) | slot;
}

// Ages run from 1 to 4094 and so stay below kPinUnit. When the clock passes the end, the ages of
// all slots drop to 0 while their pins stay: a word of 8195 (two pins, age 3) becomes 8192.
uint16_t PersistentStorage::NextAge() {
  if (++age_clock_ > kMaxSlotAge) {
    for (RecordPageSlot& s : slots_) s.word = static_cast<uint16_t>(s.word / kPinUnit * kPinUnit);
    age_clock_ = 1;
  }
  return age_clock_;
}

// Copies the page's owner and free-space summary into its cache frame. Call it after each change
// to the room in the page, or searches will go by an outdated figure.
void PersistentStorage::UpdateSpaceWord(RecordPageSlot& slot) {
  *slot.pin.space_word = RecordPage(slot.pin.Page()).SpaceWord();
}

// Gives up a held page: compacts it if it has deletions, unpins it, and frees it when no record is
// left. Only for a slot without record pins, because compacting moves records.
void PersistentStorage::ReleaseSlot(RecordPageSlot& slot) {
  if (slot.key == 0) return;
  RecordPage page(slot.pin.Page());
  // Shifting the key back drops its valid bit off the top and brings the space bit to bit 31.
  const uint8_t space = ((slot.key << slot_bits_) & kRecordSpaceBit) ? uint8_t{1} : uint8_t{0};
  // Read now, because the page may not be touched once it is unpinned.
  const uint32_t logical = PageHeader(slot.pin.Page()).Number();
  if (page.HasDeletions() && cache_->PinForWrite(slot.pin)) {
    page.Compact();
    UpdateSpaceWord(slot);
  }
  // A free that found the page held by this pin alone compacted it at once, so an emptied page
  // may no longer show deletions: emptiness alone decides.
  const bool free_page = page.Empty();
  cache_->Unpin(slot.pin);
  // The slot is cleared before FreePage, so no slot still names the page when it goes.
  slot = RecordPageSlot{};
  if (free_page) FreePage(MakePageId(space, logical));
}

void PersistentStorage::ReleaseAllSlots() {
  if (cache_ == nullptr) return;
  for (RecordPageSlot& slot : slots_) {
    // A word of kPinUnit or more means a record there is pinned, and its bytes must not move.
    if (slot.word < kPinUnit) ReleaseSlot(slot);
  }
}

void PersistentStorage::ReleaseIdleSlots() { ReleaseAllSlots(); }

// Returns the index of the slot holding the page with one more record pin, or -1. It reuses a slot
// that already has the page, otherwise replaces the one with the lowest word. Each success must be
// matched by one pin less.
int PersistentStorage::PinRecordPage(uint8_t space, uint32_t page, bool write) {
  const uint32_t key = SlotKey(space, page);
  for (size_t i = 0; i < kRecordSlots; ++i) {
    RecordPageSlot& slot = slots_[i];
    if (slot.key != key) continue;
    if (write && !cache_->PinForWrite(slot.pin)) return -1;
    slot.word = static_cast<uint16_t>(slot.word + kPinUnit);
    return static_cast<int>(i);
  }
  // An empty slot has word 0, an idle one its age, and a pinned one at least 4096. The smallest
  // word is therefore an empty slot first, then the one idle longest, and a pinned one only if all
  // are pinned.
  size_t pick = 0;
  for (size_t i = 1; i < kRecordSlots; ++i) {
    if (slots_[i].word < slots_[pick].word) pick = i;
  }
  if (slots_[pick].word >= kPinUnit) {
    InternalError(kInternalAllSlotsPinned);
    return -1;
  }
  ReleaseSlot(slots_[pick]);
  RecordPageSlot& slot = slots_[pick];
  if (!cache_->Fetch(space, page, write ? PageCache::kForWrite : 0, slot.pin)) return -1;
  // Key and word are set only after the fetch succeeded, so a failed one leaves the slot empty.
  slot.key = key;
  slot.word = kPinUnit;
  return static_cast<int>(pick);
}

int PersistentStorage::HeldPageWithRoom(uint8_t space, uint16_t owner, uint32_t size) {
  for (const RecordPageSlot& slot : slots_) {
    if (slot.key == 0 || !slot.pin.pinned()) continue;
    const uint8_t held_space =
        ((slot.key << slot_bits_) & kRecordSpaceBit) ? uint8_t{1} : uint8_t{0};
    const PageHeader header(slot.pin.Page());
    if (held_space != space || header.Owner() != owner) continue;
    if (RecordPage(slot.pin.Page()).FreeBytes() < size) continue;
    const int index = PinRecordPage(space, header.Number(), true);
    // A distinct code, so AllocateRecord gives up instead of taking the failure for "no page has
    // room".
    return index < 0 ? kHeldPinFailed : index;
  }
  return kNoHeldPage;
}

// A small most-recently-used table of search positions per space and owner. Don't keep the
// reference across another call, which may shift the entries.
PersistentStorage::OwnerHint& PersistentStorage::Hint(uint8_t space, uint16_t owner) {
  // Owner 5 gives 131077 in space 0 and 196613 in space 1.
  const uint32_t key = ((static_cast<uint32_t>(space) | kHintSpaceBit) << kHintSpaceShift) | owner;
  // Without a hit the last entry is the one overwritten.
  size_t found = hints_.size() - 1;
  bool hit = false;
  for (size_t i = 0; i < hints_.size(); ++i) {
    if (hints_[i].key == key) {
      found = i;
      hit = true;
      break;
    }
  }
  // A hit among the first four stays where it is, which saves shifting entries for owners used in
  // turn.
  if (hit && found < kFrontHints) return hints_[found];
  OwnerHint hint = hit ? hints_[found] : OwnerHint{key, 0, 0};
  // Moves the entries before the found one back by one place, which overwrites it and frees the
  // front.
  std::move_backward(hints_.begin(), hints_.begin() + static_cast<std::ptrdiff_t>(found),
                     hints_.begin() + static_cast<std::ptrdiff_t>(found) + 1);
  hints_[0] = hint;
  return hints_[0];
}

// Tries pages already in the cache first and the map after that, each from where this owner's last
// search stopped. The result is a candidate only; AllocateRecord checks the page itself.
uint32_t PersistentStorage::FindPageWithRoom(uint8_t space, uint16_t owner, uint32_t size) {
  OwnerHint& hint = Hint(space, owner);
  uint32_t page = kNoPage;
  if (cache_->FindFrameWithRoom(space, owner, size, hint.frame_cursor, page) != kNoFrame) {
    return page;
  }
  PageMap& map = *spaces_[space]->map;
  while ((page = map.FindPageWithRoom(owner, size, hint.map_index)) != kNoPage) {
    uint32_t word = 0;
    // A cached copy knows better than the map.
    if (!cache_->CachedSpaceWord(space, page, word) || space_word::FreeBytes(word) >= size) {
      return page;
    }
    // The cached page is fuller than the map says, so the search steps past it; otherwise the map
    // could offer the same page again.
    ++hint.map_index;
  }
  return kNoPage;
}

void PersistentStorage::ChangeRecordCount(uint8_t space, int32_t delta) {
  NoteChange(space);
  StorageHeader& header = spaces_[space]->header;
  // A delta of -1 becomes 4294967295, and unsigned wrap-around turns the addition into a
  // subtraction: 10 becomes 9.
  header.SetU32(StorageHeader::kRecordCountOffset,
                header.U32(StorageHeader::kRecordCountOffset) + static_cast<uint32_t>(delta));
}

// Looks for room in a held page, then in the cache and map, and last in a new page. Returns the
// record id with the record pinned in out, or 0 on failure. The caller must release the pin.
uint32_t PersistentStorage::AllocateRecord(uint8_t space, uint16_t owner, uint32_t size,
                                           RecordPin& out) {
  if (!Writable() || spaces_[space] == nullptr) return 0;
  // Not even an empty page could take such a record, so no search is begun.
  if (size > RecordPage::Capacity(page_size_)) {
    SetError(SqlCode::kRecordTooLarge);
    return 0;
  }
  // The page that took the owner's last record is usually still held and has room.
  int index = HeldPageWithRoom(space, owner, size);
  if (index == kHeldPinFailed) return 0;
  // At most 16 candidates are tried before a new page is taken.
  for (int attempts = 0; index < 0 && attempts < 2 * static_cast<int>(kRecordSlots); ++attempts) {
    const uint32_t page = FindPageWithRoom(space, owner, size);
    if (page == kNoPage) break;
    index = PinRecordPage(space, page, true);
    if (index < 0) return 0;
    RecordPage view(slots_[index].pin.Page());
    if (view.FreeBytes() < size || PageHeader(slots_[index].pin.Page()).Owner() != owner) {
      // The summary was wrong: it is corrected and the pin taken back, and the next search starts
      // one entry further on. The slot gets no new age, so a page fetched just for this is among
      // the first to be replaced.
      UpdateSpaceWord(slots_[index]);
      slots_[index].word = static_cast<uint16_t>(slots_[index].word - kPinUnit);
      index = -1;
      ++Hint(space, owner).map_index;
    }
  }
  if (index < 0) {
    const uint32_t page = NewPage(space, owner, PageHeader::kRecordFlags);
    if (page == kNoPage) return 0;
    // NewPage left the page unpinned, so it is pinned again here through a slot, as any record
    // page is.
    index = PinRecordPage(space, page, true);
    if (index < 0) return 0;
  }
  RecordPageSlot& slot = slots_[index];
  // The next record of this owner most likely fits on the same page.
  Hint(space, owner).frame_cursor = slot.pin.frame;
  RecordPage view(slot.pin.Page());
  // The count includes the pin just taken, so 1 means that no other record of the page is in use.
  const bool alone = slot.word / kPinUnit == 1;
  const uint16_t s = view.Add(size, alone && view.HasDeletions());
  UpdateSpaceWord(slot);
  ChangeRecordCount(space, 1);
  const uint32_t logical = PageHeader(slot.pin.Page()).Number();
  out = RecordPin{view.Data(s), size, MakeRecordId(space, logical, s), static_cast<uint8_t>(index)};
  ++record_pins_;
  return out.record;
}

bool PersistentStorage::PinRecord(uint32_t record, bool write, RecordPin& out) {
  const uint8_t space = RecordSpace(record);
  const uint32_t page = PageOfRecord(record);
  const uint16_t slot_number = RecordSlotOf(record);
  if (page == kNoPage || CurrentDatabaseFailed() || spaces_[space] == nullptr) return false;
  if (!spaces_[space]->map->IsValidPage(page)) return false;
  const int index = PinRecordPage(space, page, write);
  if (index < 0) return false;
  if (write) NoteChange(space);
  RecordPageSlot& slot = slots_[index];
  std::span<std::byte> bytes;
  // A record id may come from stored data, so its slot number and extent are checked before any
  // bytes are handed out.
  if (const int32_t reason = RecordPage(slot.pin.Page()).CheckedRecord(slot_number, bytes)) {
    // Undoes the pin of PinRecordPage; without this the slot would stay pinned for good.
    DropSlotPin(slot);
    RaiseStorageFailure(reason);
    return false;
  }
  out = RecordPin{bytes.data(), static_cast<uint32_t>(bytes.size()), record,
                  static_cast<uint8_t>(index)};
  ++record_pins_;
  return true;
}

bool PersistentStorage::ReadRecordInPlace(uint32_t record, RecordPageHint& hint,
                                          std::span<const std::byte>& bytes) {
  const uint8_t space = RecordSpace(record);
  const uint32_t page = PageOfRecord(record);
  // A slot holds its page pinned in the cache, and only a valid page got into it.
  if (hint.slot < kRecordSlots && slots_[hint.slot].key == SlotKey(space, page) &&
      !CurrentDatabaseFailed()) {
    RecordPageSlot& slot = slots_[hint.slot];
    std::span<std::byte> held;
    if (const int32_t reason =
            RecordPage(slot.pin.Page()).CheckedRecord(RecordSlotOf(record), held)) {
      RaiseStorageFailure(reason);
      return false;
    }
    // A release of the last pin would age the slot so.
    if (slot.word < kPinUnit) slot.word = NextAge();
    bytes = held;
    return true;
  }
  RecordPin pin;
  if (!PinRecord(record, false, pin)) return false;
  hint.slot = pin.slot;
  bytes = pin.Bytes();
  // The bytes outlast the release because the slot goes on holding the page.
  ReleaseRecord(pin);
  return true;
}

bool PersistentStorage::PinRecordForWrite(RecordPin& pin) {
  if (pin.pinned()) NoteChange(RecordSpace(pin.record));
  return pin.pinned() && cache_->PinForWrite(slots_[pin.slot].pin);
}

// A word of 8195 becomes 4099 and is still pinned; 4099 becomes 3, which is below kPinUnit, so the
// slot gets a fresh age.
void PersistentStorage::DropSlotPin(RecordPageSlot& slot) {
  if (slot.word >= kPinUnit) slot.word = static_cast<uint16_t>(slot.word - kPinUnit);
  if (slot.word < kPinUnit) slot.word = NextAge();
}

void PersistentStorage::ReleaseRecord(RecordPin& pin) {
  if (!pin.pinned()) return;
  DropSlotPin(slots_[pin.slot]);
  if (record_pins_ > 0) --record_pins_;
  // An emptied pin makes a second release do nothing.
  pin = RecordPin{};
}

// Pins the record itself, so a pin count of 1 means nobody else uses the page. An emptied page is
// not freed here but when its slot is released.
bool PersistentStorage::FreeRecord(uint32_t record) {
  RecordPin pin;
  if (!PinRecord(record, true, pin)) return false;
  RecordPageSlot& slot = slots_[pin.slot];
  RecordPage view(slot.pin.Page());
  const uint16_t s = RecordSlotOf(record);
  const uint16_t owner = PageHeader(slot.pin.Page()).Owner();
  view.MarkDeleted(s);
  if (slot.word / kPinUnit == 1) {
    view.Compact();
  } else if (s + 1u == view.Count()) {
    // Other pins hold addresses in this page: only the lowest record may go now.
    view.TrimLast();
  }
  UpdateSpaceWord(slot);
  const uint8_t space = RecordSpace(record);
  // Lets the owner's next search reach back to this page, which may lie before the point where the
  // last one stopped.
  spaces_[space]->map->LowerSearchIndex(PageOfRecord(record), Hint(space, owner).map_index);
  ChangeRecordCount(space, -1);
  ReleaseRecord(pin);
  return true;
}

uint32_t PersistentStorage::RecordRoom(const RecordPin& pin) const {
  if (!pin.pinned()) return 0;
  const RecordPageSlot& slot = slots_[pin.slot];
  // With other pins on the page the room counts as 0, since growing could move their records.
  if (slot.word / kPinUnit != 1) return 0;
  return RecordPage(slot.pin.Page()).FreeBytes();
}

// On success pin.data may point elsewhere, so addresses taken earlier are void. On false the
// record keeps its length.
bool PersistentStorage::ResizeRecord(RecordPin& pin, uint32_t length) {
  if (!pin.pinned() || !Writable()) return false;
  RecordPageSlot& slot = slots_[pin.slot];
  if (!cache_->PinForWrite(slot.pin)) return false;
  RecordPage view(slot.pin.Page());
  const uint16_t s = RecordSlotOf(pin.record);
  // The records below this one move with it; other pins on the page hold their addresses.
  if (slot.word / kPinUnit != 1 && s + 1u != view.Count()) return false;
  // Only the growth needs room: from 100 to 180 bytes takes 80 free ones. Shrinking always passes.
  if (length > pin.length && length - pin.length > view.FreeBytes()) {
    SetError(SqlCode::kRecordTooLarge);
    return false;
  }
  view.Resize(s, length);
  UpdateSpaceWord(slot);
  pin.data = view.Data(s);
  pin.length = length;
  return true;
}

uint32_t PersistentStorage::GetStatistic(uint32_t id) {
  const PageMap& map = *spaces_[0]->map;
  const StorageHeader& header = spaces_[0]->header;
  const uint32_t physical = map.PhysicalPages();
  // Each physical page is in use, awaiting release or free, so the free ones are what remains.
  const uint32_t free_pages = physical - map.AwaitingRelease() - map.PagesInUse();
  switch (static_cast<Statistic>(id)) {
    case Statistic::kRecordCount:
      return header.U32(StorageHeader::kRecordCountOffset);
    case Statistic::kPhysicalPages:
      return physical;
    case Statistic::kPagesInUse:
      return map.PagesInUse();
    case Statistic::kFreePages:
      return free_pages;
    case Statistic::kAwaitingRelease:
      return map.AwaitingRelease();
    case Statistic::kPageSize:
      return page_size_;
    case Statistic::kChecksumLevel:
      return header.U8(StorageHeader::kChecksumLevelOffset);
    case Statistic::kGeneration:
      return header.U32(StorageHeader::kGenerationOffset);
    case Statistic::kCheckpointAdvised:
      // With 1000 physical pages, 8 free and 120 awaiting release, 800 <= 1000 and 12000 >= 10000,
      // so the answer is 1.
      return free_pages * kPercent <= physical * kAdvisedFreePercent &&
                     map.AwaitingRelease() * kPercent >= physical * kAdvisedAwaitingPercent
                 ? 1
                 : 0;
    case Statistic::kChangesPending:
      // Held slots alone account for up to eight cache pins, so only a number above that shows a
      // page in use elsewhere.
      return record_pins_ > 0 || cache_->PinsOutstanding() > kRecordSlots ? 1 : 0;
    case Statistic::kFileSize:
      return static_cast<uint32_t>(spaces_[0]->file->FileSize());
    default:
      break;
  }
  // Ids not handled above are passed to the cache, up to its last one; anything higher gives 0.
  if (id <= static_cast<uint32_t>(PageCache::Statistic::kReserveKb)) {
    return cache_->GetStatistic(static_cast<PageCache::Statistic>(id));
  }
  return 0;
}

// Reads each allocated page from the file, decrypts it with the old cipher, checks it and puts it
// in the cache as changed, so that the flush seals it with the current one. A null or inactive
// old_cipher means the pages are plain so far.
bool PersistentStorage::RewriteAllPages(PageCipher* old_cipher) {
  // The header written here carries the partial-write flag, which only the full write at the end
  // clears. A pass broken off in between therefore leaves the flag in the file.
  if (!WriteSpaceHeader(0, false)) return false;
  for (uint8_t s = 0; s < kSpaces; ++s) {
    if (spaces_[s] == nullptr) continue;
    cache_->DropSpace(s);
    PageMap& map = *spaces_[s]->map;
    std::vector<std::byte> page(page_size_);
    for (uint32_t l = 1; l < map.HighWater(); ++l) {
      if (l % map.EntriesPerPage() == 0) continue;
      uint32_t word = 0;
      bool is_free = false;
      // Reads through the map and not through Space::ReadPage, which would decrypt with the
      // current cipher.
      if (!map.ReadMappedPage(l, page, false, word, &is_free)) return false;
      if (is_free) continue;
      PageHeader header(page);
      const bool sealed = header.Has(PageHeader::kEncryptable);
      if (sealed && old_cipher != nullptr && old_cipher->Active() &&
          !old_cipher->CryptPage(false, page)) {
        return false;
      }
      if (const int32_t reason = VerifySealedPage(l, page)) {
        RaiseStorageFailure(reason);
        return false;
      }
      // Pages that are never encrypted are checked but need no rewriting.
      if (!sealed) continue;
      // The page keeps its physical place: the whole pass is one partial generation.
      PagePin pin;
      if (!cache_->Fetch(s, l, PageCache::kNewPage | PageCache::kForWrite, pin)) return false;
      std::memcpy(pin.buffer, page.data(), page_size_);
      *pin.space_word = word;
      cache_->Unpin(pin);
    }
    if (!cache_->FlushSpace(s)) return false;
  }
  if (!WriteSpaceHeader(0, true)) return false;
  // Free physical pages may still hold contents from before the change, so they are overwritten
  // last.
  return ZeroFreePages();
}

bool PersistentStorage::ZeroFreePages() {
  for (const auto& space : spaces_) {
    if (space == nullptr) continue;
    if (!space->map->ZeroFreePages() || !space->file->Flush()) return false;
  }
  return true;
}

bool PersistentStorage::VerifyAllPages() {
  // Writes all changes out first, because dropping a changed page from the cache would lose the
  // change.
  if (!WriteSpaceHeader(0, true)) return false;
  PageMap& map = *spaces_[0]->map;
  for (uint32_t l = map.NextAllocatedPage(1); l != kNoPage; l = map.NextAllocatedPage(l + 1)) {
    // The checkpoint left every cached copy clean: dropping it makes the fetch read and check
    // the file's copy (falling back to the mirror as any read does).
    cache_->Invalidate(0, l);
    PagePin pin;
    if (!cache_->Fetch(0, l, 0, pin)) return false;
    cache_->Unpin(pin);
  }
  return map.Check() && Flush() && ZeroFreePages();
}

bool PersistentStorage::ReadStoredPage(uint32_t page, std::span<std::byte> buffer) {
  // The buffer may be larger than a page; only its first page_size_ bytes are used.
  if (spaces_[0] == nullptr || buffer.size() < page_size_) return false;
  if (!spaces_[0]->map->IsValidPage(page & kNoPage)) return false;
  uint32_t space_word = 0;
  return spaces_[0]->ReadPage(page & kNoPage, buffer.first(page_size_), false, space_word);
}

}  // namespace zm
