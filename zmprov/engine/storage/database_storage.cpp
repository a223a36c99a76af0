#include "zmprov/engine/storage/database_storage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/narrow_to_wide.h"
#include "zmprov/engine/file/little_endian.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/options/option_list.h"
#include "zmprov/engine/provider/external_provider.h"
#include "zmprov/engine/storage/record_page.h"

namespace zm {
namespace {

constexpr const char* kLibraryVariable = "hd_encryption_library";
constexpr uint8_t kStateStopped = 1;
constexpr uint32_t kStateWordsOffset = 40;
constexpr uint32_t kKindShift = 16;
constexpr uint32_t kIndexMask = 0xFFFF;
constexpr uint16_t kStateIndex = 0xFFFE;
constexpr uint16_t kCatalogTable = 16384;
constexpr uint16_t kStateOwner = 4;
constexpr uint16_t kClusteredOwner = 2;
constexpr uint32_t kClusterRows = 16, kClusterBlobs = 32, kClusterStrings = 64;
constexpr uint16_t kBlobOwnerBit = 0x8000;
// Kinds of the objects that own pages (the high half of an object id).
enum ObjectKind : uint32_t {
  kIndexObject = 0,
  kRowObject = 1,
  kLongValueObject = 2,
  kSystemObject = 3
};
// The fields of the engine version word.
constexpr uint32_t kMajorShift = 24, kMinorShift = 20, kPatchShift = 16;
constexpr uint32_t kMinorMask = 0xF, kPatchMask = 0xF, kBuildMask = 0xFFFF;
constexpr uint32_t kStateWordSize = sizeof(uint32_t);
constexpr std::array<uint8_t, 4> kRemoteIdOpen{0xDA, 0x7A, 0xBA, 0x5E};
constexpr std::array<uint8_t, 4> kRemoteIdClose{0x5E, 0xBA, 0x7A, 0xDA};
constexpr std::string_view kRemoteIdStart = "RID=";
constexpr std::string_view kRemoteIdEnd = "=DIR";

}  // namespace

DatabaseStorage::~DatabaseStorage() {
  // A storage left by a failed or forgotten stop closes without writing.
  if (storage_ != nullptr) storage_.reset();
}

bool DatabaseStorage::Start(DatabaseFileContext& context) {
  path_ = context.db_path;
  StorageOptions options;
  options.path = context.db_path;
  options.temp_path = context.temp_path;
  options.mirror_path = context.mirror_path;
  options.reserve_size = context.reserve_size;
  options.flush = context.flush;
  options.page_size = context.page_size;
  options.checksum_level = context.checksum_level;
  options.kdf_thousands = context.kdf_iterations;
  options.cache_size = context.cache_size;
  options.cache_min_size = context.cache_min_size;
  options.cache_max_size = context.cache_max_size;
  if (context.creating) {
    // A fips database without a key fails before any file is written.
    if ((context.creation_flags & kCreateFips) && !context.has_key) {
      SetError(SqlCode::kEncryptionKeyInvalid);
      return false;
    }
    NewUuid(options.uuid);
  }
  storage_ = PersistentStorage::Open(options, context.creating);
  if (storage_ == nullptr) return false;
  created_by_this_start_ = context.creating;
  left_open_ = storage_->WasLeftOpen();
  const bool ok = ApplyHeaderAndEncryption(context) && CreateOrLoadStateRecord(0) &&
                  storage_->OpenTemporarySpace() && CreateOrLoadStateRecord(1);
  if (!ok || ErrorPending()) {
    Stop();
    return false;
  }
  if (context.creating) storage_->Checkpoint();
  return !ErrorPending();
}

bool DatabaseStorage::ApplyHeaderAndEncryption(DatabaseFileContext& context) {
  StorageHeader& header = storage_->Header();
  if (context.creating) {
    header.SetU32(StorageHeader::kReservedOffset, context.reserved_word);
    header.SetU32(StorageHeader::kFlagsOffset, context.creation_flags);
  } else if (header.Flags() & StorageHeader::kFlagPartialWrite) {
    SetErrorStr(SqlCode::kDatabaseDamaged, path_.c_str());
    return false;
  }
  reserved_word_ = header.U32(StorageHeader::kReservedOffset);
  flags_ = header.Flags();
  state_byte_ = header.U8(StorageHeader::kStateByteOffset);
  std::string library = context.encryption_library;
  if (library.empty()) {
    library = platform::EnvironmentVariable(kLibraryVariable).value_or(std::string());
  }
  if (!library.empty()) {
    if (!LoadExternalEncryptionProvider(library)) return false;
    // The environment of a provider that no program configured is made without parameters.
    if (ExternalEnvironment() == nullptr) return false;
  }
  if (!encryption_.Setup(&header, context.has_key ? context.key.c_str() : nullptr, path_)) {
    return false;
  }
  storage_->SetCipher(&encryption_);
  auto block = std::span<std::byte, kKeyCheckSize>(
      header.Bytes().subspan(StorageHeader::kKeyCheckOffset, kKeyCheckSize));
  if (context.creating) return encryption_.EncryptKeyCheckBlock(block);
  if (!encryption_.VerifyKeyCheckBlock(block)) {
    if (!ErrorPending()) SetError(SqlCode::kEncryptionKeyInvalid);
    return false;
  }
  return true;
}

bool DatabaseStorage::CreateOrLoadStateRecord(uint8_t space) {
  StorageHeader& header = storage_->Header(space);
  if (header.U32(StorageHeader::kStateRecordOffset) != 0) return true;
  const uint32_t object = space == 0 ? kStateRecordObject : kTempStateRecordObject;
  const uint32_t size = space == 0 ? kStateRecordSize : kTempStateRecordSize;
  RecordPin pin;
  const uint32_t record = storage_->AllocateRecord(space, ObjectPageOwner(object), size, pin);
  if (record == 0) return false;
  std::memset(pin.data, 0, pin.length);
  storage_->ReleaseRecord(pin);
  header.SetU32(StorageHeader::kStateRecordOffset, record);
  return true;
}

void DatabaseStorage::Stop() {
  if (storage_ == nullptr) return;
  if (!ErrorPending() && !failure_.recorded) SetStateByte(kStateStopped);
  // Committed work must reach the file even when no commit flushed it (commit_flush other than
  // immediate); a session that changed nothing writes nothing.
  storage_->Close(created_by_this_start_, storage_->ChangedSinceOpen());
  storage_.reset();
  encryption_.Release();
  created_by_this_start_ = false;
}

bool DatabaseStorage::Checkpoint(bool full) {
  if (!Usable()) return false;
  // A schema update in progress keeps the file at the old schema until it is complete.
  if (schema_update_mode_ != 0) return true;
  if (flush_tables_ && !flush_tables_()) return false;
  return storage_->Checkpoint(full);
}

bool DatabaseStorage::CheckpointAdvised() {
  return Usable() && storage_->GetStatistic(static_cast<uint32_t>(
                         PersistentStorage::Statistic::kCheckpointAdvised)) != 0;
}

uint8_t DatabaseStorage::StateByte() const { return state_byte_; }

void DatabaseStorage::SetStateByte(uint8_t state) {
  state_byte_ = state;
  if (storage_ != nullptr) storage_->Header().SetU8(StorageHeader::kStateByteOffset, state);
}

void DatabaseStorage::WriteRemoteIdArea(std::string_view remote_id) {
  if (!Usable()) return;
  auto area = storage_->Header().Bytes().subspan(StorageHeader::kRemoteIdOffset,
                                                 StorageHeader::kRemoteIdSize);
  std::fill(area.begin(), area.end(), std::byte{0});
  if (!(flags_ & kCreateExposeRemoteId)) return;
  size_t at = 0;
  auto put = [&](const void* data, size_t n) {
    std::memcpy(area.data() + at, data, n);
    at += n;
  };
  remote_id = remote_id.substr(0, kRemoteIdMaxChars);
  put(kRemoteIdOpen.data(), kRemoteIdOpen.size());
  put(kRemoteIdStart.data(), kRemoteIdStart.size());
  put(remote_id.data(), remote_id.size());
  put(kRemoteIdEnd.data(), kRemoteIdEnd.size());
  put(kRemoteIdClose.data(), kRemoteIdClose.size());
}

std::string DatabaseStorage::DatabaseInfoText() const {
  if (storage_ == nullptr) return "";
  const StorageHeader& h = storage_->Header();
  const uint32_t version = h.U32(StorageHeader::kVersionOffset);
  char text[96];
  std::snprintf(text, sizeof(text), "%x,%x %x %x %x %x v%u.%u.%u.%u",
                h.U16(StorageHeader::kFormatOffset), h.U16(StorageHeader::kWord34Offset),
                h.U32(StorageHeader::kReservedOffset), h.U32(StorageHeader::kWord40Offset),
                h.U32(StorageHeader::kFlagsOffset), h.U32(StorageHeader::kWord48Offset),
                version >> kMajorShift, (version >> kMinorShift) & kMinorMask,
                (version >> kPatchShift) & kPatchMask, version & kBuildMask);
  return text;
}

uint32_t DatabaseStorage::GetStorageStatistic(uint32_t id) {
  return storage_ != nullptr ? storage_->GetStatistic(id) : 0;
}

bool DatabaseStorage::ChangeEncryptionKey(const char* key) {
  if (!Usable()) return false;
  if (key == nullptr || !ParameterValueIsPlain(key)) {
    SetError(SqlCode::kInvalidParameter);
    return false;
  }
  if (!encryption_.IsChangeable()) {
    SetError(SqlCode::kObfuscatedKeyChange);
    return false;
  }
  if (flush_tables_ && !flush_tables_()) return false;
  if (!storage_->Flush()) return false;
  if (!encryption_.SetNewKey(key)) {
    RaiseStorageFailure(static_cast<int32_t>(StorageReason::kKeyChangeStart));
    return false;
  }
  StorageHeader& header = storage_->Header();
  auto block = std::span<std::byte, kKeyCheckSize>(
      header.Bytes().subspan(StorageHeader::kKeyCheckOffset, kKeyCheckSize));
  if (!encryption_.EncryptKeyCheckBlock(block)) return false;
  if (!storage_->RewriteAllPages(&encryption_)) return false;
  if (!encryption_.FinishKeyChange()) {
    RaiseStorageFailure(static_cast<int32_t>(StorageReason::kKeyChangeFinish));
    return false;
  }
  return true;
}

bool DatabaseStorage::ChangeEncryptionKeyWide(std::u16string_view key) {
  std::string narrow = WideToNarrow(key);
  const bool ok = ChangeEncryptionKey(narrow.c_str());
  std::fill(narrow.begin(), narrow.end(), '\0');
  return ok;
}

bool DatabaseStorage::ValidatePages() {
  if (!Usable()) return false;
  if (flush_tables_ && !flush_tables_()) return false;
  return storage_->VerifyAllPages();
}

bool DatabaseStorage::StorageIsCheckable() {
  if (!Usable()) return false;
  if (flush_tables_ && !flush_tables_()) return false;
  return storage_->Flush();
}

uint32_t DatabaseStorage::NextAllocatedPage(uint32_t from) {
  return Usable() ? storage_->Map().NextAllocatedPage(from) : kNoPage;
}

bool DatabaseStorage::ReadStoredPage(uint32_t page_id, std::span<std::byte> buffer) {
  return Usable() && storage_->ReadStoredPage(page_id, buffer);
}

bool DatabaseStorage::ReadPageForCheck(uint32_t page_id, PagePin& pin) {
  return Usable() && storage_->FetchPage(page_id, false, pin);
}

bool DatabaseStorage::CheckPageStructure(const PagePin& pin) {
  if (PageHeader(pin.Page()).Kind() != PageHeader::kRecordKind) return true;
  const int32_t reason = RecordPage(pin.Page()).Check(true, *pin.space_word);
  if (reason == 0) return true;
  RaiseStorageFailure(reason);
  return false;
}

uint16_t DatabaseStorage::ObjectPageOwner(uint32_t object) const {
  const uint32_t kind = object >> kKindShift;
  const auto index = static_cast<uint16_t>(object & kIndexMask & ~kObjectTemporarySpaceBit);
  const uint16_t table = table_owner_ ? table_owner_(index) : 0;
  const bool clustered = (flags_ & (kClusterRows | kClusterBlobs | kClusterStrings)) != 0;
  if (kind == kSystemObject || (index == kCatalogTable && kind != kIndexObject)) {
    return clustered ? kClusteredOwner : 0;
  }
  if (kind == kIndexObject && (object & kIndexMask) == kStateIndex) return kStateOwner;
  if (kind == kRowObject) return (flags_ & kClusterRows) ? table : 0;
  if (kind == kLongValueObject) {
    uint16_t owner = (flags_ & kClusterStrings) ? kBlobOwnerBit : uint16_t{0};
    if (flags_ & kClusterBlobs) owner = static_cast<uint16_t>(owner | table);
    return owner;
  }
  return table;
}

uint32_t DatabaseStorage::NewPage(uint32_t object, uint16_t kind_and_flags) {
  if (!Usable()) return kNoPage;
  const uint8_t space = ObjectSpace(object);
  const uint32_t page = storage_->NewPage(space, ObjectPageOwner(object), kind_and_flags);
  return page == kNoPage ? kNoPage : MakePageId(space, page);
}

void DatabaseStorage::FreePage(uint32_t page_id) {
  if (Usable()) storage_->FreePage(page_id);
}

std::byte* DatabaseStorage::GetPage(uint32_t page_id, bool write, PagePin& pin) {
  if (!Usable() || !storage_->FetchPage(page_id, write, pin)) return nullptr;
  return pin.buffer;
}

bool DatabaseStorage::PinPageForWrite(PagePin& pin) {
  return Usable() && storage_->PinPageForWrite(pin);
}

void DatabaseStorage::UnpinPage(PagePin& pin) {
  if (storage_ != nullptr) storage_->UnpinPage(pin);
}

uint32_t DatabaseStorage::AllocateRecord(uint32_t object, uint32_t size, RecordPin& pin) {
  if (!Usable()) return 0;
  return storage_->AllocateRecord(ObjectSpace(object), ObjectPageOwner(object), size, pin);
}

bool DatabaseStorage::FreeRecord(uint32_t record) {
  return Usable() && storage_->FreeRecord(record);
}

std::byte* DatabaseStorage::GetRecord(uint32_t record, bool write, RecordPin& pin) {
  if (!Usable()) return nullptr;
  CountPageRead();
  if (!storage_->PinRecord(record, write, pin)) return nullptr;
  return pin.data;
}

bool DatabaseStorage::ReadRecordInPlace(uint32_t record, RecordPageHint& hint,
                                        std::span<const std::byte>& bytes) {
  if (!Usable()) return false;
  CountPageRead();
  return storage_->ReadRecordInPlace(record, hint, bytes);
}

bool DatabaseStorage::PinRecordForWrite(RecordPin& pin) {
  return Usable() && storage_->PinRecordForWrite(pin);
}

void DatabaseStorage::ReleaseRecord(RecordPin& pin) {
  if (Usable()) storage_->ReleaseRecord(pin);
}

bool DatabaseStorage::ResizeRecord(RecordPin& pin, uint32_t length) {
  return Usable() && storage_->ResizeRecord(pin, length);
}

bool DatabaseStorage::GrowRecord(RecordPin& pin, uint32_t length) {
  if (!Usable()) return false;
  const uint32_t limit = pin.length + storage_->RecordRoom(pin);
  return storage_->ResizeRecord(pin, std::min(length, limit));
}

uint32_t DatabaseStorage::ReadStateWord(uint8_t n) {
  if (!Usable() || n >= kStateWordCount) return 0;
  RecordPin pin;
  if (!storage_->PinRecord(storage_->Header().U32(StorageHeader::kStateRecordOffset), false, pin)) {
    return 0;
  }
  uint32_t value = 0;
  if (pin.length >= kStateWordsOffset + kStateWordSize * (n + 1u)) {
    value = LoadLittle<uint32_t>(pin.Bytes(), kStateWordsOffset + kStateWordSize * n);
  }
  storage_->ReleaseRecord(pin);
  return value;
}

void DatabaseStorage::WriteStateWord(uint8_t n, uint32_t value) {
  if (!Usable() || n >= kStateWordCount) return;
  RecordPin pin;
  if (!storage_->PinRecord(storage_->Header().U32(StorageHeader::kStateRecordOffset), true, pin)) {
    return;
  }
  if (pin.length >= kStateWordsOffset + kStateWordSize * (n + 1u)) {
    StoreLittle(pin.Bytes(), kStateWordsOffset + kStateWordSize * n, value);
  }
  storage_->ReleaseRecord(pin);
}

}  // namespace zm
