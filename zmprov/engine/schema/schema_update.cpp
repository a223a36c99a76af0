/*
 * Swaps a database's whole set of tables for a new one while keeping the rows that still fit.
 * BeginSchemaUpdate deletes the old catalog rows and parks the live definitions in saved_tables
 * and saved_publications. FinishSchemaUpdate then pairs whatever stands in `tables` with the
 * parked definitions by name and moves storage, indexes and rows across. Rows that cannot be
 * carried over are not errors: they are assigned to the internal slot, their table is marked, and
 * they are deleted just before the commit. The update mode and the row cache bypass set by the
 * first call last until the second one ends them.
 */
#include <algorithm>
#include <vector>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/catalog_numbers.h"
#include "zmprov/engine/catalog/catalog_table.h"
#include "zmprov/engine/catalog/table_stream.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/rows/row_read.h"
#include "zmprov/engine/schema/table_rebuild.h"
#include "zmprov/engine/txn/transaction.h"

namespace zm {
namespace {

using Flush = TransactionHooks::Flush;

// Rows go first and the header record last, because the rows are reached through the directory
// that the header describes. A table whose header is not loaded is left alone; CarryOver clears
// that flag on a definition whose storage moved on, and this test is what keeps the moved rows
// alive.
void FreeAllStorage(TableDefinition& table) {
  if (!table.header_loaded) return;
  RowDirectory directory = table.Directory();
  DropAllTableRows(directory,
                   [&table](uint32_t, uint32_t record) { return table.FreeRowRecord(record); });
  for (IndexDefinition& index : table.indexes) {
    if (index.tree != nullptr) index.tree->Drop();
    index.tree.reset();
  }
  if (table.header_record != 0) table.database->Storage().FreeRecord(table.header_record);
  table.header_record = 0;
  table.header_loaded = false;
}

// A row that cannot be carried over is kept by the internal connection until it is deleted.
void MarkFailed(TableDefinition& table, uint32_t row) {
  // The failure costs one row, not the update: an error left pending would make CarryOver return
  // false and stop FinishSchemaUpdate's table loop.
  DiscardPendingError();
  // Only the owning slot changes; the row's state is written back as it was.
  table.SetRowState(row, kInternalSlot, table.Directory().GetState(row));
  table.flags = static_cast<uint8_t>(table.flags | kTableMarked);
}

// A row that is no longer in the directory does not count as failed.
bool IsFailed(TableDefinition& table, uint32_t row) {
  uint16_t word = 0;
  return table.Directory().Lookup(row, &word) != 0 && SlotOfWord(word) == kInternalSlot;
}

// Carries the old table's storage and rows over to the new table of the same name.
bool CarryOver(DatabaseObject& db, TableDefinition& old_def, TableDefinition& next,
               uint32_t& deleted) {
  // The new table takes the old header record and directory; its own empty one goes.
  const uint32_t own_header = next.header_record;
  next.header_record = old_def.header_record;
  next.header = old_def.header;
  next.saved_header.reset();
  // From here on FreeAllStorage skips the old definition. Without this it would free the header,
  // rows and trees that the new table now uses.
  old_def.header_record = 0;
  old_def.header_loaded = false;
  if (own_header != 0) db.Storage().FreeRecord(own_header);
  std::vector<bool> taken(old_def.indexes.size(), false);
  for (IndexDefinition& index : next.indexes) {
    for (size_t o = 0; o < old_def.indexes.size(); ++o) {
      IndexDefinition& old_index = old_def.indexes[o];
      if (taken[o] || old_index.tree == nullptr || !IndexesMatch(next, index, old_def, old_index)) {
        continue;
      }
      taken[o] = true;
      // The empty tree made for the new index is dropped before its header record number is
      // overwritten, since nothing would lead to its pages afterwards.
      if (index.tree != nullptr) index.tree->Drop();
      // The old tree object is closed and a new one opened on the same header record, because a
      // tree is constructed for one definition and its layout. The root is saved first so that
      // LoadRoot below finds the current one.
      old_index.tree->SaveRoot();
      old_index.tree.reset();
      index.header_record = old_index.header_record;
      index.flags = static_cast<uint16_t>(index.flags | kIndexCarriedOver);
      index.tree =
          std::make_unique<IndexTree>(db.Storage(), next.layout, next, MakeIndexSpec(next, index));
      if (!index.tree->LoadRoot()) return false;
      break;
    }
  }
  // Row numbers are collected before any work, since the loops below change directory entries and
  // can remove them.
  std::vector<uint32_t> rows;
  RowDirectory directory = next.Directory();
  if (!ForEachDirectoryEntry(directory, false, [&rows](const RowEntry& e) {
        rows.push_back(e.row);
        return true;
      })) {
    return false;
  }
  // Conversion comes before the index fill, which reads the rows through the new layout.
  if (ColumnsDiffer(old_def, next)) {
    for (uint32_t row : rows) {
      const uint32_t old_record = directory.Lookup(row);
      if (old_record == 0) continue;
      bool failed = false;
      const uint32_t record = ConvertRow(db, old_def, next, row, &failed);
      if (record == 0) {
        // Not even a partial image could be stored: the old one cannot stay under the new
        // layout, so the row goes now.
        DiscardPendingError();
        old_def.FreeRowRecord(directory.Remove(row));
        ++deleted;
        continue;
      }
      // The directory is pointed at the new record before the old one is freed, so no entry names
      // a freed record.
      directory.SetAddress(row, record);
      old_def.FreeRowRecord(old_record);
      if (failed) MarkFailed(next, row);
    }
  }
  RowBuffer buffer(next.layout);
  for (uint32_t row : rows) {
    uint16_t word = 0;
    // Skips rows removed by the conversion above and rows already marked failed.
    if (directory.Lookup(row, &word) == 0 || SlotOfWord(word) == kInternalSlot) continue;
    if (!ReadRowDirect(directory, row, buffer, next.layout.columns.size())) {
      MarkFailed(next, row);
      continue;
    }
    // Other versions of a row may share key values with the current one, so just the current rows
    // go through the checked insert.
    const bool checked = ChangeField(StateOfWord(word)) == kChangeCurrent;
    for (IndexDefinition& index : next.indexes) {
      if ((index.flags & kIndexCarriedOver) != 0) continue;
      const bool ok = checked ? index.tree->InsertRow(row, buffer)
                              : index.tree->InsertRowUnchecked(row, buffer);
      if (!ok) {
        MarkFailed(next, row);
        break;
      }
    }
  }
  // Old trees that found no successor are dropped here because FreeAllStorage will pass this
  // definition by.
  for (size_t o = 0; o < old_def.indexes.size(); ++o) {
    if (!taken[o] && old_def.indexes[o].tree != nullptr) old_def.indexes[o].tree->Drop();
    old_def.indexes[o].tree.reset();
  }
  for (IndexDefinition& index : next.indexes) {
    index.flags = static_cast<uint16_t>(index.flags & ~kIndexCarriedOver);
  }
  return !ErrorPending();
}

// Deletes the failed rows of a marked table; how many.
uint32_t DeleteFailedRows(TableDefinition& table) {
  // Collected first and erased afterwards, so the directory is not changed while it is being
  // walked.
  std::vector<uint32_t> failed;
  RowDirectory directory = table.Directory();
  ForEachDirectoryEntry(directory, false, [&failed](const RowEntry& e) {
    if (SlotOfWord(e.word) == kInternalSlot) failed.push_back(e.row);
    return true;
  });
  uint32_t deleted = 0;
  for (uint32_t row : failed) {
    // A failed row may be in some indexes and not in others; deleting a missing entry is fine.
    if (IsFailed(table, row) && table.EraseRow(row)) ++deleted;
  }
  return deleted;
}

// Rows whose foreign keys find no parent in the new schema fail too.
void MarkOrphans(DatabaseObject& db, TableDefinition& table) {
  const bool has_key = std::any_of(table.indexes.begin(), table.indexes.end(),
                                   [](const IndexDefinition& i) { return i.IsForeignKey(); });
  if (!has_key) return;
  std::vector<uint32_t> orphans;
  RowDirectory directory = table.Directory();
  RowBuffer buffer(table.layout);
  ForEachDirectoryEntry(directory, false, [&](const RowEntry& e) {
    // Rows that already failed need no second verdict, and versions other than the current one are
    // not held to the foreign keys.
    if (SlotOfWord(e.word) == kInternalSlot) return true;
    if (ChangeField(StateOfWord(e.word)) != kChangeCurrent) return true;
    if (!ReadRowDirect(directory, e.row, buffer, table.layout.columns.size()) ||
        !CheckForeignKeys(db, table, buffer, kNoSelfReference, false)) {
      orphans.push_back(e.row);
    }
    return true;
  });
  for (uint32_t row : orphans) MarkFailed(table, row);
}

// Counts from scratch rather than adjusting the old figure, since the deletions may have removed
// rows that were waiting for upload. A table that does not synchronize gets 0.
void RecountUploadRows(TableDefinition& table) {
  uint32_t count = 0;
  if (table.Synchronizes()) {
    const bool all_sync = (table.flags & kTableAllSync) != 0;
    RowDirectory directory = table.Directory();
    ForEachDirectoryEntry(directory, false, [&](const RowEntry& e) {
      if (RowUploadAction(StateOfWord(e.word), SlotOfWord(e.word), all_sync) != 0) ++count;
      return true;
    });
  }
  table.header.upload_count = count;
}

}  // namespace

bool DatabaseObject::BeginSchemaUpdate() {
  CommitTransaction(Flush::kNever);
  if (ErrorPending()) return false;
  if (sync_pending) {
    SetError(SqlCode::kSyncPending);
    return false;
  }
  TransactionHooks& hooks = InstalledTransactionHooks();
  if (!open_result_cursors.empty() || prepared_statements > 0 ||
      (hooks.others_log_table && hooks.others_log_table(*this, kNoTableId))) {
    SetError(SqlCode::kSchemaChangeWithCursors);
    return false;
  }
  schema_update_mode = SchemaUpdateMode::kSettingUp;
  storage_->SetSchemaUpdateMode(static_cast<uint8_t>(schema_update_mode));
  row_cache.BypassTable(RowCache::kAllTables);
  // Names are gathered during the walk and removed after it, so the catalog is not altered under
  // its own iteration.
  std::vector<std::pair<std::string, std::string>> doomed;
  // A publication's catalog row is named by its number as text: if the first publication has
  // number 3, row "3" stays and the other publication rows go.
  const std::string default_number =
      publications.empty() ? std::string() : std::to_string(publications[0].number);
  ForEachCatalogRow(*this, [&](const CatalogRow& row) {
    const bool table_row = row.type == kTypeTable;
    const bool other_publication = row.type == kTypePublication && row.name != default_number;
    if (table_row || other_publication) doomed.emplace_back(row.name, row.type);
    return true;
  });
  for (const auto& [row_name, type] : doomed) RemoveCatalogRow(*this, row_name, type);
  DropAllSyncProfiles(*this);
  // The default publication stays, without articles.
  if (!publications.empty()) {
    // Works on a copy, so the articles survive in the entry that moves to saved_publications
    // below.
    Publication standard = publications[0];
    standard.articles.clear();
    StorePublicationRecord(*this, standard);
  }
  // The definitions are moved, not destroyed, because FinishSchemaUpdate still needs their headers
  // and trees. A moved-from vector has no guaranteed content, hence the explicit clear.
  saved_publications = std::move(publications);
  publications.clear();
  saved_tables = std::move(tables);
  tables.clear();
  EndStatement();
  LoadPublications();
  return !ErrorPending();
}

bool DatabaseObject::FinishSchemaUpdate() {
  uint32_t deleted = 0;
  schema_update_mode = SchemaUpdateMode::kFinishing;
  storage_->SetSchemaUpdateMode(static_cast<uint8_t>(schema_update_mode));
  for (Publication& p : publications) {
    for (const Publication& old : saved_publications) {
      if (!CatalogNamesEqual(p.name, old.name)) continue;
      // A publication of the same name keeps its synchronization position, and the record is
      // stored again to make that lasting.
      p.sync_value = old.sync_value;
      p.last_download = old.last_download;
      StorePublicationRecord(*this, p);
    }
  }
  for (auto& next : tables) {
    for (auto& old_def : saved_tables) {
      // A table whose sync bits changed finds no match even under the same name, so it starts
      // empty and its old rows are freed below.
      if (!old_def->header_loaded || !CatalogNamesEqual(old_def->name, next->name) ||
          (old_def->flags & kTableSyncBits) != (next->flags & kTableSyncBits)) {
        continue;
      }
      CarryOver(*this, *old_def, *next, deleted);
      if (!StoreTableDefinitionRow(*next)) break;
      break;
    }
    if (ErrorPending()) break;
  }
  // What no new table took over goes with the old definitions.
  for (auto& old_def : saved_tables) FreeAllStorage(*old_def);
  FreeOldPublications();
  DeriveAllTables();
  // Orphans are marked in all tables before the first deletion, so each check runs while parent
  // rows are still in place.
  for (auto& t : tables) MarkOrphans(*this, *t);
  for (auto& t : tables) {
    if ((t->flags & kTableMarked) == 0) continue;
    deleted += DeleteFailedRows(*t);
    RecountUploadRows(*t);
  }
  ClearTableMarks();
  schema_update_mode = SchemaUpdateMode::kNone;
  storage_->SetSchemaUpdateMode(0);
  EndStatement();
  DeriveAllTables();
  const bool ok = CommitTransaction(Flush::kAlways);
  row_cache.EndBypass();
  // Set after the commit, so that reporting the lost rows cannot turn the commit into a rollback.
  if (ok && deleted > 0) SetError(SqlCode::kRowsDeletedBySchemaChange);
  return ok && !ErrorPending();
}

// Drops the old table definitions as well, so FreeAllStorage must have run on them before this
// call.
void DatabaseObject::FreeOldPublications() {
  saved_publications.clear();
  saved_tables.clear();
}

// The catalog row is named by the table's number, not its name: table number 12 is stored under
// "12".
bool DatabaseObject::StoreTableDefinitionRow(const TableDefinition& table) {
  return SaveCatalogEntryStream(*this, std::to_string(table.number), kTypeTable,
                                WriteTableDefinitionStream(table));
}

}  // namespace zm
