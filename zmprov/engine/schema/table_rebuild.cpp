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

struct JournalEntry {
  uint32_t row;
  uint32_t old_record;
};

}  // namespace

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

bool StoreDefinition(DatabaseObject& db, const TableDefinition& table) {
  return SaveCatalogEntryStream(db, std::to_string(table.number), kTypeTable,
                                WriteTableDefinitionStream(table));
}

bool ConvertColumn(DatabaseObject& db, TableDefinition& old_def, const RowBuffer& old_row,
                   TableDefinition& next, RowBuffer& new_row, uint16_t i) {
  const uint16_t from = old_def.FindColumn(next.columns[i].name);
  if (from == kNoColumn) return ApplyColumnDefault(next, i, new_row, true);
  const bool null = old_row.IsColumnNull(from);
  if (!new_row.SetColumnNull(i, null)) return false;
  if (null) return true;
  if (IsLongType(next.columns[i].Type()) && IsLongType(old_def.columns[from].Type())) {
    // The new image shares the long value.
    std::memcpy(new_row.ColumnAddress(i), old_row.ColumnAddress(from), kLongRefSize);
    LongValueChain chain(db.Storage());
    chain.OpenOn(new_row.ColumnAddress(i));
    return chain.AddRef();
  }
  ValueRef target = new_row.Column(i);
  target.Assign(old_row.Column(from));
  return !ErrorPending();
}

}  // namespace

uint32_t ConvertRow(DatabaseObject& db, TableDefinition& old_def, TableDefinition& next,
                    uint32_t row, bool* failed) {
  RowBuffer old_row(old_def.layout);
  RowDirectory old_directory = old_def.Directory();
  if (!ReadRowDirect(old_directory, row, old_row, old_def.layout.columns.size())) return 0;
  RowBuffer new_row(next.layout);
  new_row.Clear();
  for (uint16_t i = 0; i < static_cast<uint16_t>(next.columns.size()); ++i) {
    if (!ConvertColumn(db, old_def, old_row, next, new_row, i)) {
      if (failed == nullptr) return 0;
      // The row is deleted later; its image still needs a value the layout can hold.
      DiscardPendingError();
      *failed = true;
      new_row.SetNullBit(i, next.columns[i].Nullable());
      new_row.Column(i).SetZero();
    }
  }
  return StoreRow(new_row, db.Storage());
}

