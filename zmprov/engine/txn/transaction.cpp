#include "zmprov/engine/txn/transaction.h"

#include <algorithm>
#include <optional>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/notify/database_notifications.h"
#include "zmprov/engine/rows/row_read.h"
#include "zmprov/engine/txn/erase_batch.h"
#include "zmprov/engine/value/row_store.h"

namespace zm {
namespace {

uint8_t CurrentNumber() { return engine_context.connection_number; }

struct RowAt {
  TableDefinition* table = nullptr;
  uint16_t word = 0;
  bool exists = false;
};

RowAt LookUp(DatabaseObject& database, const ChangeEntry& entry) {
  RowAt at;
  at.table = database.Table(entry.table);
  if (at.table != nullptr) at.word = at.table->RowWord(entry.row, at.exists);
  return at;
}

// Undoes one logged change. A version the transaction made is erased; an old image becomes the
// current version again. An update or delete whose row was never marked is left alone.
bool UndoChangedRow(DatabaseObject& database, const ChangeEntry& entry) {
  RowAt at = LookUp(database, entry);
  if (!at.exists) return true;
  TableDefinition& table = *at.table;
  uint16_t state = StateOfWord(at.word);
  if (ChangeField(state) != kChangeCurrent) {
    state = WithChangeField(state, kChangeCurrent);
    if (InsertField(state) == kInsertUncommitted) {
      // Its own insert entry, met later in the walk, erases it.
      const uint8_t number = CurrentNumber();
      if (number >= kConnectionSlotCount) return table.EraseRow(entry.row);
      table.SetRowState(entry.row, number, state);
    } else {
      NotifyCursorsRowMoved(database, entry.table, entry.row, entry.row, kRowNoticeChanged);
      table.SetRowState(entry.row, kNoSlot, state);
    }
    return !ErrorPending();
  }
  if (entry.kind != ChangeKind::kInsert) return true;
  return table.EraseRow(entry.row);
}

// Step 1 of statement end: the old images of updated and deleted rows become the current
// connection's, marked replaced or deleted.
bool MarkChangedRows(DatabaseObject& database, ChangeLog& log, ConnectionSlot& slot) {
  const uint8_t number = CurrentNumber();
  return log.Walk(ChangeLog::Scope::kStatement, false, [&](const ChangeEntry& entry) {
    if (entry.kind == ChangeKind::kInsert) return true;
    TableDefinition* table = database.Table(entry.table);
    if (table == nullptr) return true;
    // Read and marked with one descent of the directory.
    RowDirectory directory = table->Directory();
    RowDirectoryEntry row = directory.Open(entry.row);
    if (row.Record() == 0) return true;
    const uint8_t holder = SlotOfWord(row.Word());
    uint16_t state = StateOfWord(row.Word());
    if (InsertField(state) == kInsertUncommitted && holder != number && holder != kNoSlot) {
      SetErrorWithParams(SqlCode::kRowLocked, "us", {uint32_t{holder}, table->name.c_str()});
      return false;
    }
    const bool no_upload =
        entry.kind == ChangeKind::kDelete && (slot.commit_mode & kCommitStopSyncDelete) != 0;
    state = WithChangeField(state, no_upload ? kChangeDeletedNoUpload : kChangeReplaced);
    directory.SetState(row, number, state);
    return !ErrorPending();
  });
}

// Reads the leading columns of a row and its state word; `exists` false when the row is gone.
// Without the row cache the directory entry is read once, for the word and the record alike.
bool ReadRowAndWord(TableDefinition& table, uint32_t row, RowBuffer& out, size_t columns,
                    uint16_t& word, bool& exists) {
  DatabaseObject& database = *table.database;
  if (!database.row_cache.Bypassed(table.table_id)) {
    word = table.RowWord(row, exists);
    return !exists || table.FetchRow(row, out, columns);
  }
  RowDirectory directory = table.Directory();
  const uint32_t record = directory.Lookup(row, &word);
  exists = record != 0;
  if (!exists) return !ErrorPending();
  if (!LoadRow(out, database.Storage(), record, columns)) return false;
  SetImageState(out, SlotOfWord(word), StateOfWord(word));
  return true;
}

// Gives a new row its index entries; `state` is its state word.
bool IndexNewRow(TableDefinition& table, uint32_t row, const RowBuffer& buffer, uint16_t state) {
  bool pending_equal = false;
  if (!table.InsertRowIntoIndexes(row, buffer, ChangeField(state) == kChangeCurrent,
                                  &pending_equal)) {
    return false;
  }
  // A new version of a key whose earlier row waits for the upload replaces that row there.
  if (pending_equal && table.Synchronizes() && (table.flags & kTableAllSync) == 0 &&
      SyncField(state) == kSyncChanged) {
    table.SetRowState(row, CurrentNumber(), WithSyncField(state, kSyncReplacedPending));
  }
  return !ErrorPending();
}

// Step 2: inserted rows enter the indexes, those that did not at once.
bool IndexInsertedRows(DatabaseObject& database, ChangeLog& log) {
  const TableDefinition* row_table = nullptr;
  // One buffer per table met in a row: only the key columns are read into it, and every one of
  // them is read again for each row.
  std::optional<RowBuffer> row;
  size_t prefix = 0;
  // The rows waiting are the newest inserts, which the walk meets first.
  uint32_t waiting = log.Head().statement_unindexed_inserts;
  return log.Walk(ChangeLog::Scope::kStatement, false, [&](const ChangeEntry& entry) {
    if (entry.kind != ChangeKind::kInsert || waiting == 0) return true;
    --waiting;
    TableDefinition* found = database.Table(entry.table);
    if (found == nullptr) return true;
    TableDefinition& table = *found;
    if (row_table != &table) {
      row_table = &table;
      prefix = table.IndexedColumnPrefix();
      row.emplace(table.layout);
    }
    uint16_t word = 0;
    bool exists = false;
    if (!ReadRowAndWord(table, entry.row, *row, prefix, word, exists)) return false;
    if (!exists) return true;
    return IndexNewRow(table, entry.row, *row, StateOfWord(word));
  });
}

// Step 3: foreign keys checked at once.
bool CheckStatementKeys(DatabaseObject& database, ChangeLog& log) {
  return log.Walk(ChangeLog::Scope::kStatement, false, [&](const ChangeEntry& entry) {
    RowAt at = LookUp(database, entry);
    if (!at.exists) return true;
    TableDefinition& table = *at.table;
    const bool insert = entry.kind == ChangeKind::kInsert;
    if (insert ? (table.flags & kTableHasImmediateForeignKey) == 0
               : (table.flags & kTableReferencedAtOnce) == 0) {
      return true;
    }
    RowBuffer row(table.layout);
    if (!table.FetchRow(entry.row, row, table.layout.columns.size())) return false;
    if (insert)
      return CheckForeignKeys(database, table, row, kSkipCheckedAtCommit | kNoSelfReference, true);
    ReferencingRow found;
    if (FindReferencingRows(database, table, row, kSkipCheckedAtCommit | kIgnoreKeptKeys, &found)) {
      RaiseReferencingRowsExist(database, table, found);
      return false;
    }
    return !ErrorPending();
  });
}

void UndoStatement(DatabaseObject& database, ChangeLog& log) {
  SaveAndClearError();
  log.Walk(ChangeLog::Scope::kStatement, false,
           [&](const ChangeEntry& entry) { return UndoChangedRow(database, entry) || true; });
  // Undone entries go, so that commit and rollback do not meet them again.
  log.DropStatementEntries();
  RestoreSavedError();
}

// The apply pass of commit, for one entry. Each row's directory entry is read and changed with
// one descent (a leaf the table has noted is pinned without its interior pages); the directory
// handle is kept while entries of one table follow each other.
class CommitApplier {
 public:
  explicit CommitApplier(DatabaseObject& database) : database_(database), erase_(database) {}

