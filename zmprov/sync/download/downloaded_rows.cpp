#include "zmprov/sync/download/downloaded_rows.h"

#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/cursor/cursor_flags.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/txn/transaction.h"

namespace zm::sync {
namespace {

// Rows of the referenced table whose removal other tables' rows must follow: their foreign
// keys are marked deleted by the download too, and kept keys of committed rows do not count.
constexpr uint8_t kReferentialFlags = kMarkReferencingRows | kIgnoreKeptKeys;
// Foreign keys of a stored downloaded row are looked up without the self-reference pass.
constexpr uint8_t kDownloadedKeyCheck = kNoSelfReference;

// The downloaded rows of one table (slot of the internal connection), collected before any is
// changed so that the walk does not meet its own changes.
std::vector<RowEntry> DownloadedRows(TableDefinition& table) {
  std::vector<RowEntry> rows;
  RowDirectory directory = table.Directory();
  // A row readied for the commit has state 0, so every entry is looked at.
  ForEachDirectoryEntry(directory, false, [&](const RowEntry& e) {
    if (SlotOfWord(e.word) == kInternalSlot) rows.push_back(e);
    return true;
  });
  return rows;
}

// Drops a row that never reached the indexes.
bool DropUnindexedRow(TableDefinition& table, uint32_t row) {
  table.database->row_cache.Remove(table.table_id, row);
  RowDirectory directory = table.Directory();
  const uint32_t record = directory.Remove(row);
  return table.FreeRowRecord(record) && !ErrorPending();
}

constexpr uint32_t kRowsPerPulse = 128;

void Pulse(const WalkPulse& pulse, uint32_t& rows) {
  if (++rows % kRowsPerPulse == 0 && pulse.call != nullptr) pulse.call(pulse.context);
}

bool Checkpoint(DatabaseObject& db) { return db.Storage().Checkpoint() && !ErrorPending(); }

bool ReferentialStep(DatabaseObject& db, TableDefinition& table, uint32_t row, uint16_t state) {
  if (!table.referencing_keys.empty()) {
    RowBuffer buffer(table.layout);
    if (!table.FetchRow(row, buffer, table.layout.columns.size())) return false;
    FindReferencingRows(db, table, buffer, kReferentialFlags, nullptr);
    if (ErrorPending()) return false;
  }
  table.SetRowState(row, kInternalSlot, WithChangeField(state, kChangeDeletedNoUpload));
  return !ErrorPending();
}

}  // namespace

bool UndoDownloadedRows(DatabaseObject& db, bool checkpoint_each, const UnindexedRow& unindexed,
                        WalkPulse pulse) {
  uint32_t rows = 0;
  for (auto& owned : db.tables) {
    TableDefinition& table = *owned;
    for (const RowEntry& e : DownloadedRows(table)) {
      Pulse(pulse, rows);
      const uint16_t state = StateOfWord(e.word);
      bool ok = true;
      if (unindexed.row != 0 && unindexed.table == table.table_id && unindexed.row == e.row) {
        ok = DropUnindexedRow(table, e.row);
      } else if (ChangeField(state) == kChangeCurrent) {
        // A row the download stored (whether or not it was readied for the commit).
        ok = table.EraseRow(e.row);
      } else {
        NotifyCursorsRowMoved(db, table.table_id, e.row, e.row, kRowNoticeChanged);
        table.SetRowState(e.row, kNoSlot, WithChangeField(state, kChangeCurrent));
      }
      if (!ok || ErrorPending()) return false;
    }
    if (checkpoint_each && !Checkpoint(db)) return false;
  }
  return !ErrorPending();
}

bool CheckDownloadedRows(DatabaseObject& db, WalkPulse pulse) {
  uint32_t rows = 0;
  // A row marked deleted in a table walked already needs its own step: walk again until a pass
  // finds nothing to do.
  bool restart = true;
  while (restart) {
    restart = false;
    for (auto& owned : db.tables) {
      TableDefinition& table = *owned;
      for (const RowEntry& e : DownloadedRows(table)) {
        Pulse(pulse, rows);
        bool exists = false;
        const uint16_t word = table.RowWord(e.row, exists);
        if (!exists || SlotOfWord(word) != kInternalSlot) continue;
        uint16_t state = StateOfWord(word);
        const uint16_t change = ChangeField(state);
        if (change == kChangeDeletedNoUpload) continue;
        if (change == kChangeCurrent) {
          if ((table.flags & kTableHasForeignKey) == 0) continue;
          RowBuffer buffer(table.layout);
          if (!table.FetchRow(e.row, buffer, table.layout.columns.size())) return false;
          if (CheckForeignKeys(db, table, buffer, kDownloadedKeyCheck, false)) continue;
          if (ErrorPending()) return false;
          // A downloaded row whose parent is missing counts as deleted.
          state = WithChangeField(state, kChangeReplaced);
          table.SetRowState(e.row, kInternalSlot, state);
        }
        if (!ReferentialStep(db, table, e.row, state)) return false;
        restart = true;
      }
    }
  }
  return !ErrorPending();
}

bool ReadyDownloadedRows(DatabaseObject& db, WalkPulse pulse) {
  uint32_t rows = 0;
  for (auto& owned : db.tables) {
    TableDefinition& table = *owned;
    for (const RowEntry& e : DownloadedRows(table)) {
      Pulse(pulse, rows);
      if (ChangeField(StateOfWord(e.word)) == kChangeCurrent) {
        table.SetRowState(e.row, kInternalSlot, 0);
      }
    }
    if (ErrorPending()) return false;
  }
  return true;
}

bool SettleDownloadedRows(DatabaseObject& db, bool checkpoint_each, WalkPulse pulse) {
  uint32_t rows = 0;
  for (auto& owned : db.tables) {
    TableDefinition& table = *owned;
    for (const RowEntry& e : DownloadedRows(table)) {
      Pulse(pulse, rows);
      const uint16_t state = StateOfWord(e.word);
      if (ChangeField(state) != kChangeCurrent) {
        if (!EraseRowOrDefer(db, table, e.row)) return false;
      } else {
        table.SetRowState(e.row, kNoSlot, 0);
      }
      if (ErrorPending()) return false;
    }
    if (checkpoint_each && !Checkpoint(db)) return false;
  }
  return !ErrorPending();
}

}  // namespace zm::sync
