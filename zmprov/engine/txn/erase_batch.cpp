#include "zmprov/engine/txn/erase_batch.h"

#include <algorithm>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/value/row_store.h"

namespace zm {

bool RowEraseBatch::Take(TableDefinition& table, RowDirectory& directory,
                         RowDirectoryEntry& entry) {
  const uint32_t row = entry.Row();
  if (!NotifyCursorsRowMoved(database_, table.table_id, row, 0, kRowNoticeDeleted)) {
    // A cursor still stands on it: it waits, dead, for the pending row list.
    directory.SetState(entry, kNoSlot, kDeadRowState);
    return !ErrorPending();
  }
  if (taken_rows_.insert(Key(table.table_id, row)).second) {
    taken_.push_back({Key(table.table_id, entry.Record()), &table, row, entry.Record()});
  }
  return true;
}

bool RowEraseBatch::RemoveIndexEntries(const Row& taken) {
  TableDefinition& table = *taken.table;
  if (table.indexes.empty()) return true;
  if (buffer_table_ != &table) {
    buffer_table_ = &table;
    buffer_.emplace(table.layout);
    key_prefix_ = table.IndexedColumnPrefix();
  }
  // The index entries are found by the key columns alone.
  if (!LoadRow(*buffer_, database_.Storage(), taken.record, key_prefix_)) return false;
  return table.RemoveRowFromIndexes(taken.row, *buffer_);
}

bool RowEraseBatch::RemoveAndFree(size_t i) {
  const Row& taken = taken_[i];
  TableDefinition& table = *taken.table;
  if (directory_table_ != &table) {
    directory_table_ = &table;
    directory_.emplace(table.DirectoryTable());
  }
  RowDirectoryEntry entry = directory_->Open(taken.row);
  const uint32_t record = directory_->Remove(entry);
  if (record == 0) return !ErrorPending();
  // While the next record is held, a free on its page leaves the page as it is; the page is
  // compacted at the free of its last record in the batch.
  DatabaseStorage& storage = database_.Storage();
  RecordPin next;
  if (i + 1 < taken_.size()) storage.GetRecord(taken_[i + 1].record, false, next);
  const bool ok = table.FreeRowRecord(record);
  storage.ReleaseRecord(next);
  return ok && !ErrorPending();
}

bool RowEraseBatch::Finish() {
  std::sort(taken_.begin(), taken_.end(),
            [](const Row& a, const Row& b) { return a.order < b.order; });
  bool ok = true;
  for (size_t i = 0; ok && i < taken_.size(); ++i) ok = RemoveIndexEntries(taken_[i]);
  for (size_t i = 0; ok && i < taken_.size(); ++i) ok = RemoveAndFree(i);
  taken_.clear();
  taken_rows_.clear();
  buffer_table_ = nullptr;
  buffer_.reset();
  directory_table_ = nullptr;
  directory_.reset();
  return ok && !ErrorPending();
}

}  // namespace zm