  bool Apply(const ChangeEntry& entry) {
    const uint32_t replaced = previous_update_row_;
    const uint16_t replaced_table = previous_update_table_;
    previous_update_row_ = entry.kind == ChangeKind::kUpdate ? entry.row : 0;
    previous_update_table_ = entry.table;
    TableDefinition* found = database_.Table(entry.table);
    if (found == nullptr) return true;
    TableDefinition& table = *found;
    // A row taken for erasing earlier in the walk is gone for the entries that follow.
    if (erase_.Taken(entry.table, entry.row)) return true;
    RowDirectory& directory = DirectoryOf(table);
    RowDirectoryEntry row = directory.Open(entry.row);
    if (row.Record() == 0) return true;
    const uint8_t slot = SlotOfWord(row.Word());
    uint16_t state = StateOfWord(row.Word());
    const bool synchronizes = table.Synchronizes() && IsUserTableId(table.table_id);
    if (!table.Synchronizes()) {
      state = ChangeField(state) != kChangeCurrent ? kDeadRowState : 0;
    } else if (database_.synchronizing_connection == CurrentNumber() &&
               CurrentNumber() == kInternalConnectionNumber &&
               InsertField(state) != kInsertSentInUpload && UploadField(state) == 0) {
      const bool upload = RowUploadAction(state, slot, (table.flags & kTableAllSync) != 0) != 0;
      state = WithUploadField(state, upload ? kUploadBelongs : kUploadExcluded);
    }
    if (replaced != 0 && replaced_table == entry.table && entry.kind == ChangeKind::kInsert) {
      NotifyCursorsRowMoved(database_, entry.table, replaced, entry.row, kRowNoticeMoved);
    }
    const uint16_t change = ChangeField(state);
    const uint16_t insert = InsertField(state);
    if (change != kChangeCurrent && !TestRowStateBits(state)) {
      if (synchronizes && SyncField(state) != 0 && insert == 0 && table.header.upload_count > 0) {
        --table.header.upload_count;
      }
      return erase_.Take(table, directory, row);
    }
    const bool was_uncommitted = insert == kInsertUncommitted;
    if (was_uncommitted) state = WithInsertField(state, 0);
    if (synchronizes) {
      const uint16_t sync = SyncField(state);
      const bool counts =
          (change != kChangeDeletedNoUpload ||
           ((sync == kSyncChanged || sync == kSyncReplacedPending) && was_uncommitted)) &&
          InsertField(state) != kInsertSentInUpload &&
          !(UploadField(state) == kUploadBelongs && change == kChangeReplaced);
      if (counts) ++table.header.upload_count;
    }
    directory.SetState(row, kNoSlot, state);
    return !ErrorPending();
  }

