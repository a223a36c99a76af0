#include "zmprov/engine/schema/schema_frame.h"

#include "zmprov/engine/error/error_state.h"

namespace zm {

using Flush = TransactionHooks::Flush;

SchemaFrame::SchemaFrame(DatabaseObject& db, uint16_t table, bool ids_move)
    : db_(db), table_(table) {
  db.CommitTransaction(Flush::kNever);
  if (ErrorPending()) return;
  if (db.CurrentConnectionSlot() == nullptr) {
    SetError(SqlCode::kNotConnected);
    return;
  }
  if (!Allowed(ids_move)) return;
  if (db.schema_update_mode == SchemaUpdateMode::kNone) {
    db.row_cache.BypassTable(table == kNoTableId ? RowCache::kAllTables : table);
    bypassing_ = true;
  }
  open_ = true;
}
SchemaFrame::~SchemaFrame() {
  if (open_) Finish();
}

bool SchemaFrame::Finish() {
  open_ = false;
  db_.EndStatement();
  db_.DeriveAllTables();
  if (bypassing_) db_.row_cache.EndBypass();
  if (!ErrorPending()) return db_.CommitTransaction(Flush::kByMode);
  SaveAndClearError();
  db_.RollbackTransaction();
  RestoreSavedError();
  return false;
}

bool SchemaFrame::Allowed(bool ids_move) {
  if (db_.sync_pending) {
    SetError(SqlCode::kSyncPending);
    return false;
  }
  if (!db_.open_result_cursors.empty() || db_.prepared_statements > 0) {
    SetError(SqlCode::kSchemaChangeWithCursors);
    return false;
  }
  // Other connections' change logs name tables by directory id: ids must not go or move
  // under them.
  TransactionHooks& hooks = InstalledTransactionHooks();
  if (ids_move && hooks.others_log_table) {
    // The dropped table's id goes and every later one moves down.
    for (uint16_t id = table_; id < db_.UserTableCount(); ++id) {
      if (hooks.others_log_table(db_, id)) {
        SetError(SqlCode::kSchemaChangeWithCursors);
        return false;
      }
    }
  }
  if (table_ == kNoTableId) return true;
  if (!db_.CheckTableModifiable(table_)) return false;
  // Only user tables are changed through a frame.
  if (!IsUserTableId(table_) || db_.Table(table_) == nullptr) {
    SetErrorStr(SqlCode::kTableNotFound, "");
    return false;
  }
  return true;
}

}  // namespace zm
