#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {

namespace {

// -108 without a current connection, else a failure recorded on the database raised again.
bool HaveCurrentConnection() {
  DatabaseObject* database = engine_context.database;
  if (database == nullptr || engine_context.connection_number >= kConnectionSlotCount) {
    SetError(SqlCode::kNotConnected);
    return false;
  }
  ReraiseDatabaseFailure();
  return !ErrorPending();
}

// Runs DeleteAllRows with the connection's stop-synchronization-delete bit set or as it is.
bool DeleteAllRowsWith(SQLCA& sqlca, uint16_t table, bool truncate) {
  EngineLockGuard lock(sqlca);
  if (!HaveCurrentConnection()) return false;
  ConnectionSlot& slot = engine_context.database->connections[engine_context.connection_number];
  const uint8_t saved = slot.commit_mode;
  if (truncate) slot.commit_mode = static_cast<uint8_t>(saved | kCommitStopSyncDelete);
  const bool ok = DeleteAllRows(table);
  slot.commit_mode = saved;
  return ok;
}

// The rows the current connection may delete: visible ones. A row that another connection
// holds raises -210.
bool CollectRowsToDelete(DatabaseObject& database, TableDefinition& table,
                         std::vector<uint32_t>& rows) {
  const uint8_t number = engine_context.connection_number;
  RowDirectory directory = table.Directory();
  bool locked = false;
  const bool walked = ForEachDirectoryEntry(directory, false, [&](const RowEntry& entry) {
    if (!RowVisibleToCurrent(database, entry.word)) return true;
    const uint8_t holder = SlotOfWord(entry.word);
    if (holder != number && holder != kNoSlot) {
      locked = true;
      return false;
    }
    rows.push_back(entry.row);
    return true;
  });
  if (locked) {
    SetErrorWithParams(SqlCode::kRowLocked, "us",
                       {uint32_t{table.table_id}, ErrorParam(std::string_view(table.name))});
    return false;
  }
  return walked && !ErrorPending();
}

}  // namespace

bool DeleteAllRows(uint16_t table_id) {
  ResetModifiedRowCount();
  DatabaseObject* database = engine_context.database;
  if (database == nullptr) {
    SetError(SqlCode::kNotConnected);
    return false;
  }
  if (!database->CheckTableModifiable(table_id)) return false;
  TableDefinition* table = database->Table(table_id);
  if (table == nullptr) {
    SetError(SqlCode::kTableNotFound);
    return false;
  }
  std::vector<uint32_t> rows;
  if (CollectRowsToDelete(*database, *table, rows)) {
    NotifyCursorsRowDeleted(*database, table_id, 0);
    // A table that others refer to is emptied row by row with the referencing check of a
    // single-row delete; the deletes are marked at statement end below either way, under the
    // connection's stop-synchronization-delete bit as it is now.
    const bool referenced = !table->referencing_keys.empty();
    RowBuffer stored(table->layout);
    for (uint32_t row : rows) {
      if (referenced) {
        if (!table->FetchRow(row, stored, table->layout.columns.size())) break;
        ReferencingRow found;
        if (FindReferencingRows(*database, *table, stored, kSkipCheckedAtCommit, &found)) {
          RaiseReferencingRowsExist(*database, *table, found);
          break;
        }
        if (ErrorPending()) break;
      }
      if (!LogRowChange(*database, *table, row, ChangeKind::kDelete)) break;
    }
  }
  // Ends the statement: the deletes are marked, or every one is undone when anything failed.
  const bool ended = EndStatementChanges(*database);
  if (!ended || ErrorPending()) return false;
  if (!rows.empty()) database->RaiseTableModified(table_id, static_cast<int32_t>(rows.size()));
  return !ErrorPending();
}

uint32_t CountTableRows(uint16_t table_id, uint32_t limit) {
  DatabaseObject* database = engine_context.database;
  if (database == nullptr) return 0;
  TableDefinition* table = database->Table(table_id);
  if (table == nullptr) return 0;
  uint32_t count = 0;
  RowDirectory directory = table->Directory();
  ForEachDirectoryEntry(directory, false, [&](const RowEntry& entry) {
    if (!RowVisibleToCurrent(*database, entry.word)) return true;
    ++count;
    return limit == 0 || count < limit;
  });
  return count;
}

bool TruncateTableLocked(SQLCA& sqlca, uint16_t table) {
  return DeleteAllRowsWith(sqlca, table, true);
}

bool DeleteAllRowsLocked(SQLCA& sqlca, uint16_t table) {
  return DeleteAllRowsWith(sqlca, table, false);
}

uint32_t CountRowsLocked(SQLCA& sqlca, uint16_t table, uint32_t limit) {
  EngineLockGuard lock(sqlca);
  if (!HaveCurrentConnection()) return 0;
  return CountTableRows(table, limit);
}

}  // namespace zm
