#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/catalog/publication.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/catalog/table_ids.h"
#include "zmprov/engine/collation/collation_record.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/connection_slot.h"
#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/engine/longvalue/long_value_access.h"
#include "zmprov/engine/rows/row_cache.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/storage/database_file_context.h"
#include "zmprov/engine/storage/database_storage.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/pending_long_values.h"

namespace zm {

class ResultCursor;
class SchemaFrame;

inline constexpr uint32_t kUnsetGlobalDatabaseId = 2147483647;
inline constexpr uint8_t kTemporaryRecycleSlots = 4;
inline constexpr uint32_t kDefaultFlushTimeoutMs = 10000;
inline constexpr uint16_t kDefaultFlushCount = 10;
inline constexpr size_t kMaxRemoteIdChars = 128;
inline constexpr size_t kMaxCollationNameChars = 10;
// The partition of a global autoincrement default given without a size.
inline constexpr uint64_t kDefaultPartitionSize = 65536;

// Schema-update mode: none, setting the new schema up, carrying the rows over.
enum class SchemaUpdateMode : uint8_t { kNone = 0, kSettingUp = 1, kFinishing = 2 };

// State words of the database (DatabaseStorage::ReadStateWord).
enum DatabaseStateWord : uint8_t {
  kUserTableWord = 0,
  kUploadPendingWord = 2,
  kPendingLongValuesWord = 4,
  kPendingLongValuesCountWord = 5,
  kCatalogHeaderWord = 6,
  kCatalogIndexHeaderWord = 7,
  kPendingRowListWord = 8,
};

// The storage state byte: a clean stop, an unclean one, and one in which the internal
// connection still held rows.
enum StorageState : uint8_t { kStateClean = 1, kStateOpen = 2, kStateInternalRows = 3 };

// The commit flush policy: flush after so many commits or so many milliseconds.
struct FlushPolicy {
  // The tick in milliseconds that last_flush_tick counts in, from the process's clock (which a
  // test may replace).
  static uint32_t NowMs();

  uint32_t last_flush_tick = 0;
  uint32_t timeout_ms = kDefaultFlushTimeoutMs;
  uint16_t commits = 0;
  uint16_t count_limit = kDefaultFlushCount;
};

// Storage of a dropped one-index temporary table, kept for the next one.
struct RecycledTemporaryStorage {
  uint32_t header_record = 0;
  uint32_t index_header_record = 0;
  // The key bytes per entry of the parked index pages.
  uint8_t key_length = 0;
};

// What other layers hang on a started database (notification queues and registrations, the
// transaction layer's pending rows): told when the database stops.
class DatabaseExtension {
 public:
  virtual ~DatabaseExtension() = default;
  virtual void DatabaseStopping(DatabaseObject&) {}
};

// Property and option ids.
inline constexpr int kPropertyCount = 27;
inline constexpr int kOptionCount = 6;
enum class DatabaseOption : int {
  kGlobalDatabaseId = 1,
  kRemoteId = 2,
  kCommitFlushTimeout = 3,
  kCommitFlushCount = 4,
  kIsolationLevel = 5,
  kCacheAllocation = 6,
};

// One started database: its storage, catalog (tables and publications), settings, connection
// slots, row cache and the state of its transactions and schema changes. The runtime layer
// creates it, starts and stops it, and makes it current while it works on it. Everything runs
// under the engine lock with this database current.
class DatabaseObject : public RowReader, public RowDirectoryObserver {
 public:
  DatabaseObject();
  ~DatabaseObject() override;
  DatabaseObject(const DatabaseObject&) = delete;
  DatabaseObject& operator=(const DatabaseObject&) = delete;

  // Lifetime. Start takes resolved parameters (OpenDatabaseFiles); a failure that recorded no
  // error of its own gives -75. Stop checkpoints unless the database is marked failed.
  bool Start(DatabaseFileContext& context);
  bool Start(const char* start_text, const char* creation_text);
  void Stop();
  bool Started() const { return storage_ != nullptr && storage_->Started(); }
  // Makes this database current for the engine (error state, settings, long values).
  void Select();

