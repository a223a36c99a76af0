/*
 * Rebuilds one user table under a new definition, with a way back until the last step.
 * RebuildTable lets the new definition share the old one's header and directory, hands over
 * indexes of equal shape, converts the rows if the columns changed, and fills the remaining
 * indexes. The Rebuild record carries the progress between these steps: which old indexes were
 * taken, and which rows got a new image. Old images and old index pages are released only after
 * all steps succeed; otherwise PutBack uses the record to restore them. ConvertRow, ColumnsDiffer
 * and IndexesMatch also serve the update of a whole schema, where a bad row is reported instead of
 * ending the work.
 */
#include "zmprov/engine/schema/table_rebuild.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/table_stream.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/longvalue/long_value_chain.h"
#include "zmprov/engine/rows/row_read.h"
#include "zmprov/engine/schema/column_default.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/engine/value/row_store.h"

namespace zm {
namespace {

// The old record stays allocated while its entry is in the journal. PutBack points the row at it
// again, or ReleaseOldStorage frees it.
struct JournalEntry {
  uint32_t row;
  uint32_t old_record;
};

}  // namespace

// Columns are compared place by place, so swapping two columns counts as a difference although the
// same names are present. Column properties outside this comparison do not cause a conversion.
bool ColumnsDiffer(const TableDefinition& a, const TableDefinition& b) {
  if (a.columns.size() != b.columns.size()) return true;
  for (size_t i = 0; i < a.columns.size(); ++i) {
    const ColumnDefinition& x = a.columns[i];
    const ColumnDefinition& y = b.columns[i];
    if (!CatalogNamesEqual(x.name, y.name) || x.Type() != y.Type() ||
        x.Nullable() != y.Nullable() || x.width != y.width || x.position != y.position) {
      return true;
    }
  }
  return false;
}

namespace {

// Columns are paired by name, so they may change places. A name the old table lacks gets the
// column's default, which means a renamed column does not keep its values.
bool ConvertColumn(DatabaseObject& db, TableDefinition& old_def, const RowBuffer& old_row,
                   TableDefinition& next, RowBuffer& new_row, uint16_t i) {
  const uint16_t from = old_def.FindColumn(next.columns[i].name);
  if (from == kNoColumn) return ApplyColumnDefault(next, i, new_row, true);
  const bool null = old_row.IsColumnNull(from);
  // A NULL that the new column refuses fails the conversion of this row.
  if (!new_row.SetColumnNull(i, null)) return false;
  if (null) return true;
  if (IsLongType(next.columns[i].Type()) && IsLongType(old_def.columns[from].Type())) {
    // The new image shares the long value.
    std::memcpy(new_row.ColumnAddress(i), old_row.ColumnAddress(from), kLongRefSize);
    // Two row images now hold the same reference. The extra count keeps the value alive when one
    // of the images is freed, whether that is the old one after success or the new one in PutBack.
    LongValueChain chain(db.Storage());
    chain.OpenOn(new_row.ColumnAddress(i));
    return chain.AddRef();
  }
  // Assign does the type conversion and its outcome is read from the pending error, so no error
  // may be pending on entry.
  ValueRef target = new_row.Column(i);
  target.Assign(old_row.Column(from));
  return !ErrorPending();
}

}  // namespace

uint32_t ConvertRow(DatabaseObject& db, TableDefinition& old_def, TableDefinition& next,
                    uint32_t row, bool* failed) {
  RowBuffer old_row(old_def.layout);
  RowDirectory old_directory = old_def.Directory();
  // The old image must be read with the old layout; a row that cannot be read gives 0 in either
  // mode.
  if (!ReadRowDirect(old_directory, row, old_row, old_def.layout.columns.size())) return 0;
  RowBuffer new_row(next.layout);
  new_row.Clear();
  for (uint16_t i = 0; i < static_cast<uint16_t>(next.columns.size()); ++i) {
    if (!ConvertColumn(db, old_def, old_row, next, new_row, i)) {
      // RebuildTable passes no flag and gives up at the first bad column, while the schema update
      // passes one and goes on with a substitute value.
      if (failed == nullptr) return 0;
      // The row is deleted later; its image still needs a value the layout can hold.
      DiscardPendingError();
      *failed = true;
      // A nullable column becomes NULL and any other column a non-null zero.
      new_row.SetNullBit(i, next.columns[i].Nullable());
      new_row.Column(i).SetZero();
    }
  }
  return StoreRow(new_row, db.Storage());
}

namespace {

// Relies on the carried-over flags, so it has to be asked before ReleaseOldStorage clears them. A
// carried foreign key needs no new check, one without the flag does.
bool HasNewForeignKey(const TableDefinition& table) {
  return std::any_of(table.indexes.begin(), table.indexes.end(), [](const IndexDefinition& i) {
    return i.IsForeignKey() && (i.flags & kIndexCarriedOver) == 0;
  });
}

// Resolves the definition's foreign keys before it stands in the directory.
void ResolveForeignKeysOf(DatabaseObject& db, TableDefinition& table) {
  for (IndexDefinition& index : table.indexes) {
    if (!index.IsForeignKey()) continue;
    // Stays at this value if no table and index match the stored number and id.
    index.referenced_table = kNoTableId;
    for (size_t t = 0; t < db.tables.size(); ++t) {
      // During a rebuild the directory slot still holds the old definition, so a key that refers
      // to its own table has to be looked up in the new one.
      const TableDefinition& target = t == table.table_id ? table : *db.tables[t];
      if (target.number != index.referenced_table_number) continue;
      for (size_t n = 0; n < target.indexes.size(); ++n) {
        if (target.indexes[n].id != index.referenced_index_id) continue;
        index.referenced_table = static_cast<uint16_t>(t);
        index.referenced_index = static_cast<uint8_t>(n);
      }
    }
  }
}

}  // namespace

// Indexes are copied field by field because each owns its tree through a unique pointer, which
// cannot be copied. The layout and the loaded header are not copied either; RebuildTable supplies
// them.
std::unique_ptr<TableDefinition> CopyDefinition(const TableDefinition& table) {
  auto copy = std::make_unique<TableDefinition>();
  copy->name = table.name;
  copy->columns = table.columns;
  for (const IndexDefinition& index : table.indexes) {
    IndexDefinition i;
    i.id = index.id;
    i.table_id = index.table_id;
    i.number = index.number;
    i.flags = index.flags;
    i.key_columns = index.key_columns;
    i.name = index.name;
    i.referenced_table = index.referenced_table;
    i.referenced_index = index.referenced_index;
    i.referenced_table_number = index.referenced_table_number;
    i.referenced_index_id = index.referenced_index_id;
    // Still names the original's pages; CarryOverIndexes replaces it with the matching index's
    // record or 0.
    i.header_record = index.header_record;
    i.hash_size = index.hash_size;
    copy->indexes.push_back(std::move(i));
  }
  copy->number = table.number;
  copy->flags = table.flags;
  copy->system_flag = table.system_flag;
  copy->partition_size = table.partition_size;
  copy->header_record = table.header_record;
  copy->table_id = table.table_id;
  copy->database = table.database;
  copy->publication_mask = table.publication_mask;
  return copy;
}

bool IndexesMatch(const TableDefinition& a, const IndexDefinition& ia, const TableDefinition& b,
                  const IndexDefinition& ib) {
  if ((ia.flags & kIndexShapeFlags) != (ib.flags & kIndexShapeFlags)) return false;
  // Pages hold key bytes of one length: a different hash size cannot share them.
  if (ia.hash_size != ib.hash_size || ia.key_columns.size() != ib.key_columns.size()) return false;
  for (size_t k = 0; k < ia.key_columns.size(); ++k) {
    // A key entry combines a column number with a direction bit. The numbers themselves may
    // differ: if an earlier column was dropped, old column 2 is new column 1, and the index still
    // matches when name, type, nullability and width agree.
    const uint16_t ca = ia.key_columns[k] & kKeyColumnMask;
    const uint16_t cb = ib.key_columns[k] & kKeyColumnMask;
    if ((ia.key_columns[k] & kKeyDescendingBit) != (ib.key_columns[k] & kKeyDescendingBit)) {
      return false;
    }
    if (ca >= a.columns.size() || cb >= b.columns.size()) return false;
    const ColumnDefinition& x = a.columns[ca];
    const ColumnDefinition& y = b.columns[cb];
    if (!CatalogNamesEqual(x.name, y.name) || x.Type() != y.Type() ||
        x.Nullable() != y.Nullable() || x.width != y.width) {
      return false;
    }
  }
  return true;
}

namespace {

// What a rebuild has done so far, so that a failure can put it back.
struct Rebuild {
  // The record holds references only, so both definitions must outlive it; old_def remains the one
  // in the directory slot until the rebuild has succeeded.
  DatabaseObject& db;
  TableDefinition& old_def;
  TableDefinition& next;
  // Old indexes whose pages a new index took over; each serves at most one.
  std::vector<bool> taken;
  // Rows whose images were replaced, with their old records.
  std::vector<JournalEntry> journal;
  // Every row of the table, in directory order.
  std::vector<uint32_t> rows;
};

// The new definition lives in the old one's storage.
void TakeOverStorage(DatabaseObject& db, uint16_t id, const TableDefinition& old_def,
                     TableDefinition& next) {
  next.table_id = id;
  next.database = &db;
  // Keeping the number means the new definition replaces the old catalog row, and foreign keys of
  // other tables, which are stored by number, still find this table.
  next.number = old_def.number;
  next.header_record = old_def.header_record;
  next.header = old_def.header;
  next.saved_header = old_def.saved_header;
  next.header_loaded = true;
  next.free_hint = old_def.free_hint;
}

void CarryOverIndexes(Rebuild& r) {
  for (IndexDefinition& index : r.next.indexes) {
    index.flags = static_cast<uint16_t>(index.flags & ~kIndexCarriedOver);
    for (size_t o = 0; o < r.old_def.indexes.size(); ++o) {
      IndexDefinition& old_index = r.old_def.indexes[o];
      // An old index without a header record has no pages to hand over.
      if (r.taken[o] || old_index.header_record == 0 ||
          !IndexesMatch(r.next, index, r.old_def, old_index)) {
        continue;
      }
      r.taken[o] = true;
      index.header_record = old_index.header_record;
      index.flags = static_cast<uint16_t>(index.flags | kIndexCarriedOver);
      index.tree = std::move(old_index.tree);
      break;
    }
    // The number copied from the old definition must not survive here, or two indexes would claim
    // the same pages.
    if ((index.flags & kIndexCarriedOver) == 0) index.header_record = 0;
  }
}

// Opens the new definition's storage, stores it and lists its rows.
bool OpenRebuiltTable(Rebuild& r) {
  if (!r.db.OpenTableStorage(r.next)) return false;
  // Trees carried over still name the old definition's layout: make them anew.
  for (IndexDefinition& index : r.next.indexes) {
    if ((index.flags & kIndexCarriedOver) == 0) continue;
    // The root is written back before the moved tree object is replaced, because the new object
    // reads it from storage.
    if (index.tree != nullptr) index.tree->SaveRoot();
    index.tree = std::make_unique<IndexTree>(r.db.Storage(), r.next.layout, r.next,
                                             MakeIndexSpec(r.next, index));
    if (!index.tree->LoadRoot()) return false;
  }
  if (!r.db.StoreTableDefinitionRow(r.next)) return false;
  RowDirectory directory = r.next.Directory();
  return ForEachDirectoryEntry(directory, false, [&r](const RowEntry& e) {
    r.rows.push_back(e.row);
    return true;
  });
}

bool ConvertRows(Rebuild& r) {
  RowDirectory directory = r.next.Directory();
  for (uint32_t row : r.rows) {
    const uint32_t old_record = directory.Lookup(row);
    // A row missing from the directory is treated like a failed conversion and ends the rebuild.
    const uint32_t record = old_record == 0 ? 0 : ConvertRow(r.db, r.old_def, r.next, row);
    if (record == 0 || !directory.SetAddress(row, record)) {
      // This record is not in the journal yet, so PutBack would not find it; it is freed on the
      // spot.
      if (record != 0) r.next.FreeRowRecord(record);
      return false;
    }
    r.journal.push_back({row, old_record});
  }
  return true;
}

bool FillNewIndexes(Rebuild& r) {
  RowBuffer buffer(r.next.layout);
  RowDirectory directory = r.next.Directory();
  for (uint32_t row : r.rows) {
    uint16_t word = 0;
    if (directory.Lookup(row, &word) == 0) continue;
    if (!ReadRowDirect(directory, row, buffer, r.next.layout.columns.size())) return false;
    // Old versions kept for the upload stand beside their successors: no uniqueness check.
    const bool checked = ChangeField(StateOfWord(word)) == kChangeCurrent;
    for (IndexDefinition& index : r.next.indexes) {
      // Carried indexes already hold an entry for each row, and conversion keeps row numbers, so
      // inserting again would duplicate them.
      if ((index.flags & kIndexCarriedOver) != 0) continue;
      const bool inserted = checked ? index.tree->InsertRow(row, buffer)
                                    : index.tree->InsertRowUnchecked(row, buffer);
      // One refused row, such as a duplicate under a new unique index, fails the whole rebuild,
      // whereas the schema update would mark that row and go on.
      if (!inserted) return false;
    }
  }
  return true;
}

// Every unchanged row must find its parent through a new foreign key.
bool CheckNewForeignKeys(Rebuild& r) {
  ResolveForeignKeysOf(r.db, r.next);
  RowBuffer buffer(r.next.layout);
  RowDirectory directory = r.next.Directory();
  for (uint32_t row : r.rows) {
    uint16_t word = 0;
    if (directory.Lookup(row, &word) == 0) continue;
    if (ChangeField(StateOfWord(word)) != kChangeCurrent) continue;
    if (!ReadRowDirect(directory, row, buffer, r.next.layout.columns.size()) ||
        !CheckForeignKeys(r.db, r.next, buffer, kNoSelfReference, true)) {
      return false;
    }
  }
  return true;
}

// Frees what the old definition alone used.
void ReleaseOldStorage(Rebuild& r) {
  // Freed through the old definition because the records still have its layout.
  for (const JournalEntry& e : r.journal) r.old_def.FreeRowRecord(e.old_record);
  for (size_t o = 0; o < r.old_def.indexes.size(); ++o) {
    IndexDefinition& old_index = r.old_def.indexes[o];
    if (!r.taken[o] && old_index.tree != nullptr) old_index.tree->Drop();
  }
  for (IndexDefinition& index : r.next.indexes) {
    index.flags = static_cast<uint16_t>(index.flags & ~kIndexCarriedOver);
  }
}

// The old definition and its row images must all come back; when any of them cannot, the
// database is marked failed so that no checkpoint keeps the half-done change.
void PutBack(Rebuild& r) {
  // The original error is set aside so that the cleanup starts without one pending, and it is
  // restored at the end for the caller.
  SaveAndClearError();
  bool undone = true;
  RowDirectory directory = r.next.Directory();
  for (auto it = r.journal.rbegin(); it != r.journal.rend(); ++it) {
    // The new image is looked up and freed before the address is reset, since the directory entry
    // is what leads to it.
    r.next.FreeRowRecord(directory.Lookup(it->row));
    if (!directory.SetAddress(it->row, it->old_record)) undone = false;
  }
  for (IndexDefinition& index : r.next.indexes) {
    // Only trees built for this rebuild are dropped; dropping a carried one would destroy pages
    // the old definition needs back.
    if ((index.flags & kIndexCarriedOver) == 0 && index.tree != nullptr) index.tree->Drop();
  }
  // The carried pages go back to the old definition, which stays in its slot.
  for (size_t o = 0; o < r.old_def.indexes.size(); ++o) {
    IndexDefinition& old_index = r.old_def.indexes[o];
    if (!r.taken[o]) continue;
    old_index.tree = std::make_unique<IndexTree>(r.db.Storage(), r.old_def.layout, r.old_def,
                                                 MakeIndexSpec(r.old_def, old_index));
    old_index.tree->LoadRoot();
  }
  // Both definitions share one header record, and changes made during the rebuild went into the
  // new copy, so the old copy is brought up to date.
  r.old_def.header = r.next.header;
  if (!r.db.StoreTableDefinitionRow(r.old_def)) undone = false;
  r.db.row_cache.BypassTable(r.next.table_id);
  RestoreSavedError();
  if (!undone) MarkDatabaseFailed();
}

}  // namespace

bool RebuildTable(DatabaseObject& db, uint16_t id, std::unique_ptr<TableDefinition> next) {
  std::unique_ptr<TableDefinition>& slot = db.tables[id];
  TableDefinition& old_def = *slot;
  if (!db.FlushTableCaches()) return false;
  TakeOverStorage(db, id, old_def, *next);
  // Nothing has been taken from the old definition up to here, so a failure can return without
  // PutBack.
  if (!DeriveTable(*next)) return false;
  Rebuild r{db, old_def, *next, std::vector<bool>(old_def.indexes.size(), false), {}, {}};
  CarryOverIndexes(r);
  // The order matters: storage is opened first, rows are converted before indexes read them, and
  // foreign keys are checked last, on finished rows. The chain stops at the first failure.
  const bool ok = OpenRebuiltTable(r) && (!ColumnsDiffer(old_def, *next) || ConvertRows(r)) &&
                  FillNewIndexes(r) && db.EndStatement() && !ErrorPending() &&
                  (!HasNewForeignKey(*next) || CheckNewForeignKeys(r));
  if (!ok) {
    PutBack(r);
    return false;
  }
  ReleaseOldStorage(r);
  // Destroys the old definition, so neither old_def nor r may be used after this line.
  slot = std::move(next);
  db.row_cache.BypassTable(id);
  return db.DeriveAllTables() && !ErrorPending();
}

}  // namespace zm
