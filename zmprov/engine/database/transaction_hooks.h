#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zm {

class DatabaseObject;

// The transaction work that the database object's start, stop and schema changes ask for. The
// transaction layer installs these; a slot left empty does what a database with no logged row
// changes needs (nothing to end, nothing to undo; a flushing commit checkpoints).
struct TransactionHooks {
  // Ends the current statement's row changes (deferred index entries, key checks), undoing
  // them when an error is pending.
  std::function<bool(DatabaseObject&)> end_statement_changes;
  // Commits the current connection's transaction; flush as the connection's commit mode says,
  // or always/never when forced.
  enum class Flush { kByMode, kAlways, kNever };
  std::function<bool(DatabaseObject&, Flush)> commit;
  std::function<void(DatabaseObject&)> rollback;
  // The commit check pass over the connection's changes (foreign keys), applying nothing.
  std::function<bool(DatabaseObject&)> commit_check_pass;
  // True when a connection other than the current one has a change-log entry naming the table
  // (kNoTableId: any user table).
  std::function<bool(DatabaseObject&, uint16_t table_id)> others_log_table;
  // Frees a connection's change log pages.
  std::function<void(DatabaseObject&, uint8_t connection)> free_change_log;
  // Tells the table's cursors that a row moved, was replaced or was deleted (flags as the
  // cursor layer defines them); true when a cursor still stands on the row.
  std::function<bool(DatabaseObject&, uint16_t table_id, uint32_t row, uint32_t to_row,
                     uint16_t flags)>
      notify_cursors_row_moved;
  // Told of every change of a row's directory entry (the pending-row list watches for rows
  // that become dead).
  std::function<void(DatabaseObject&, uint16_t table_id, uint32_t row, uint16_t new_word,
                     uint16_t old_word)>
      row_state_changed;
  // Raises "TableModified" for a table to its registrations, then the database-wide ones.
  std::function<void(DatabaseObject&, uint16_t table_id)> raise_table_modified;
  // Erases the rows on the pending row list (rows that became dead while a cursor stood on
  // them); the stop runs it, as no cursor outlives a stop.
  std::function<bool(DatabaseObject&)> process_pending_rows;
  // After a recovery: discards an interrupted partial download (the synchronization client).
  std::function<void(DatabaseObject&)> check_partial_download;
  // Writes the initial user of a new database (the programming interfaces supply it).
  std::function<bool(DatabaseObject&, const std::string& uid, const std::string& pwd)>
      create_initial_user;
};

// The hooks of this process (one engine per process).
TransactionHooks& InstalledTransactionHooks();

}  // namespace zm