  // The table directory.
  TableDefinition* Table(uint16_t id);
  uint16_t UserTableCount() const { return static_cast<uint16_t>(tables.size()); }
  uint16_t NextTableId(uint16_t id) const;
  uint16_t FirstTableId() const;
  // A system table's name makes its definition the first time it is named.
  uint16_t LookupTableId(std::string_view name);
  uint16_t FindTableOrRaise(const char* name);
  uint16_t FindTableNOrRaise(const char* name, size_t length);
  int FindIndexOrRaise(uint16_t table, std::string_view name);
  uint16_t UserTableIdAt(uint16_t n) const;
  void ClearTableMarks();
  bool CheckTableModifiable(uint16_t table);

  // Publications.
  int FindPublication(std::string_view name) const;
  uint16_t PublicationIdByName(std::string_view name) const;
  uint64_t PublicationMaskByName(std::string_view name) const;
  uint64_t ParsePublicationList(const char* text, bool raise);
  bool ValidatePublicationList(const char* text);
  bool LoadPublications();
  bool SetLastDownloadTime(uint64_t mask, const StoredTimestamp& time);
  bool SetLastDownloadTimeAndCommit(uint64_t mask, const StoredTimestamp& time);

  // Properties and options.
  bool GetPropertyText(int id, char* buffer, size_t size);
  int FindDatabasePropertyByName(const char* name, size_t length);
  int FindDatabaseOptionByName(const char* name, size_t length);
  bool SetDatabaseOption(int id, const char* text, size_t length);
  bool SetRemoteIdOption(const char* text, size_t length);
  void RaiseBadOptionValue(int id);
  bool SetIsolationLevel(const char* text, size_t length);
  void RaiseTableModified(uint16_t table, int32_t count);
  bool CheckpointConnection();
  bool PageReadCountExceeded() const;
  ConnectionSlot* CurrentConnectionSlot();
  uint8_t CurrentConnectionNumber() const;

  // Autoincrement and global autoincrement; each "failed" answer is true.
  bool AdvanceAutoIncrementCounter(uint64_t& counter, uint16_t table, uint64_t increment);
  bool NextAutoIncrement(uint64_t& value, uint16_t table, uint64_t increment);
  void NoteAutoIncrementValue(uint64_t value, uint16_t table);
  bool ReserveGlobalAutoIncrement(uint64_t& counter, uint32_t& database_id,
                                  uint64_t& partition_size, uint16_t table, uint64_t increment);
  bool NextGlobalAutoIncrement(uint64_t& value, uint16_t table, uint64_t increment);
  void NoteGlobalAutoIncrementValue(uint64_t value, uint16_t table);
  bool SetGlobalDatabaseId(uint32_t id);
  uint32_t GlobalAutoIncrementUsage();
  void PublishLastIdentity();
  uint64_t ConnGetLastIdentity();

  // Schema changes, each its own committed transaction.
  bool CreateTable(std::unique_ptr<TableDefinition> definition);
  bool DropTable(uint16_t table);
  bool AddColumn(uint16_t table, ColumnDefinition column);
  bool AlterColumn(uint16_t table, uint16_t n, ColumnDefinition column);
  bool DropColumn(uint16_t table, uint16_t n);
  bool RenameColumn(uint16_t table, uint16_t n, std::string_view name);
  bool RenameIndex(uint16_t table, uint8_t n, std::string_view name);
  bool CreateIndex(uint16_t table, IndexDefinition index);
  bool DropIndex(uint16_t table, uint8_t n);
  bool AlterTableNameAndSync(uint16_t table, std::string_view name, uint8_t sync_bits);
  bool AlterTableSync(uint16_t table, uint8_t sync_bits);
  bool BeginCatalogChange();
  bool CommitCatalogChange();
  uint16_t CreateTemporaryTable(std::unique_ptr<TableDefinition> definition, bool without_storage);
  bool DropTemporaryTable(uint16_t table);
  bool BeginSchemaUpdate();
  bool FinishSchemaUpdate();
  void FreeOldPublications();
  // Writes the table's "tbl" row.
  bool StoreTableDefinitionRow(const TableDefinition& table);

