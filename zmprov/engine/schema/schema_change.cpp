#include <algorithm>
#include <optional>
#include <vector>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/catalog_numbers.h"
#include "zmprov/engine/catalog/catalog_table.h"
#include "zmprov/engine/catalog/table_stream.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/schema/column_check.h"
#include "zmprov/engine/schema/schema_frame.h"
#include "zmprov/engine/schema/table_rebuild.h"

namespace zm {
namespace {

// Writes the definition back after a failed change, with the failure held back meanwhile.
// Catalog rows are written as committed rows: when the old row cannot be put back, the
// database is marked failed, so that no checkpoint keeps a catalog that does not fit the rows.
void RestoreDefinition(DatabaseObject& db, const TableDefinition& table) {
  SaveAndClearError();
  const bool restored = db.StoreTableDefinitionRow(table);
  RestoreSavedError();
  if (!restored) MarkDatabaseFailed();
}

void FreeTableStorage(DatabaseObject& db, TableDefinition& table) {
  RowDirectory directory = table.Directory();
  DropAllTableRows(directory,
                   [&table](uint32_t, uint32_t record) { return table.FreeRowRecord(record); });
  for (IndexDefinition& index : table.indexes) {
    if (index.tree != nullptr) index.tree->Drop();
    index.tree.reset();
  }
  if (table.header_record != 0) db.Storage().FreeRecord(table.header_record);
  table.header_record = 0;
  table.header_loaded = false;
}

// Puts the definition that the catalog row holds into the directory slot, so that the table in
// memory is the one a restart would load. Storage carries over: the stream names the header
// record and the index roots, and the header kept in memory is handed on.
bool ReloadTableDefinition(DatabaseObject& db, uint16_t id) {
  TableDefinition& current = *db.tables[id];
  std::optional<std::vector<uint8_t>> bytes =
      CatalogEntryStream(db, std::to_string(current.number), kTypeTable);
  auto loaded = std::make_unique<TableDefinition>();
  if (!bytes.has_value() || !ReadTableDefinitionStream(std::move(*bytes), *loaded)) {
    if (!ErrorPending()) InternalError(kDamagedCatalogError);
    return false;
  }
  for (IndexDefinition& index : current.indexes) {
    if (index.tree != nullptr && !index.tree->SaveRoot()) return false;
  }
  loaded->number = current.number;
  loaded->table_id = id;
  loaded->database = &db;
  loaded->header = current.header;
  loaded->saved_header = current.saved_header;
  loaded->header_loaded = current.header_loaded;
  loaded->free_hint = current.free_hint;
  db.tables[id] = std::move(loaded);
  return db.DeriveAllTables() && db.OpenTableStorage(*db.tables[id]);
}

bool Rewrite(DatabaseObject& db, uint16_t table, std::unique_ptr<TableDefinition> next) {
  if (!db.EndStatement()) return false;
  return RebuildTable(db, table, std::move(next));
}

}  // namespace

bool DatabaseObject::CreateTable(std::unique_ptr<TableDefinition> definition) {
  SchemaFrame frame(*this, kNoTableId, false);
  if (!frame.Open()) return false;
  TableDefinition& t = *definition;
  if (t.number == 0) t.number = NewTableNumber(*this);
  t.table_id = static_cast<uint16_t>(tables.size());
  t.database = this;
  t.flags &= kStoredTableFlags;
  t.header_record = 0;
  t.header_loaded = false;
  // Columns and indexes given without ids take the smallest free ones.
  for (ColumnDefinition& column : t.columns) {
    if (column.id == 0) column.id = NewColumnId(t);
  }
  for (IndexDefinition& index : t.indexes) {
    if (index.id == 0) index.id = NewIndexId(t);
  }
  for (IndexDefinition& index : t.indexes) {
    index.header_record = 0;
    index.flags = static_cast<uint16_t>((index.flags & kStoredIndexFlags) | kIndexLoaded);
  }
  const uint16_t id = t.table_id;
  const uint16_t number = t.number;
  tables.push_back(std::move(definition));
  bool ok = DeriveAllTables() && OpenTableStorage(t) && StoreTableDefinitionRow(t) &&
            EndStatement() && ReloadTableDefinition(*this, id);
  if (!ok || ErrorPending()) {
    SaveAndClearError();
    // The slot may hold the definition read back by now.
    DeleteCatalogRow(*this, kTypeTable, std::to_string(number));
    FreeTableStorage(*this, *tables.back());
    tables.pop_back();
    DeriveAllTables();
    RestoreSavedError();
  }
  return frame.Finish();
}

bool DatabaseObject::DropTable(uint16_t table) {
  if (!IsUserTableId(table) || Table(table) == nullptr) {
    SetErrorStr(SqlCode::kTableNotFound, "");
    return false;
  }
  SchemaFrame frame(*this, table, true);
  if (!frame.Open()) return false;
  TableDefinition& t = *tables[table];
  // Row cache entries are keyed by directory id, which moves for every later table.
  row_cache.BypassTable(RowCache::kAllTables);
  const TransactionHooks& hooks = InstalledTransactionHooks();
  bool ok = DeleteCatalogRow(*this, kTypeTable, std::to_string(t.number)) && EndStatement() &&
            (!hooks.commit_check_pass || hooks.commit_check_pass(*this));
  if (ok) {
    FreeTableStorage(*this, t);
    tables.erase(tables.begin() + table);
    for (size_t i = table; i < tables.size(); ++i) {
      TableDefinition& moved = *tables[i];
      moved.table_id = static_cast<uint16_t>(i);
      // The trees take the new directory id for the pages they allocate.
      for (IndexDefinition& index : moved.indexes) {
        if (index.tree != nullptr) index.tree->SaveRoot();
        index.tree.reset();
      }
      DeriveTable(moved);
      OpenTableStorage(moved);
    }
  } else {
    // The table stays: so does its catalog row.
    RestoreDefinition(*this, t);
  }
  return frame.Finish();
}

bool DatabaseObject::AddColumn(uint16_t table, ColumnDefinition column) {
  SchemaFrame frame(*this, table, false);
  if (!frame.Open()) return false;
  TableDefinition& t = *tables[table];
  std::unique_ptr<TableDefinition> next = CopyDefinition(t);
  column.id = NewColumnId(*next);
  // An added column is checked like a column of CREATE TABLE (DEFAULT NULL stored as no
  // default, a partition size for a global autoincrement).
  if (CheckTableColumn(*next, column, kNoColumn)) {
    next->columns.push_back(std::move(column));
    Rewrite(*this, table, std::move(next));
  }
  return frame.Finish();
}

bool DatabaseObject::AlterColumn(uint16_t table, uint16_t n, ColumnDefinition column) {
  SchemaFrame frame(*this, table, false);
  if (!frame.Open()) return false;
  std::unique_ptr<TableDefinition> next = CopyDefinition(*tables[table]);
  if (n >= next->columns.size()) {
    SetError(SqlCode::kColumnNotFound);
    return frame.Finish();
  }
  column.id = next->columns[n].id;
  // Without a size text a global autoincrement keeps the table's partition size.
  const uint64_t kept = next->partition_size;
  const bool keep = column.default_kind == DefaultKind::kGlobalAutoIncrement &&
                    column.default_text.empty() && kept != 0;
  if (CheckTableColumn(*next, column, n)) {
    if (keep) next->partition_size = kept;
    next->columns[n] = std::move(column);
    Rewrite(*this, table, std::move(next));
  }
  return frame.Finish();
}

bool DatabaseObject::DropColumn(uint16_t table, uint16_t n) {
  SchemaFrame frame(*this, table, false);
  if (!frame.Open()) return false;
  std::unique_ptr<TableDefinition> next = CopyDefinition(*tables[table]);
  if (n >= next->columns.size()) {
    SetError(SqlCode::kColumnNotFound);
    return frame.Finish();
  }
  next->columns.erase(next->columns.begin() + n);
  for (IndexDefinition& index : next->indexes) {
    for (uint16_t& key : index.key_columns) {
      const uint16_t column = key & kKeyColumnMask;
      if (column > n) key = static_cast<uint16_t>(key - 1);
    }
  }
  Rewrite(*this, table, std::move(next));
  return frame.Finish();
}

namespace {

// Renames a column or an index of an open schema frame; a name that cannot be stored is put
// back.
template <typename Item>
void RenameItem(DatabaseObject& db, TableDefinition& t, std::vector<Item>& items, size_t n,
                SqlCode missing, std::string_view new_name) {
  if (n >= items.size()) {
    SetError(missing);
    return;
  }
  std::string old = std::move(items[n].name);
  items[n].name = std::string(new_name);
  if (!db.StoreTableDefinitionRow(t)) {
    items[n].name = std::move(old);
    RestoreDefinition(db, t);
  }
}

}  // namespace

bool DatabaseObject::RenameColumn(uint16_t table, uint16_t n, std::string_view new_name) {
  SchemaFrame frame(*this, table, false);
  if (!frame.Open()) return false;
  TableDefinition& t = *tables[table];
  RenameItem(*this, t, t.columns, n, SqlCode::kColumnNotFound, new_name);
  return frame.Finish();
}

bool DatabaseObject::RenameIndex(uint16_t table, uint8_t n, std::string_view new_name) {
  SchemaFrame frame(*this, table, false);
  if (!frame.Open()) return false;
  TableDefinition& t = *tables[table];
  RenameItem(*this, t, t.indexes, n, SqlCode::kIndexNotFound, new_name);
  return frame.Finish();
}

bool DatabaseObject::CreateIndex(uint16_t table, IndexDefinition index) {
  SchemaFrame frame(*this, table, false);
  if (!frame.Open()) return false;
  std::unique_ptr<TableDefinition> next = CopyDefinition(*tables[table]);
  index.id = NewIndexId(*next);
  index.table_id = table;
  index.header_record = 0;
  index.tree.reset();
  index.flags = static_cast<uint16_t>(index.flags & kStoredIndexFlags);
  next->indexes.push_back(std::move(index));
  Rewrite(*this, table, std::move(next));
  return frame.Finish();
}

bool DatabaseObject::DropIndex(uint16_t table, uint8_t n) {
  SchemaFrame frame(*this, table, false);
  if (!frame.Open()) return false;
  std::unique_ptr<TableDefinition> next = CopyDefinition(*tables[table]);
  if (n >= next->indexes.size()) {
    SetError(SqlCode::kIndexNotFound);
    return frame.Finish();
  }
  next->indexes.erase(next->indexes.begin() + n);
  Rewrite(*this, table, std::move(next));
  return frame.Finish();
}

bool DatabaseObject::AlterTableNameAndSync(uint16_t table, std::string_view new_name,
                                           uint8_t sync_bits) {
  SchemaFrame frame(*this, table, false);
  if (!frame.Open()) return false;
  TableDefinition& t = *tables[table];
  const std::string old_name = t.name;
  const uint8_t old_flags = t.flags;
  if (!new_name.empty()) t.name = std::string(new_name);
  t.flags = static_cast<uint8_t>((t.flags & ~kTableSyncBits) | (sync_bits & kTableSyncBits));
  if (!StoreTableDefinitionRow(t)) {
    t.name = old_name;
    t.flags = old_flags;
    RestoreDefinition(*this, t);
  }
  return frame.Finish();
}

bool DatabaseObject::AlterTableSync(uint16_t table, uint8_t sync_bits) {
  return AlterTableNameAndSync(table, {}, sync_bits);
}

bool DatabaseObject::BeginCatalogChange() {
  auto frame = std::make_unique<SchemaFrame>(*this, kNoTableId, false);
  if (!frame->Open()) return false;
  catalog_change_ = std::move(frame);
  return true;
}

bool DatabaseObject::CommitCatalogChange() {
  EndStatement();
  LoadPublications();
  bool ok = true;
  if (catalog_change_ != nullptr) {
    ok = catalog_change_->Finish();
    catalog_change_.reset();
  }
  if (!ok) {
    SaveAndClearError();
    LoadPublications();
    RestoreSavedError();
  }
  return ok && !ErrorPending();
}

uint16_t DatabaseObject::CreateTemporaryTable(std::unique_ptr<TableDefinition> definition,
                                              bool without_storage) {
  size_t slot = 0;
  while (slot < kTemporaryTableSlots && temporary_tables[slot] != nullptr) ++slot;
  if (slot == kTemporaryTableSlots) {
    SetError(SqlCode::kNoTemporaryTableSlot);
    return kNoTableId;
  }
  TableDefinition& t = *definition;
  t.table_id = static_cast<uint16_t>(kFirstTemporaryTableId + slot);
  t.database = this;
  if (!DeriveTable(t)) return kNoTableId;
  uint8_t parked_key_length = 0;
  if (!without_storage && t.indexes.size() == 1) {
    for (RecycledTemporaryStorage& parked : recycle_slots) {
      if (parked.header_record == 0) continue;
      t.header_record = parked.header_record;
      t.indexes[0].header_record = parked.index_header_record;
      parked_key_length = parked.key_length;
      parked = RecycledTemporaryStorage{};
      break;
    }
  }
  // Parked index pages hold keys of their own length: for another length the root is made anew.
  IndexDefinition* reused = t.indexes.empty() ? nullptr : &t.indexes[0];
  if (reused != nullptr && reused->header_record != 0 && parked_key_length != reused->hash_size) {
    IndexSpec old_spec = MakeIndexSpec(t, *reused);
    old_spec.key_length = parked_key_length;
    old_spec.layout.key_capacity = parked_key_length;
    IndexTree old_tree(*storage_, t.layout, t, old_spec);
    if (old_tree.LoadRoot()) old_tree.Drop();
    reused->header_record = 0;
  }
  temporary_tables[slot] = std::move(definition);
  if (!without_storage && !OpenTableStorage(t)) {
    SaveAndClearError();
    FreeTableStorage(*this, t);
    temporary_tables[slot].reset();
    RestoreSavedError();
    return kNoTableId;
  }
  // A recycled root is set up anew for this table's key length.
  if (!without_storage && t.indexes.size() == 1 && t.indexes[0].tree != nullptr) {
    t.indexes[0].tree->Empty();
  }
  return t.table_id;
}

bool DatabaseObject::DropTemporaryTable(uint16_t table) {
  if (!IsTemporaryTableId(table)) return false;
  std::unique_ptr<TableDefinition>& slot = temporary_tables[table - kFirstTemporaryTableId];
  if (slot == nullptr) return false;
  TableDefinition& t = *slot;
  if (!failure.recorded && t.header_loaded) {
    auto parked =
        std::find_if(recycle_slots.begin(), recycle_slots.end(),
                     [](const RecycledTemporaryStorage& r) { return r.header_record == 0; });
    if (t.indexes.size() == 1 && parked != recycle_slots.end() && t.indexes[0].tree != nullptr) {
      RowDirectory directory = t.Directory();
      DropAllTableRows(directory,
                       [&t](uint32_t, uint32_t record) { return t.FreeRowRecord(record); });
      t.indexes[0].tree->Empty();
      t.indexes[0].tree->SaveRoot();
      SaveTableHeader(t);
      parked->header_record = t.header_record;
      parked->index_header_record = t.indexes[0].header_record;
      parked->key_length = t.indexes[0].hash_size;
    } else {
      FreeTableStorage(*this, t);
    }
  }
  row_cache.BypassTable(table);
  row_cache.EndBypass();
  slot.reset();
  return !ErrorPending();
}

}  // namespace zm