  // The erasures taken during the walk.
  bool Finish() { return erase_.Finish(); }

 private:
  RowDirectory& DirectoryOf(TableDefinition& table) {
    if (directory_table_ != &table || !directory_) {
      directory_table_ = &table;
      directory_.emplace(table.DirectoryTable());
    }
    return *directory_;
  }

  DatabaseObject& database_;
  RowEraseBatch erase_;
  const TableDefinition* directory_table_ = nullptr;
  std::optional<RowDirectory> directory_;
  uint32_t previous_update_row_ = 0;
  uint16_t previous_update_table_ = kNoTableId;
};

bool CheckPassEntry(DatabaseObject& database, const ChangeEntry& entry) {
  // A table without foreign keys on either side has nothing to check: its row is not looked up.
  const TableDefinition* owner = database.Table(entry.table);
  if (owner == nullptr ||
      ((owner->flags & kTableHasForeignKey) == 0 && owner->referencing_keys.empty())) {
    return true;
  }
  RowAt at = LookUp(database, entry);
  if (!at.exists) return true;
  TableDefinition& table = *at.table;
  const bool current = ChangeField(StateOfWord(at.word)) == kChangeCurrent;
  if (current ? (table.flags & kTableHasForeignKey) == 0 : table.referencing_keys.empty()) {
    return true;
  }
  RowBuffer row(table.layout);
  if (!table.FetchRow(entry.row, row, table.layout.columns.size())) return false;
  if (current) return CheckForeignKeys(database, table, row, kNoSelfReference, true);
  ReferencingRow found;
  if (FindReferencingRows(database, table, row, kIgnoreKeptKeys, &found)) {
    TableDefinition* child = database.Table(found.table);
    if (child != nullptr) {
      SetErrorStr2(SqlCode::kForeignKeyViolation, child->indexes[found.foreign_key].name.c_str(),
                   child->name.c_str());
    }
    return false;
  }
  return !ErrorPending();
}

}  // namespace

bool EndStatementChanges(DatabaseObject& database) {
  ConnectionSlot* slot = database.CurrentConnectionSlot();
  if (slot == nullptr || !database.Started()) return !ErrorPending();
  ChangeLog log = ConnectionChangeLog(database, *slot);
  const uint8_t flags = slot->change_log.flags;
  if (!ErrorPending()) {
    if ((flags & (kLoggedUpdate | kLoggedDelete)) != 0) MarkChangedRows(database, log, *slot);
    if (!ErrorPending() && slot->change_log.statement_unindexed_inserts != 0) {
      IndexInsertedRows(database, log);
    }
    if (!ErrorPending() && (flags & kForeignKeyChecksNeeded) != 0) {
      CheckStatementKeys(database, log);
    }
  }
  if (ErrorPending()) {
    if (!CurrentDatabaseFailed()) UndoStatement(database, log);
    slot->change_log.ClearStatement();
    return false;
  }
  slot->change_log.ClearStatement();
  return true;
}

bool IndexInsertedRowNow(DatabaseObject& database, TableDefinition& table, uint32_t row,
                         const RowBuffer& buffer) {
  ConnectionSlot* slot = database.CurrentConnectionSlot();
  if (slot == nullptr) return !ErrorPending();
  ChangeLogHead& head = slot->change_log;
  // Any other change of the statement leaves the row to the statement's end, where the rows
  // waiting are the statement's newest inserts.
  if (head.statement_entries != 1 || head.statement_unindexed_inserts != 1) return true;
  if (!IndexNewRow(table, row, buffer, ImageState(buffer))) return false;
  head.statement_unindexed_inserts = 0;
  return true;
}

bool CommitFlushDue(const DatabaseObject& database, uint32_t now_ms) {
  const FlushPolicy& policy = database.flush_policy;
  if (policy.timeout_ms == 0 && policy.count_limit == 0) return true;
  if (policy.count_limit != 0 && uint32_t{policy.commits} + 1 >= policy.count_limit) return true;
  if (policy.timeout_ms == 0) return false;
  return now_ms - policy.last_flush_tick >= policy.timeout_ms;
}

bool CommitCheckPass(DatabaseObject& database) {
  ConnectionSlot* slot = database.CurrentConnectionSlot();
  if (slot == nullptr || ErrorPending()) return !ErrorPending();
  ChangeLog log = ConnectionChangeLog(database, *slot);
  return log.Walk(ChangeLog::Scope::kWhole, false,
                  [&](const ChangeEntry& entry) { return CheckPassEntry(database, entry); });
}

bool CommitCurrentTransaction(DatabaseObject& database, TransactionHooks::Flush flush) {
  if (ErrorPending()) return false;
  ConnectionSlot* slot = database.CurrentConnectionSlot();
  if (slot == nullptr || !database.Started()) return !ErrorPending();
  bool flush_now = false;
  switch (flush) {
    case TransactionHooks::Flush::kAlways:
      flush_now = true;
      break;
    case TransactionHooks::Flush::kNever:
      break;
    case TransactionHooks::Flush::kByMode:
      flush_now = (slot->commit_mode & kCommitFlushAlways) != 0 ||
                  ((slot->commit_mode & kCommitFlushByPolicy) != 0 &&
                   CommitFlushDue(database, FlushPolicy::NowMs()));
      break;
  }
  // An error in the check pass leaves the transaction open and nothing applied.
  if (!CommitCheckPass(database)) return false;
  ChangeLog log = ConnectionChangeLog(database, *slot);
  EnterFailureSection();
  CommitApplier applier(database);
  if (log.Walk(ChangeLog::Scope::kWhole, true,
               [&](const ChangeEntry& entry) { return applier.Apply(entry); })) {
    applier.Finish();
  }
  slot->change_log.flags = 0;
  LeaveFailureSection();
  ProcessPendingRowList(database);
  if (flush_now) {
    database.Flush();
  } else if (database.flush_policy.commits < UINT16_MAX) {
    ++database.flush_policy.commits;
  }
  if (ErrorPending()) return false;
  NotificationsOf(database).RaiseEvent(
      kCommitEvent, Note{std::string(kCommitEvent), NoteParameterKind::kNone, {}});
  return !ErrorPending();
}

bool CommitChangedRowsAndFlush(DatabaseObject& database) {
  return CommitCurrentTransaction(database, TransactionHooks::Flush::kAlways);
}

void RollbackCurrentTransaction(DatabaseObject& database) {
  ConnectionSlot* slot = database.CurrentConnectionSlot();
  if (slot == nullptr || !database.Started()) return;
  ChangeLog log = ConnectionChangeLog(database, *slot);
  log.Walk(ChangeLog::Scope::kWhole, true,
           [&](const ChangeEntry& entry) { return UndoChangedRow(database, entry); });
  slot->change_log.flags = 0;
  ProcessPendingRowList(database);
}

void InstallTransactionHooks() {
  TransactionHooks& hooks = InstalledTransactionHooks();
  hooks.end_statement_changes = [](DatabaseObject& db) { return EndStatementChanges(db); };
  hooks.commit = [](DatabaseObject& db, TransactionHooks::Flush flush) {
    return CommitCurrentTransaction(db, flush);
  };
  hooks.rollback = [](DatabaseObject& db) { RollbackCurrentTransaction(db); };
  hooks.commit_check_pass = [](DatabaseObject& db) { return CommitCheckPass(db); };
  hooks.process_pending_rows = [](DatabaseObject& db) { return ProcessPendingRowList(db); };
  hooks.others_log_table = [](DatabaseObject& db, uint16_t table) {
    const uint8_t current = engine_context.connection_number;
    for (uint8_t n = 0; n < kConnectionSlotCount; ++n) {
      if (n == current || db.connections[n].change_log.Empty()) continue;
      if (ConnectionChangeLog(db, db.connections[n]).NamesTable(table)) return true;
    }
    return false;
  };
  hooks.free_change_log = [](DatabaseObject& db, uint8_t connection) {
    FreeChangeLog(db, connection);
  };
  hooks.notify_cursors_row_moved = [](DatabaseObject& db, uint16_t table, uint32_t row,
                                      uint32_t to_row, uint16_t flags) {
    // The hook answers whether a cursor still stands on the row.
    return !NotifyCursorsRowMoved(db, table, row, to_row, static_cast<uint8_t>(flags));
  };
  hooks.row_state_changed = [](DatabaseObject& db, uint16_t table, uint32_t row, uint16_t new_word,
                               uint16_t old_word) {
    NoteRowStateChange(db, table, row, new_word, old_word);
  };
  hooks.raise_table_modified = [](DatabaseObject& db, uint16_t table) {
    TableDefinition* definition = db.Table(table);
    if (definition != nullptr) {
      NotificationsOf(db).RaiseTableModified(definition->number, definition->name);
    }
  };
}

namespace {

// Linking the transaction layer installs it: the database object calls it through its hooks.
const bool kHooksInstalled = (InstallTransactionHooks(), true);

}  // namespace

}  // namespace zm
