#include "zmprov/api/runtime/tables/open_table.h"

#include <algorithm>
#include <cstring>

#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/schema/column_default.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm::runtime {
namespace {

// The open tables, owned here; the registry lists them under their handles.
std::vector<std::unique_ptr<OpenTableEntry>>& Entries() {
  static std::vector<std::unique_ptr<OpenTableEntry>> entries;
  return entries;
}

}  // namespace

void DiscardOpenTable(OpenTableEntry* entry) {
  auto& entries = Entries();
  const auto at = std::find_if(entries.begin(), entries.end(),
                               [&](const auto& owned) { return owned.get() == entry; });
  if (at == entries.end()) return;
  EngineStatementRegistry().UnlinkOpenTable(*entry);
  entries.erase(at);
}

OpenTableEntry::~OpenTableEntry() { cursor_.Close(); }

bool OpenTableEntry::CheckColumn(uint32_t column) const {
  if (column == 0 || column > table_->columns.size()) {
    SetErrorInt(SqlCode::kColumnNotFound, column);
    return false;
  }
  return true;
}

bool OpenTableEntry::CheckOnRow() const {
  if (position_ == TablePosition::kOnRow && cursor_.CurrentRow() != 0) return true;
  SetError(SqlCode::kNoCurrentRow);
  return false;
}

ValueRef OpenTableEntry::Column(uint16_t column) { return row_->Column(column - 1u); }

bool OpenTableEntry::IsNull(uint16_t column) const { return row_->IsColumnNull(column - 1u); }

void OpenTableEntry::MarkAllNotSet() { std::fill(not_set_.begin(), not_set_.end(), uint8_t{1}); }

void OpenTableEntry::SetPosition(bool found, CursorDirection direction) {
  if (found && !ErrorPending()) {
    position_ = TablePosition::kOnRow;
    return;
  }
  // A miss leaves the handle at the end it travelled to.
  position_ = direction == CursorDirection::kForward ? TablePosition::kAfterLast
                                                     : TablePosition::kBeforeFirst;
}

bool OpenTableEntry::Step(CursorDirection direction, uint32_t count) {
  // From an end, the walk starts over in its direction; past an end it is at that end.
  const bool at_start = position_ == TablePosition::kBeforeFirst;
  const bool at_finish = position_ == TablePosition::kAfterLast;
  if ((direction == CursorDirection::kForward && at_finish) ||
      (direction == CursorDirection::kBackward && at_start)) {
    SetPosition(false, direction);
    return false;
  }
  if (position_ != TablePosition::kOnRow) cursor_.Rewind(direction);
  bool found = true;
  for (uint32_t n = 0; n < count && found; ++n) found = cursor_.Step(direction);
  SetPosition(found, direction);
  return found && !ErrorPending();
}

bool OpenTableEntry::Move(TableMove move, int32_t offset) {
  switch (move) {
    case TableMove::kBeforeFirst:
      cursor_.Rewind(CursorDirection::kForward);
      position_ = TablePosition::kBeforeFirst;
      return true;
    case TableMove::kAfterLast:
      cursor_.Rewind(CursorDirection::kBackward);
      position_ = TablePosition::kAfterLast;
      return true;
    case TableMove::kAbsolute: {
      const CursorDirection direction =
          offset >= 0 ? CursorDirection::kForward : CursorDirection::kBackward;
      cursor_.Rewind(direction);
      position_ = direction == CursorDirection::kForward ? TablePosition::kBeforeFirst
                                                         : TablePosition::kAfterLast;
      if (offset == 0) {
        SetError(SqlCode::kRowNotFound);
        return false;
      }
      const bool found =
          Step(direction, static_cast<uint32_t>(offset < 0 ? -int64_t{offset} : int64_t{offset}));
      if (!found && !ErrorPending()) SetError(SqlCode::kRowNotFound);
      return found;
    }
    case TableMove::kRelative: {
      if (offset == 0) {
        if (!CheckOnRow()) return false;
        return cursor_.ReadCurrentRow();
      }
      const CursorDirection direction =
          offset > 0 ? CursorDirection::kForward : CursorDirection::kBackward;
      const bool found =
          Step(direction, static_cast<uint32_t>(offset < 0 ? -int64_t{offset} : int64_t{offset}));
      if (!found && !ErrorPending()) SetError(SqlCode::kRowNotFound);
      return found;
    }
  }
  return false;
}

size_t OpenTableEntry::KeyColumns(int32_t key_columns) const {
  const size_t in_index = table_->indexes[index_number_].key_columns.size();
  if (key_columns <= 0) return in_index;
  return std::min(in_index, static_cast<size_t>(key_columns));
}

bool OpenTableEntry::Find(CursorDirection direction, int32_t key_columns, bool from_end) {
  if (!has_index_) {
    SetError(SqlCode::kNotUpdatable);
    return false;
  }
  const size_t n = KeyColumns(key_columns);
  bool found = false;
  const bool past_end =
      (direction == CursorDirection::kForward && position_ == TablePosition::kAfterLast) ||
      (direction == CursorDirection::kBackward && position_ == TablePosition::kBeforeFirst);
  if (!from_end && past_end) {
    SetError(SqlCode::kRowNotFound);
    return false;
  }
  if (from_end || position_ != TablePosition::kOnRow) {
    cursor_.Rewind(direction);
    found = cursor_.SeekAndStep(false, n);
  } else {
    found = cursor_.StepMatching(direction, n);
  }
  SetPosition(found, direction);
  if (!found && !ErrorPending()) SetError(SqlCode::kRowNotFound);
  return found && !ErrorPending();
}