  // Transactions through the installed hooks (transaction_hooks.h).
  bool EndStatement();
  bool CommitTransaction(TransactionHooks::Flush flush);
  void RollbackTransaction();
  // Checkpoints unless a schema update runs; resets the commit count and notes the time.
  bool Flush();

  // Saves every index root and table header; the storage's checkpoint calls it.
  bool FlushTableCaches();
  // Re-derives every table: foreign keys, key bits, layouts, publication masks.
  bool DeriveAllTables();
  // Gives the table storage (header record, index trees) when it has none.
  bool OpenTableStorage(TableDefinition& table);

  // RowReader and RowDirectoryObserver: the row cache and the directories call these.
  bool ReadRowDirect(uint16_t table, uint32_t row, RowBuffer& out, size_t columns) override;
  void ForgetCachedRow(uint16_t table, uint32_t row) override;
  void RowStateChanged(uint16_t table, uint32_t row, uint16_t new_word, uint16_t old_word) override;

  DatabaseStorage& Storage() { return *storage_; }
  RowCache& Cache() { return row_cache; }
  PendingLongValues& PendingValues() { return *pending_long_values_; }

  // The table directory and publications, and their copies set aside by a schema update.
  std::vector<std::unique_ptr<TableDefinition>> tables;
  std::unique_ptr<TableDefinition> catalog_table;
  std::array<std::unique_ptr<TableDefinition>, kTemporaryTableSlots> temporary_tables;
  std::vector<std::unique_ptr<TableDefinition>> saved_tables;
  std::vector<Publication> saved_publications;
  std::array<RecycledTemporaryStorage, kTemporaryRecycleSlots> recycle_slots{};
  std::vector<Publication> publications;

  // The boot block and settings: collation tables, format texts, timestamp increment.
  uint32_t boot_version = 0;
  CollationRecord collation{};
  int32_t collation_value = 0;
  DatabaseSettings settings;
  uint16_t no_sync_tables = 0;
  uint16_t largest_row_size = 0;
  uint32_t global_database_id = kUnsetGlobalDatabaseId;

  std::array<ConnectionSlot, kConnectionSlotCount> connections{};
  uint8_t synchronizing_connection = kNoConnectionNumber;
  std::vector<ResultCursor*> open_result_cursors;
  uint16_t prepared_statements = 0;

  FlushPolicy flush_policy;
  // Upload pending (state word 2), set from the storage at open; an upload running now.
  bool sync_pending = false;
  bool upload_in_progress = false;
  bool utf8 = false;
  // Lowered while the engine writes its own catalog rows.
  bool write_guard = true;
  SchemaUpdateMode schema_update_mode = SchemaUpdateMode::kNone;
  bool case_sensitive = false;
  uint8_t max_hash_size = 4;
  std::string name;
  uint32_t pending_row_list_record = 0;

  DatabaseFailureState failure;
  RowCache row_cache;
  std::vector<std::unique_ptr<DatabaseExtension>> extensions;

 private:
  bool CreateDatabase(const DatabaseFileContext& context);
  bool OpenExisting();
  bool LoadTablesAndSettings();
  bool ResolveForeignKeys();
  uint16_t NewStorageTag() const;
  bool RecoverAfterOpen();
  void ReleaseAll();
  void FreePendingRowList();
  void InstallStorageHooks();

  std::unique_ptr<DatabaseFileContext> owned_context_;
  // The frame opened by BeginCatalogChange until CommitCatalogChange.
  std::unique_ptr<SchemaFrame> catalog_change_;
  uint32_t cache_min_size_ = 0;
  uint32_t cache_max_size_ = 0;
  bool recovered_ = false;
  std::unique_ptr<DatabaseStorage> storage_;
  std::unique_ptr<PendingLongValues> pending_long_values_;
  std::unique_ptr<StorageLongValueAccess> long_value_access_;
};

// The current database (engine context), or null.
DatabaseObject* CurrentDatabase();
// Sets the SQL count of the current SQLCA to 0, so that the next row change raises
// "TableModified".
void ResetModifiedRowCount();

}  // namespace zm