namespace {

bool HasNewForeignKey(const TableDefinition& table) {
  return std::any_of(table.indexes.begin(), table.indexes.end(), [](const IndexDefinition& i) {
    return i.IsForeignKey() && (i.flags & kIndexCarriedOver) == 0;
  });
}

// Resolves the definition's foreign keys before it stands in the directory.
void ResolveForeignKeysOf(DatabaseObject& db, TableDefinition& table) {
  for (IndexDefinition& index : table.indexes) {
    if (!index.IsForeignKey()) continue;
    index.referenced_table = kNoTableId;
    for (size_t t = 0; t < db.tables.size(); ++t) {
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

void MoveTreesBack(TableDefinition& from, TableDefinition& to) {
  for (IndexDefinition& index : from.indexes) {
    if ((index.flags & kIndexCarriedOver) == 0) continue;
    for (IndexDefinition& old_index : to.indexes) {
      if (old_index.header_record == index.header_record && old_index.tree == nullptr) {
        old_index.tree = std::move(index.tree);
      }
    }
  }
}

}  // namespace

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

bool RebuildTable(DatabaseObject& db, uint16_t id, std::unique_ptr<TableDefinition> next) {
  std::unique_ptr<TableDefinition>& slot = db.tables[id];
  TableDefinition& old_def = *slot;
  if (!db.FlushTableCaches()) return false;
  next->table_id = id;
  next->database = &db;
  next->number = old_def.number;
  next->header_record = old_def.header_record;
  next->header = old_def.header;
  next->header_digest = old_def.header_digest;
  next->header_loaded = true;
  next->free_hint = old_def.free_hint;
  if (!DeriveTable(*next)) return false;
  // Each old index serves at most one new one.
  std::vector<bool> taken(old_def.indexes.size(), false);
  for (IndexDefinition& index : next->indexes) {
    index.flags = static_cast<uint16_t>(index.flags & ~kIndexCarriedOver);
    for (size_t o = 0; o < old_def.indexes.size(); ++o) {
      IndexDefinition& old_index = old_def.indexes[o];
      if (taken[o] || old_index.header_record == 0 ||
          !IndexesMatch(*next, index, old_def, old_index)) {
        continue;
      }
      taken[o] = true;
      index.header_record = old_index.header_record;
      index.flags = static_cast<uint16_t>(index.flags | kIndexCarriedOver);
      index.tree = std::move(old_index.tree);
      break;
    }
    if ((index.flags & kIndexCarriedOver) == 0) index.header_record = 0;
  }
  std::vector<JournalEntry> journal;
  bool ok = db.OpenTableStorage(*next);
  // Trees carried over still name the old definition's layout: make them anew.
  for (IndexDefinition& index : next->indexes) {
    if (!ok) break;
    if ((index.flags & kIndexCarriedOver) == 0) continue;
    if (index.tree != nullptr) index.tree->SaveRoot();
    index.tree =
        std::make_unique<IndexTree>(db.Storage(), next->layout, *next, MakeIndexSpec(*next, index));
    ok = index.tree->LoadRoot();
  }
  ok = ok && StoreDefinition(db, *next);
  std::vector<uint32_t> rows;
  if (ok) {
    RowDirectory directory = next->Directory();
    ok = ForEachDirectoryEntry(directory, false, [&rows](const RowEntry& e) {
      rows.push_back(e.row);
      return true;
    });
  }
  if (ok && ColumnsDiffer(old_def, *next)) {
    RowDirectory directory = next->Directory();
    for (uint32_t row : rows) {
      const uint32_t old_record = directory.Lookup(row);
      const uint32_t record = old_record == 0 ? 0 : ConvertRow(db, old_def, *next, row);
      if (record == 0 || !directory.SetAddress(row, record)) {
        if (record != 0) next->FreeRowRecord(record);
        ok = false;
        break;
      }
      journal.push_back({row, old_record});
    }
  }
  if (ok) {
    RowBuffer buffer(next->layout);
    RowDirectory directory = next->Directory();
    for (uint32_t row : rows) {
      uint16_t word = 0;
      if (directory.Lookup(row, &word) == 0) continue;
      if (!ReadRowDirect(directory, row, buffer, next->layout.columns.size())) {
        ok = false;
        break;
      }
      // Old versions kept for the upload stand beside their successors: no uniqueness check.
      const bool checked = ChangeField(StateOfWord(word)) == kChangeCurrent;
      for (IndexDefinition& index : next->indexes) {
        if ((index.flags & kIndexCarriedOver) != 0) continue;
        const bool inserted = checked ? index.tree->InsertRow(row, buffer)
                                      : index.tree->InsertRowUnchecked(row, buffer);
        if (!inserted) {
          ok = false;
          break;
        }
      }
      if (!ok) break;
    }
  }
  ok = ok && db.EndStatement() && !ErrorPending();
  if (ok && HasNewForeignKey(*next)) {
    // Every unchanged row must find its parent through a new foreign key.
    ResolveForeignKeysOf(db, *next);
    RowBuffer buffer(next->layout);
    RowDirectory directory = next->Directory();
    for (uint32_t row : rows) {
      uint16_t word = 0;
      if (directory.Lookup(row, &word) == 0) continue;
      if (ChangeField(StateOfWord(word)) != kChangeCurrent) continue;
      if (!ReadRowDirect(directory, row, buffer, next->layout.columns.size()) ||
          !CheckForeignKeys(db, *next, buffer, kNoSelfReference, true)) {
        ok = false;
        break;
      }
    }
  }
  if (ok) {
    for (const JournalEntry& e : journal) old_def.FreeRowRecord(e.old_record);
    for (size_t o = 0; o < old_def.indexes.size(); ++o) {
      if (!taken[o] && old_def.indexes[o].tree != nullptr) old_def.indexes[o].tree->Drop();
    }
    for (IndexDefinition& index : next->indexes) {
      index.flags = static_cast<uint16_t>(index.flags & ~kIndexCarriedOver);
    }
    slot = std::move(next);
    db.row_cache.BypassTable(id);
    return db.DeriveAllTables() && !ErrorPending();
  }
  SaveAndClearError();
  // The old definition and its row images must all come back; when any of them cannot, the
  // database is marked failed so that no checkpoint keeps the half-done change.
  bool undone = true;
  RowDirectory directory = next->Directory();
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
    next->FreeRowRecord(directory.Lookup(it->row));
    if (!directory.SetAddress(it->row, it->old_record)) undone = false;
  }
  for (IndexDefinition& index : next->indexes) {
    if ((index.flags & kIndexCarriedOver) == 0 && index.tree != nullptr) index.tree->Drop();
  }
  // The carried trees go back to the old definition, which stays in its slot.
  for (size_t o = 0; o < old_def.indexes.size(); ++o) {
    IndexDefinition& old_index = old_def.indexes[o];
    if (!taken[o]) continue;
    old_index.tree = std::make_unique<IndexTree>(db.Storage(), old_def.layout, old_def,
                                                 MakeIndexSpec(old_def, old_index));
    old_index.tree->LoadRoot();
  }
  MoveTreesBack(*next, old_def);
  old_def.header = next->header;
  if (!StoreDefinition(db, old_def)) undone = false;
  db.row_cache.BypassTable(id);
  RestoreSavedError();
  if (!undone) MarkDatabaseFailed();
  return false;
}

}  // namespace zm