bool OpenTableEntry::Lookup(CursorDirection direction, int32_t key_columns) {
  if (!has_index_) {
    SetError(SqlCode::kNotUpdatable);
    return false;
  }
  const bool found = cursor_.LookupKey(direction, KeyColumns(key_columns));
  SetPosition(found, direction);
  if (!found && !ErrorPending()) SetError(SqlCode::kRowNotFound);
  return found && !ErrorPending();
}

bool OpenTableEntry::Insert() {
  ResetModifiedRowCount();
  if (!Table().database->CheckTableModifiable(Table().table_id)) return false;
  // Columns not given take their defaults; explicit autoincrement values move the mark on.
  if (!ApplyRowDefaults(Table(), not_set_, *row_, false)) return false;
  const bool inserted = cursor_.InsertRow(TableCursor::IndexTiming::kAtOnce);
  // The statement's end undoes a row that failed to enter the indexes.
  if (!EndStatementChanges(*Table().database) || !inserted) return false;
  // The new row is the current one, so that an update can follow.
  if (cursor_.CurrentRow() != 0) position_ = TablePosition::kOnRow;
  return !ErrorPending();
}

bool OpenTableEntry::UpdateRow() {
  ResetModifiedRowCount();
  if (!CheckOnRow()) return false;
  return cursor_.UpdateRow() && EndStatementChanges(*Table().database);
}

bool OpenTableEntry::DeleteCurrentRow() {
  ResetModifiedRowCount();
  if (!CheckOnRow()) return false;
  // The handle then stands between the rows around the deleted one (no current row): the
  // next step in the direction of travel finds the row that followed it.
  if (!cursor_.DeleteRow()) return false;
  cursor_.SetCurrentRow(0);
  return EndStatementChanges(*Table().database);
}

bool OpenTableEntry::DeleteAllRows(bool truncate) {
  ResetModifiedRowCount();
  SQLCA& sqlca = *engine_context.sqlca;
  const uint16_t id = Table().table_id;
  if (truncate) {
    TruncateTableLocked(sqlca, id);
  } else {
    DeleteAllRowsLocked(sqlca, id);
  }
  cursor_.Rewind(CursorDirection::kForward);
  position_ = TablePosition::kBeforeFirst;
  return !ErrorPending();
}

uint32_t OpenTableEntry::CountRows(uint32_t limit) {
  RowBuffer scratch(table_->layout);
  TableCursor counter;
  const TableCursorKind kind =
      has_index_ ? TableCursorKind::kIndex : TableCursorKind::kRowDirectory;
  if (!counter.Open(nullptr, table_->table_id, index_number_, CursorDirection::kForward, &scratch,
                    kind)) {
    return 0;
  }
  uint32_t count = 0;
  while ((limit == 0 || count < limit) && counter.Step(CursorDirection::kForward, 0)) ++count;
  counter.Close();
  return count;
}

bool OpenTableEntryFor(OpenTableEntry& entry, const char* table, const char* index) {
  DatabaseObject& database = *CurrentDatabase();
  const uint16_t id = database.FindTableOrRaise(table);
  if (ErrorPending()) return false;
  entry.table_ = database.Table(id);
  entry.has_index_ = index == nullptr || index[0] != '\0';
  if (index != nullptr && index[0] != '\0') {
    const int n = database.FindIndexOrRaise(id, index);
    if (n < 0) return false;
    entry.index_number_ = static_cast<uint8_t>(n);
  } else if (entry.has_index_ && entry.table_->indexes.empty()) {
    // A table without a primary key is walked in its natural order.
    entry.has_index_ = false;
  }
  entry.row_ = std::make_unique<RowBuffer>(entry.table_->layout);
  entry.row_->SetAllNull(true);
  entry.not_set_.assign(entry.table_->columns.size(), 0);
  const TableCursorKind kind =
      entry.has_index_ ? TableCursorKind::kIndex : TableCursorKind::kRowDirectory;
  if (!entry.cursor_.Open(nullptr, id, entry.index_number_, CursorDirection::kForward,
                          entry.row_.get(), kind)) {
    return false;
  }
  entry.slot_ = engine_context.connection_number;
  return !ErrorPending();
}

int16_t RuntimeOpenTable(SQLCA& sqlca, const char* table, const char* index) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return 0;
  if (table == nullptr) {
    SetError(SqlCode::kInvalidParameter);
    return 0;
  }
  StatementRegistry& registry = EngineStatementRegistry();
  const int16_t handle = registry.NewStatementHandle();
  if (handle == 0 || ErrorPending()) return 0;
  auto entry = std::make_unique<OpenTableEntry>();
  if (!OpenTableEntryFor(*entry, table, index)) return 0;
  entry->handle = handle;
  registry.LinkOpenTable(*entry);
  Entries().push_back(std::move(entry));
  return handle;
}

void RuntimeCloseTable(SQLCA& sqlca, int16_t handle) {
  EngineLockGuard lock(sqlca);
  OpenTableRecord* record = EngineStatementRegistry().FindOpenTable(handle);
  if (record == nullptr) {
    SetError(SqlCode::kUnknownCursorName);
    return;
  }
  DiscardOpenTable(static_cast<OpenTableEntry*>(record));
}

OpenTableEntry* FindOpenTableOrRaise(int16_t handle) {
  if (!RequireCurrentConnection()) return nullptr;
  OpenTableRecord* record = EngineStatementRegistry().FindOpenTable(handle);
  auto* entry = static_cast<OpenTableEntry*>(record);
  if (entry == nullptr || entry->Table().database != CurrentDatabase()) {
    SetError(SqlCode::kUnknownStatementHandle);
    return nullptr;
  }
  return entry;
}

}  // namespace zm::runtime
