/*
 * Ties the change log to connections and tables, and answers questions about stored rows.
 * LogRowChange appends to the current connection's log and then records in the head what kinds of
 * change it holds and whether foreign keys need checking. The remaining functions decide whether a
 * row version is visible to the current connection and whether a stored record equals a packed
 * row.
 */
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/rows/row_read.h"
#include "zmprov/engine/txn/transaction.h"

namespace zm {

ChangeLog ConnectionChangeLog(DatabaseObject& database, ConnectionSlot& slot) {
  return ChangeLog(database.Storage(), slot.change_log);
}

void InitChangeLog(ConnectionSlot& slot) { slot.change_log = ChangeLogHead{}; }

void FreeChangeLog(DatabaseObject& database, uint8_t connection) {
  if (connection >= kConnectionSlotCount) return;
  ConnectionSlot& slot = database.connections[connection];
  // Without started storage the head is just reset, and no page is touched.
  if (!database.Started()) {
    InitChangeLog(slot);
    return;
  }
  ConnectionChangeLog(database, slot).Free();
}

bool LogRowChange(DatabaseObject& database, TableDefinition& table, uint32_t row, ChangeKind kind) {
  ConnectionSlot* slot = database.CurrentConnectionSlot();
  if (slot == nullptr) return false;
  ChangeLogHead& head = slot->change_log;
  if (!ConnectionChangeLog(database, *slot).Append({row, table.table_id, kind})) return false;
  // One bit per kind: insert sets 2, update 4 and delete 8. This follows the append, so a failed
  // one leaves no flag behind.
  head.flags = static_cast<uint8_t>(head.flags | (1u << static_cast<uint8_t>(kind)));
  if (kind == ChangeKind::kInsert) ++head.statement_unindexed_inserts;
  const bool user = IsUserTableId(table.table_id);
  // An insert can break a key that this table holds, an update or delete one that points at it. An
  // updated row is logged as both kinds and so meets both tests.
  if (user && ((kind == ChangeKind::kInsert && (table.flags & kTableHasImmediateForeignKey)) ||
               (kind != ChangeKind::kInsert && (table.flags & kTableReferencedAtOnce)))) {
    head.flags |= kForeignKeyChecksNeeded;
  }
  return true;
}

bool RowVisibleToCurrent(const DatabaseObject& database, uint16_t word) {
  const uint8_t number = engine_context.connection_number;
  const bool read_uncommitted =
      number < kConnectionSlotCount && database.connections[number].ReadUncommitted();
  // A number outside the slot array is passed as kNoSlot, and the test above keeps it from
  // indexing the connections.
  return RowIsVisible(word, number < kConnectionSlotCount ? number : kNoSlot, read_uncommitted);
}

bool StoredRowMatches(TableDefinition& table, std::span<const uint8_t> packed, uint32_t row) {
  const uint32_t record = table.Directory().Lookup(row);
  // Record 0 means the directory has no record for the row, which counts as no match.
  return record != 0 && StoredRecordMatches(table, packed, record);
}

bool StoredRecordMatches(TableDefinition& table, std::span<const uint8_t> packed, uint32_t record) {
  DatabaseStorage& storage = table.database->Storage();
  RecordPin pin;
  const std::byte* stored = storage.GetRecord(record, false, pin);
  if (stored == nullptr) return false;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stored), pin.length);
  const size_t stored_size = RowSizeWithoutLongRefs(table.layout, bytes);
  const size_t given_size = RowSizeWithoutLongRefs(table.layout, packed);
  // Long references are left out of both sizes. Equal sizes and the bound by the pinned length
  // keep the comparison inside the stored record.
  const bool same = stored_size == given_size && stored_size <= bytes.size() &&
                    std::equal(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(given_size),
                               bytes.begin());
  // The pin is released after the comparison because bytes points into the pinned record.
  storage.ReleaseRecord(pin);
  return same;
}

}  // namespace zm
