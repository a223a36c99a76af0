#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/crypto/encryption_state.h"
#include "zmprov/engine/storage/database_file_context.h"
#include "zmprov/engine/storage/persistent_storage.h"

namespace zm {

// Object ids name what owns pages: kind << 16 | index, the space in bit 15 of the index.
inline constexpr uint32_t kStateRecordObject = 0x33FFE;
inline constexpr uint32_t kTempStateRecordObject = 0x3FFFE;
inline constexpr uint32_t kStateRecordSize = 104;
inline constexpr uint32_t kTempStateRecordSize = 4;
inline constexpr uint8_t kStateWordCount = 16;
inline constexpr size_t kRemoteIdMaxChars = 127;
// The index half of an object id names the temporary space in this bit.
inline constexpr uint32_t kObjectTemporarySpaceBit = 0x8000;

// The storage of one started database as the database object and the interfaces see it: the
// persistent storage with its encryption and state records, and the page and record operations
// that indexes, row directories, rows and long values use. Every operation refuses to work on
// a database whose failure is recorded. Used under the engine lock, with this database current.
class DatabaseStorage {
 public:
  // Owner id of a table's pages, from its definition (installed by the catalog).
  using TableOwner = std::function<uint16_t(uint16_t table_index)>;

  explicit DatabaseStorage(DatabaseFailureState& failure) : failure_(failure) {}
  ~DatabaseStorage();
  DatabaseStorage(const DatabaseStorage&) = delete;
  DatabaseStorage& operator=(const DatabaseStorage&) = delete;

  // Creates (context.creating) or opens the files, sets up the encryption and the state
  // records. On failure everything is stopped again and a file this start created is deleted.
  bool Start(DatabaseFileContext& context);
  // The database object started completely: a later stop must not delete the file.
  void MarkStarted() { created_by_this_start_ = false; }
  void Stop();
  bool Started() const { return storage_ != nullptr; }
  bool WasLeftOpen() const { return left_open_; }

  // Runs the table caches' pending work, then checkpoints; nothing while a schema update runs.
  bool Checkpoint(bool full = true);
  bool CheckpointAdvised();
  void SetSchemaUpdateMode(uint8_t mode) { schema_update_mode_ = mode; }
  void SetTableCacheFlusher(std::function<bool()> flusher) { flush_tables_ = std::move(flusher); }
  void SetTableOwner(TableOwner owner) { table_owner_ = std::move(owner); }

  uint8_t StateByte() const;
  void SetStateByte(uint8_t state);
  void WriteRemoteIdArea(std::string_view remote_id);
  // "d,0 0 0 78 0 v16.0.0.2320" for a default database.
  std::string DatabaseInfoText() const;
  uint32_t GetStorageStatistic(uint32_t id);
  const std::string& FileName() const { return path_; }
  uint32_t Flags() const { return flags_; }
  uint32_t ReservedWord() const { return reserved_word_; }

  // Re-keys every page (the key must be a plain value).
  bool ChangeEncryptionKey(const char* key);
  // The key is converted to the ANSI code page, as a connect converts DBKEY, so that the
  // owner of a non-ASCII key can still open the database.
  bool ChangeEncryptionKeyWide(std::u16string_view key);
  bool ValidatePages();

  // Validation: flushes first, so that pages held only in the cache do not read as damaged.
  bool StorageIsCheckable();
  // The next allocated page id of space 0 at or after from; kNoPage at the end.
  uint32_t NextAllocatedPage(uint32_t from);
  // A page as stored (decrypted, not checked) into a buffer of PageSize() bytes.
  bool ReadStoredPage(uint32_t page_id, std::span<std::byte> buffer);
  uint16_t PageSize() const { return storage_ != nullptr ? storage_->PageSize() : uint16_t{0}; }
  // Reads a page for checking (its seal is verified on the way in).
  bool ReadPageForCheck(uint32_t page_id, PagePin& pin);
  // The directory checks of a record page; raises the storage failure when it is damaged.
  bool CheckPageStructure(const PagePin& pin);

  uint16_t ObjectPageOwner(uint32_t object) const;
  // The pages of the object's space: a walk along links that visits more has met a loop.
  uint32_t SpacePageBound(uint32_t object) const {
    return Usable() ? storage_->LogicalPages(ObjectSpace(object)) : 0;
  }
  static uint8_t ObjectSpace(uint32_t object) {
    return (object & kObjectTemporarySpaceBit) ? 1 : 0;
  }

  // Pages and records; failure values are kNoPage, 0, null and false.
  uint32_t NewPage(uint32_t object, uint16_t kind_and_flags);
  void FreePage(uint32_t page_id);
  std::byte* GetPage(uint32_t page_id, bool write, PagePin& pin);
  bool PinPageForWrite(PagePin& pin);
  void UnpinPage(PagePin& pin);
  uint32_t AllocateRecord(uint32_t object, uint32_t size, RecordPin& pin);
  bool FreeRecord(uint32_t record);
  std::byte* GetRecord(uint32_t record, bool write, RecordPin& pin);
  // PersistentStorage::ReadRecordInPlace: the bytes stay valid until the next storage call.
  bool ReadRecordInPlace(uint32_t record, RecordPageHint& hint, std::span<const std::byte>& bytes);
  bool PinRecordForWrite(RecordPin& pin);
  void ReleaseRecord(RecordPin& pin);
  bool ResizeRecord(RecordPin& pin, uint32_t length);
  bool GrowRecord(RecordPin& pin, uint32_t length);

  uint32_t ReadStateWord(uint8_t n);
  void WriteStateWord(uint8_t n, uint32_t value);

  PersistentStorage& Storage() { return *storage_; }
  EncryptionState& Encryption() { return encryption_; }

 private:
  bool Usable() const { return storage_ != nullptr && !failure_.recorded; }
  bool ApplyHeaderAndEncryption(DatabaseFileContext& context);
  bool CreateOrLoadStateRecord(uint8_t space);

  DatabaseFailureState& failure_;
  std::unique_ptr<PersistentStorage> storage_;
  EncryptionState encryption_;
  std::string path_;
  uint32_t flags_ = 0;
  uint32_t reserved_word_ = 0;
  uint8_t state_byte_ = 0;
  uint8_t schema_update_mode_ = 0;
  bool created_by_this_start_ = false;
  bool left_open_ = false;
  std::function<bool()> flush_tables_;
  TableOwner table_owner_;
};

}  // namespace zm
