/*
 * Finds, opens and links the tables of one database. A table id is a position: ids below
 * tables.size() index that vector, one id stands for the catalog table, and a range maps to the
 * temporary slots. DeriveAllTables numbers and derives the tables, then lets ResolveForeignKeys
 * link them by position, so both must run again when the vector's order changes. OpenTableStorage
 * gives a table its header and index trees, and FlushTableCaches later saves them. Select makes
 * this database and its state the current ones.
 */
#include "zmprov/engine/database/database_object.h"

#include <algorithm>

#include "zmprov/engine/catalog/catalog_table.h"
#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/cursor/system_tables.h"
#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/rows/row_read.h"
#include "zmprov/engine/schema/schema_frame.h"

namespace zm {
namespace {

constexpr size_t kSystemNamePrefix = 3;
constexpr size_t kSystemNameMinLength = 8;

// Folds ASCII letters only, so the result does not depend on the locale.
bool StartsWithSys(std::string_view name) {
  if (name.size() < kSystemNamePrefix) return false;
  auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
  return up(name[0]) == 'S' && up(name[1]) == 'Y' && up(name[2]) == 'S';
}

}  // namespace

DatabaseObject* CurrentDatabase() { return engine_context.database; }

void ResetModifiedRowCount() {
  if (engine_context.sqlca != nullptr) engine_context.sqlca->counts[SQLCA::kSqlCountWord] = 0;
}

DatabaseObject::DatabaseObject() = default;

DatabaseObject::~DatabaseObject() {
  if (Started()) Stop();
}

// The error state, settings and long-value access change together, so that code working on the
// current database does not mix the state of two.
void DatabaseObject::Select() {
  SelectDatabase(this, &failure);
  SetCurrentDatabaseSettings(&settings);
  SetLongValueAccess(long_value_access_.get());
}

// Null is an ordinary result, as for a temporary slot that holds no table; callers test for it.
TableDefinition* DatabaseObject::Table(uint16_t id) {
  if (id < tables.size()) return tables[id].get();
  if (id == kCatalogTableId) return catalog_table.get();
  if (IsTemporaryTableId(id)) return temporary_tables[id - kFirstTemporaryTableId].get();
  return nullptr;
}

uint16_t DatabaseObject::FirstTableId() const {
  if (!tables.empty()) return 0;
  if (catalog_table != nullptr) return kCatalogTableId;
  return NextTableId(kCatalogTableId);
}

// Walks the vector, then the catalog table, then the occupied temporary slots, ending with
// kNoTableId. With three tables, id 1 gives 2, and id 2 gives the catalog table or, without one,
// the first occupied slot.
uint16_t DatabaseObject::NextTableId(uint16_t id) const {
  if (id < kCatalogTableId) {
    if (static_cast<size_t>(id) + 1 < tables.size()) return static_cast<uint16_t>(id + 1);
    if (catalog_table != nullptr) return kCatalogTableId;
    id = kCatalogTableId;
  }
  // A temporary id resumes one slot after its own; a lower id starts at slot 0.
  uint16_t slot =
      id < kFirstTemporaryTableId ? 0 : static_cast<uint16_t>(id - kFirstTemporaryTableId + 1);
  for (; slot < kTemporaryTableSlots; ++slot) {
    if (temporary_tables[slot] != nullptr)
      return static_cast<uint16_t>(kFirstTemporaryTableId + slot);
  }
  return kNoTableId;
}

uint16_t DatabaseObject::LookupTableId(std::string_view table_name) {
  // "SysTable" (8 characters) is tried as a system table first, "sysdata" (7) is not. When
  // OpenSystemTable finds nothing the search goes on, so an ordinary table may also have a name
  // that begins this way.
  if (table_name.size() >= kSystemNameMinLength && StartsWithSys(table_name)) {
    const uint16_t id = OpenSystemTable(*this, table_name);
    if (id != kNoTableId) return id;
  }
  for (size_t i = 0; i < tables.size(); ++i) {
    if (CatalogNamesEqual(tables[i]->name, table_name)) return static_cast<uint16_t>(i);
  }
  if (catalog_table != nullptr && CatalogNamesEqual(catalog_table->name, table_name)) {
    return kCatalogTableId;
  }
  return kNoTableId;
}

uint16_t DatabaseObject::FindTableOrRaise(const char* table_name) {
  return FindTableNOrRaise(table_name, std::char_traits<char>::length(table_name));
}

// The length is explicit, so the name needs no terminating zero here, unlike in FindTableOrRaise,
// which measures it.
uint16_t DatabaseObject::FindTableNOrRaise(const char* table_name, size_t length) {
  const uint16_t id = LookupTableId(std::string_view(table_name, length));
  if (id == kNoTableId) {
    SetErrorStrLen(SqlCode::kTableNotFound, table_name, static_cast<uint32_t>(length));
  }
  return id;
}

// A missing table raises the same error as a missing index, and both give a negative result.
int DatabaseObject::FindIndexOrRaise(uint16_t table, std::string_view index_name) {
  TableDefinition* t = Table(table);
  const int n = t == nullptr ? -1 : t->FindIndex(index_name);
  if (n < 0) {
    SetErrorStrLen(SqlCode::kIndexNotFound, index_name.data(),
                   static_cast<uint32_t>(index_name.size()));
  }
  return n;
}

// The id comes from the order_slot stored at position n and may differ from n. An n past the end
// gives kNoTableId.
uint16_t DatabaseObject::UserTableIdAt(uint16_t n) const {
  if (n >= tables.size()) return kNoTableId;
  return static_cast<uint16_t>(tables[n]->order_slot);
}

void DatabaseObject::ClearTableMarks() {
  for (auto& t : tables) t->flags = static_cast<uint8_t>(t->flags & ~kTableMarked);
}

bool DatabaseObject::CheckTableModifiable(uint16_t table) {
  if (!write_guard) return true;
  TableDefinition* t = Table(table);
  // The id range is tested apart from the definition, so an id in it is refused even when no table
  // is there; the error then carries an empty name.
  const bool restricted =
      (table >= kCatalogTableId && table <= kLastNonUserTableId) || (t != nullptr && t->IsSystem());
  if (!restricted) return true;
  SetErrorStr(SqlCode::kSystemTableNotChangeable, t != nullptr ? t->name.c_str() : "");
  return false;
}

// Null when the context's connection number is not 0 to 14; callers must allow for that, as
// CommitTransaction does.
ConnectionSlot* DatabaseObject::CurrentConnectionSlot() {
  const uint8_t n = engine_context.connection_number;
  return n < kConnectionSlotCount ? &connections[n] : nullptr;
}

uint8_t DatabaseObject::CurrentConnectionNumber() const {
  const uint8_t n = engine_context.connection_number;
  return n < kConnectionSlotCount ? n : kNoConnectionNumber;
}

bool DatabaseObject::PageReadCountExceeded() const {
  return engine_context.page_reads > kFairnessPageReads;
}

// An unknown table gives false without setting an error here.
bool DatabaseObject::ReadRowDirect(uint16_t table, uint32_t row, RowBuffer& out, size_t columns) {
  TableDefinition* t = Table(table);
  if (t == nullptr) return false;
  RowDirectory directory = t->Directory();
  return zm::ReadRowDirect(directory, row, out, columns);
}

void DatabaseObject::ForgetCachedRow(uint16_t table, uint32_t row) { row_cache.Remove(table, row); }

void DatabaseObject::RowStateChanged(uint16_t table, uint32_t row, uint16_t new_word,
                                     uint16_t old_word) {
  TransactionHooks& hooks = InstalledTransactionHooks();
  // The hook runs before the cache is updated, so during the call a cached row still has its
  // earlier state.
  if (hooks.row_state_changed) hooks.row_state_changed(*this, table, row, new_word, old_word);
  row_cache.SetRowState(table, row, SlotOfWord(new_word), StateOfWord(new_word));
}

bool DatabaseObject::OpenTableStorage(TableDefinition& table) {
  table.database = this;
  // Rows of such a table are built by a producer, so it gets no header or index trees here.
  if (table.IsProducedSystemTable()) return !ErrorPending();
  if (!table.header_loaded && !LoadTableHeader(table, NewStorageTag())) return false;
  for (IndexDefinition& index : table.indexes) {
    // A repeated call leaves existing trees alone and builds only those still absent, as for an
    // index added later.
    if (index.tree != nullptr) continue;
    index.tree =
        std::make_unique<IndexTree>(*storage_, table.layout, table, MakeIndexSpec(table, index));
    // Record 0 means that the index has no stored header yet, so one is created; another value
    // leads to an existing root, which is loaded. A 0 after CreateHeader means that it failed.
    if (index.header_record == 0) {
      index.header_record = index.tree->CreateHeader();
      if (index.header_record == 0) return false;
    } else if (!index.tree->LoadRoot()) {
      return false;
    }
  }
  return !ErrorPending();
}

// Gives the lowest tag from kFirstStorageTag up that no loaded header uses: with the first and
// third tags taken, it returns the second.
uint16_t DatabaseObject::NewStorageTag() const {
  std::vector<uint16_t> used;
  auto note = [&used](const TableDefinition* t) {
    if (t != nullptr && t->header_loaded) used.push_back(t->header.storage_tag);
  };
  for (const auto& t : tables) note(t.get());
  for (const auto& t : temporary_tables) note(t.get());
  note(catalog_table.get());
  uint16_t tag = kFirstStorageTag;
  while (std::find(used.begin(), used.end(), tag) != used.end()) ++tag;
  return tag;
}

// A failure does not stop the loop: the remaining roots and headers are still saved, and false
// reports that at least one was not.
bool DatabaseObject::FlushTableCaches() {
  bool ok = true;
  auto flush = [&ok](TableDefinition* t) {
    if (t == nullptr) return;
    for (IndexDefinition& index : t->indexes) {
      if (index.tree != nullptr && !index.tree->SaveRoot()) ok = false;
    }
    if (!SaveTableHeader(*t)) ok = false;
  };
  flush(catalog_table.get());
  for (auto& t : tables) flush(t.get());
  for (auto& t : temporary_tables) flush(t.get());
  return ok;
}

// Turns the stored table number and index id of each foreign key into positions. If a key names
// table number 7 and index id 2, and tables[3] has number 7 with id 2 at indexes[1], the key gets
// referenced_table 3 and referenced_index 1.
bool DatabaseObject::ResolveForeignKeys() {
  // Back links and flags are emptied first; otherwise a second run would list each referencing key
  // twice.
  for (auto& t : tables) t->referencing_keys.clear();
  for (auto& t : tables) t->flags = static_cast<uint8_t>(t->flags & ~kTableReferencedAtOnce);
  for (size_t ti = 0; ti < tables.size(); ++ti) {
    TableDefinition& table = *tables[ti];
    for (IndexDefinition& index : table.indexes) {
      if (!index.IsForeignKey()) continue;
      index.referenced_table = kNoTableId;
      for (size_t ri = 0; ri < tables.size(); ++ri) {
        TableDefinition& target = *tables[ri];
        if (target.number != index.referenced_table_number) continue;
        for (size_t n = 0; n < target.indexes.size(); ++n) {
          if (target.indexes[n].id != index.referenced_index_id) continue;
          index.referenced_table = static_cast<uint16_t>(ri);
          index.referenced_index = static_cast<uint8_t>(n);
        }
      }
      // A key without a match keeps kNoTableId and adds no back link; this is not treated as an
      // error.
      if (index.referenced_table == kNoTableId) continue;
      TableDefinition& target = *tables[index.referenced_table];
      target.referencing_keys.push_back({static_cast<uint16_t>(ti), index.number});
      // Marks the referenced table, so that one flag test tells whether some key pointing at it is
      // checked at once.
      if (index.CheckedAtOnce()) {
        target.flags = static_cast<uint8_t>(target.flags | kTableReferencedAtOnce);
      }
    }
  }
  return true;
}

bool DatabaseObject::DeriveAllTables() {
  bool ok = true;
  // The maximum starts from the catalog table, which is not in the vector, and is computed afresh
  // on each run, so it can also shrink.
  largest_row_size = catalog_table != nullptr ? catalog_table->RowSize() : 0;
  no_sync_tables = 0;
  for (size_t i = 0; i < tables.size(); ++i) {
    TableDefinition& t = *tables[i];
    t.table_id = static_cast<uint16_t>(i);
    t.database = this;
    if (!DeriveTable(t)) ok = false;
    largest_row_size = std::max(largest_row_size, t.RowSize());
    if ((t.flags & kTableNoSync) != 0) ++no_sync_tables;
  }
  // Linking runs after the loop, when all tables have their ids, and also when deriving one of
  // them failed.
  ResolveForeignKeys();
  return ok;
}

}  // namespace zm
