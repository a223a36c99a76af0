#include <algorithm>
#include <charconv>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/catalog_table.h"
#include "zmprov/engine/catalog/table_stream.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/rows/row_read.h"

namespace zm {
namespace {

constexpr uint16_t kDefaultPublicationNumber = 1;
const char* const kUtf8BinCollation = "UTF8BIN";

// Restores the engine's current connection when the internal connection's work is done.
class InternalConnection {
 public:
  InternalConnection() : saved_(engine_context.connection_number) {
    engine_context.connection_number = kInternalConnectionNumber;
  }
  ~InternalConnection() { engine_context.connection_number = saved_; }
  InternalConnection(const InternalConnection&) = delete;
  InternalConnection& operator=(const InternalConnection&) = delete;

 private:
  uint8_t saved_;
};

bool ParseTableNumber(const std::string& text, uint16_t& number) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

const CollationRecord& CreationCollation(const DatabaseFileContext& context) {
  if (const CollationRecord* named = LookupCollationRecord(context.collation_name)) return *named;
  const auto& all = BuiltinCollations();
  const size_t n = static_cast<size_t>(std::max(0, context.collation));
  return all[std::min(n, all.size() - 1)];
}

}  // namespace

bool DatabaseObject::Start(const char* start_text, const char* creation_text) {
  owned_context_ = std::make_unique<DatabaseFileContext>();
  if (!OpenDatabaseFiles(*owned_context_, start_text, creation_text)) {
    if (!ErrorPending()) SetError(SqlCode::kNotStarted);
    return false;
  }
  return Start(*owned_context_);
}

bool DatabaseObject::Start(DatabaseFileContext& context) {
  failure = DatabaseFailureState{};
  storage_ = std::make_unique<DatabaseStorage>(failure);
  SelectDatabase(this, &failure);
  name = GetDatabaseName(context);
  cache_min_size_ = context.cache_min_size;
  cache_max_size_ = context.cache_max_size;
  const bool creating = context.creating;
  bool ok = storage_->Start(context);
  if (ok) {
    InstallStorageHooks();
    pending_long_values_ =
        std::make_unique<PendingLongValues>(*storage_, MakeLongValueDeleter(*storage_));
    long_value_access_ =
        std::make_unique<StorageLongValueAccess>(*storage_, pending_long_values_.get());
    Select();
    if (!context.disable_row_cache) {
      row_cache.Init(&storage_->Storage().Pool(),
                     storage_->GetStorageStatistic(
                         static_cast<uint32_t>(PersistentStorage::Statistic::kFileSize)));
    }
    ok = (!creating || CreateDatabase(context)) && OpenExisting() && RecoverAfterOpen();
  }
  if (!ok || ErrorPending()) {
    // The first error of the start wins; -75 stands only when nothing was recorded.
    SetError(SqlCode::kNotStarted);
    ReleaseAll();
    if (storage_ != nullptr && storage_->Started()) storage_->Stop();
    storage_.reset();
    SetLongValueAccess(nullptr);
    return false;
  }
  storage_->MarkStarted();
  return true;
}

void DatabaseObject::InstallStorageHooks() {
  storage_->SetTableCacheFlusher([this] { return FlushTableCaches(); });
  storage_->SetTableOwner([this](uint16_t id) -> uint16_t {
    const TableDefinition* t = Table(id);
    return t != nullptr && t->header_loaded ? t->header.storage_tag : uint16_t{0};
  });
}

bool DatabaseObject::CreateDatabase(const DatabaseFileContext& context) {
  InternalConnection internal;
  catalog_table = MakeCatalogTableDefinition();
  catalog_table->database = this;
  if (!OpenTableStorage(*catalog_table)) return false;
  storage_->WriteStateWord(kCatalogHeaderWord, catalog_table->header_record);
  storage_->WriteStateWord(kCatalogIndexHeaderWord, catalog_table->indexes[0].header_record);

  collation = CreationCollation(context);
  case_sensitive = context.case_sensitive;
  max_hash_size = static_cast<uint8_t>(std::min<uint32_t>(context.max_hash_size, kMaxIndexKey));
  utf8 = (context.creation_flags & kCreateUtf8) != 0 ||
         CatalogNamesEqual(collation.Name(), kUtf8BinCollation);
  settings.collation = &collation;
  settings.BindCollation(&collation, utf8);
  settings.case_sensitive = case_sensitive;
  WriteCatalogEntryInt64(*this, CatalogKeyName(kKeyGlobalDatabaseId), kOpt, kUnsetGlobalDatabaseId);
  if (!context.date_format.empty()) settings.date_format = context.date_format;
  if (!context.date_order.empty()) settings.date_order = context.date_order;
  auto number = [](const std::string& text, int fallback) {
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() ? v : fallback;
  };
  settings.nearest_century = number(context.nearest_century, settings.nearest_century);
  settings.precision = number(context.precision, settings.precision);
  settings.scale = number(context.scale, settings.scale);
  if (!context.time_format.empty()) settings.time_format = context.time_format;
  if (!context.timestamp_format.empty()) settings.timestamp_format = context.timestamp_format;
  if (!context.timestamp_tz_format.empty())
    settings.timestamp_tz_format = context.timestamp_tz_format;
  settings.timestamp_increment = context.timestamp_increment;

  Publication standard;
  standard.number = kDefaultPublicationNumber;
  standard.name = kDefaultPublicationName;
  SaveCatalogEntryStream(*this, std::to_string(standard.number), kTypePublication,
                         WritePublicationStream(standard));
  TransactionHooks& hooks = InstalledTransactionHooks();
  if (hooks.create_initial_user) hooks.create_initial_user(*this, context.uid, context.pwd);
  if (!ErrorPending()) pending_long_values_->Init();
  SaveCatalogEntryStream(*this, CatalogKeyName(kKeyOptions), kOwnerBoot,
                         WriteBootRecordStream(*this));
  if (ErrorPending() || !storage_->Checkpoint()) return false;
  // Opened again like any existing database.
  catalog_table.reset();
  publications.clear();
  return !ErrorPending();
}

bool DatabaseObject::OpenExisting() {
  catalog_table = MakeCatalogTableDefinition();
  catalog_table->database = this;
  catalog_table->header_record = storage_->ReadStateWord(kCatalogHeaderWord);
  catalog_table->indexes[0].header_record = storage_->ReadStateWord(kCatalogIndexHeaderWord);
  if (catalog_table->header_record == 0 || catalog_table->indexes[0].header_record == 0) {
    InternalError(kDamagedCatalogError);
    return false;
  }
  if (!OpenTableStorage(*catalog_table) || !LoadTablesAndSettings()) return false;
  sync_pending = storage_->ReadStateWord(kUploadPendingWord) != 0;
  pending_row_list_record = storage_->ReadStateWord(kPendingRowListWord);
  flush_policy = FlushPolicy{};
  return !ErrorPending();
}

bool DatabaseObject::LoadTablesAndSettings() {
  bool damaged = false;
  bool have_boot = false;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> definitions;
  const bool walked = ForEachCatalogRow(*this, [&](const CatalogRow& row) {
    if (row.type == kOwnerBoot && row.name == CatalogKeyName(kKeyOptions)) {
      have_boot = row.long_setting.has_value() && ReadBootRecordStream(*row.long_setting, *this);
      if (!have_boot) damaged = true;
    } else if (row.type == kOwnerOpt && row.name == CatalogKeyName(kKeyGlobalDatabaseId)) {
      uint32_t id = kUnsetGlobalDatabaseId;
      const std::string text = row.setting.value_or(std::string());
      const auto r = std::from_chars(text.data(), text.data() + text.size(), id);
      global_database_id = r.ec == std::errc() ? id : kUnsetGlobalDatabaseId;
    } else if (row.type == kTypeTable) {
      uint16_t number = 0;
      if (!ParseTableNumber(row.name, number) || !row.long_setting.has_value()) {
        damaged = true;
      } else if (number >= kFirstUserTableNumber) {
        definitions.emplace_back(number, *row.long_setting);
      }
    }
    return !damaged;
  });
  if (!walked && ErrorPending()) return false;
  if (damaged || !have_boot || definitions.size() >= kCatalogTableId) {
    InternalError(kDamagedCatalogError);
    return false;
  }
  utf8 = (storage_->Flags() & kCreateUtf8) != 0 ||
         CatalogNamesEqual(collation.Name(), kUtf8BinCollation);
  settings.collation = &collation;
  settings.BindCollation(&collation, utf8);
  settings.case_sensitive = case_sensitive;
  for (auto& [number, bytes] : definitions) {
    auto table = std::make_unique<TableDefinition>();
    if (!ReadTableDefinitionStream(std::move(bytes), *table)) {
      InternalError(kDamagedCatalogError);
      return false;
    }
    table->number = number;
    table->database = this;
    table->table_id = static_cast<uint16_t>(tables.size());
    tables.push_back(std::move(table));
  }
  if (!DeriveAllTables()) return false;
  for (auto& table : tables) {
    if (!OpenTableStorage(*table)) return false;
  }
  return !ErrorPending();
}

bool DatabaseObject::RecoverAfterOpen() {
  const uint8_t state = storage_->StateByte();
  recovered_ = false;
  if (state == kStateOpen || state == kStateInternalRows || storage_->WasLeftOpen()) {
    InternalConnection internal;
    pending_long_values_->FreeAll();
    // The walk below erases every dead row the list could name.
    FreePendingRowList();
    struct Action {
      TableDefinition* table;
      uint32_t row;
      bool erase;
      uint8_t slot;
      uint16_t state;
    };
    std::vector<Action> actions;
    for (auto& table : tables) {
      RowDirectory directory = table->Directory();
      const bool walked = ForEachDirectoryEntry(directory, false, [&](const RowEntry& e) {
        uint8_t slot = SlotOfWord(e.word);
        uint16_t s = WithUploadField(StateOfWord(e.word), 0);
        if (!sync_pending && InsertField(s) == kInsertSentInUpload) s = WithInsertField(s, 0);
        if (slot == kInternalSlot && state == kStateInternalRows) {
          slot = kNoSlot;
          if (s != 0) s = WithChangeField(s, kChangeReplaced);
        }
        bool erase = false;
        if (slot != kNoSlot) {
          // A transaction that never committed: its old versions come back, its new ones go.
          if (ChangeField(s) != kChangeCurrent && InsertField(s) != kInsertUncommitted) {
            s = WithChangeField(s, kChangeCurrent);
            slot = kNoSlot;
          } else {
            erase = true;
          }
        } else if (ChangeField(s) != kChangeCurrent && !TestRowStateBits(s)) {
          erase = true;
        }
        if (erase || slot != SlotOfWord(e.word) || s != StateOfWord(e.word)) {
          actions.push_back({table.get(), e.row, erase, slot, s});
        }
        return true;
      });
      if (!walked) return false;
    }
    for (const Action& a : actions) {
      if (a.erase) {
        if (!a.table->EraseRow(a.row)) return false;
      } else {
        a.table->SetRowState(a.row, a.slot, a.state);
      }
      if (ErrorPending()) return false;
    }
    TransactionHooks& hooks = InstalledTransactionHooks();
    if (hooks.check_partial_download) hooks.check_partial_download(*this);
    if (!CommitTransaction(TransactionHooks::Flush::kNever)) return false;
    recovered_ = true;
    SetError(SqlCode::kRecoveredAfterCrash);
  }
  storage_->SetStateByte(kStateOpen);
  return LoadPublications() && !ErrorPending();
}

void DatabaseObject::FreePendingRowList() {
  if (pending_row_list_record == 0) return;
  storage_->FreeRecord(pending_row_list_record);
  storage_->WriteStateWord(kPendingRowListWord, 0);
  pending_row_list_record = 0;
}

void DatabaseObject::ReleaseAll() {
  for (auto& extension : extensions) extension->DatabaseStopping(*this);
  extensions.clear();
  tables.clear();
  saved_tables.clear();
  for (auto& t : temporary_tables) t.reset();
  catalog_table.reset();
  publications.clear();
  saved_publications.clear();
  open_result_cursors.clear();
  row_cache.Release();
  for (ConnectionSlot& slot : connections) slot = ConnectionSlot{};
}

void DatabaseObject::Stop() {
  if (storage_ == nullptr) return;
  Select();
  if (storage_->Started()) {
    SaveAndClearError();
    if (!failure.recorded) {
      pending_long_values_->FreeAll();
      const TransactionHooks& hooks = InstalledTransactionHooks();
      if (hooks.process_pending_rows) hooks.process_pending_rows(*this);
      FreePendingRowList();
    }
    if (!failure.recorded) {
      FlushTableCaches();
      // A recovery changed rows that no commit flushed; the closing checkpoint keeps them.
      if (recovered_) storage_->Checkpoint();
    }
    RestoreSavedError();
  }
  ReleaseAll();
  if (storage_->Started()) storage_->Stop();
  SetLongValueAccess(nullptr);
  long_value_access_.reset();
  pending_long_values_.reset();
  storage_.reset();
  SetCurrentDatabaseSettings(nullptr);
  SelectDatabase(nullptr, nullptr);
}

}  // namespace zm
