#include <array>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/little_endian.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/txn/transaction.h"

namespace zm {
namespace {

// The pending row list: one 388-byte record of the database: u16 count, 64 u32 row ids, 64 u16
// table ids. A full list may have missed rows, so it makes the next run walk every table.
constexpr uint32_t kPendingListObject = PendingLongValues::kObject;
constexpr uint32_t kPendingListSize = 388;
constexpr uint16_t kPendingListCapacity = 64;
constexpr size_t kRowIdsOffset = 2;
constexpr size_t kTableIdsOffset = kRowIdsOffset + size_t{4} * kPendingListCapacity;

struct PendingRow {
  uint16_t table;
  uint32_t row;
};

class PendingListRecord {
 public:
  explicit PendingListRecord(DatabaseStorage& storage) : storage_(storage) {}
  ~PendingListRecord() {
    if (pin_.pinned()) storage_.ReleaseRecord(pin_);
  }
  bool Open(uint32_t record, bool write) {
    return storage_.GetRecord(record, write, pin_) != nullptr && pin_.length >= kPendingListSize;
  }
  std::span<std::byte> Bytes() { return {pin_.data, pin_.length}; }
  uint16_t Count() { return LoadLittle<uint16_t>(Bytes(), 0); }
  void SetCount(uint16_t count) { StoreLittle(Bytes(), 0, count); }
  PendingRow At(uint16_t i) {
    return {LoadLittle<uint16_t>(Bytes(), kTableIdsOffset + size_t{2} * i),
            LoadLittle<uint32_t>(Bytes(), kRowIdsOffset + size_t{4} * i)};
  }
  void Set(uint16_t i, PendingRow entry) {
    StoreLittle(Bytes(), kTableIdsOffset + size_t{2} * i, entry.table);
    StoreLittle(Bytes(), kRowIdsOffset + size_t{4} * i, entry.row);
  }

 private:
  DatabaseStorage& storage_;
  RecordPin pin_;
};

bool IsDead(uint16_t word) { return IsDeadRow(SlotOfWord(word), StateOfWord(word)); }

// Erases every dead row of every table, giving other threads a turn now and then.
bool EraseAllDeadRows(DatabaseObject& database) {
  for (uint16_t id = database.FirstTableId(); id != kNoTableId; id = database.NextTableId(id)) {
    TableDefinition* table = database.Table(id);
    if (table == nullptr) continue;
    std::vector<uint32_t> dead;
    RowDirectory directory = table->Directory();
    if (!ForEachDirectoryEntry(directory, true, [&](const RowEntry& entry) {
          if (IsDead(entry.word)) dead.push_back(entry.row);
          return true;
        })) {
      return false;
    }
    for (uint32_t row : dead) {
      if (!table->EraseRow(row)) return false;
    }
    if (database.PageReadCountExceeded() && engine_context.lock_nesting == 1) {
      EngineContext saved;
      SuspendEngine(saved, true, nullptr);
      ResumeEngine(saved, nullptr);
    }
  }
  return !ErrorPending();
}

}  // namespace

void AppendPendingRowEntry(DatabaseObject& database, uint16_t table, uint32_t row) {
  DatabaseStorage& storage = database.Storage();
  if (database.pending_row_list_record == 0) {
    RecordPin pin;
    const uint32_t record = storage.AllocateRecord(kPendingListObject, kPendingListSize, pin);
    if (record == 0) return;
    std::fill(pin.data, pin.data + pin.length, std::byte{0});
    storage.ReleaseRecord(pin);
    // Kept in the file, so that a start after a crash finds the record and frees it.
    storage.WriteStateWord(kPendingRowListWord, record);
    database.pending_row_list_record = record;
  }
  PendingListRecord list(storage);
  if (!list.Open(database.pending_row_list_record, true)) return;
  const uint16_t count = list.Count();
  if (count >= kPendingListCapacity) return;
  list.Set(count, {table, row});
  list.SetCount(static_cast<uint16_t>(count + 1));
}

void NoteRowStateChange(DatabaseObject& database, uint16_t table, uint32_t row, uint16_t new_word,
                        uint16_t old_word) {
  if (IsDead(new_word) && !IsDead(old_word)) AppendPendingRowEntry(database, table, row);
}

bool EraseRowOrDefer(DatabaseObject&, TableDefinition& table, uint32_t row) {
  return table.EraseRow(row);
}

bool ProcessPendingRowList(DatabaseObject& database) {
  if (ErrorPending() || database.pending_row_list_record == 0) return !ErrorPending();
  std::array<PendingRow, kPendingListCapacity> rows{};
  uint16_t count = 0;
  {
    PendingListRecord list(database.Storage());
    if (!list.Open(database.pending_row_list_record, true)) return false;
    count = list.Count();
    if (count > kPendingListCapacity) count = kPendingListCapacity;
    for (uint16_t i = 0; i < count; ++i) rows[i] = list.At(i);
    list.SetCount(0);
  }
  if (count == kPendingListCapacity) return EraseAllDeadRows(database);
  // The list is already cleared: when the walk cannot go on, the next run walks every table, so
  // the rows not yet erased are not forgotten.
  const auto walk_all_next_time = [&database] {
    SaveAndClearError();
    PendingListRecord list(database.Storage());
    if (list.Open(database.pending_row_list_record, true)) list.SetCount(kPendingListCapacity);
    RestoreSavedError();
    return false;
  };
  for (uint16_t i = 0; i < count; ++i) {
    TableDefinition* table = database.Table(rows[i].table);
    if (table == nullptr) continue;
    bool exists = false;
    const uint16_t word = table->RowWord(rows[i].row, exists);
    if (ErrorPending()) return walk_all_next_time();
    if (!exists || !IsDead(word)) continue;
    if (!table->EraseRow(rows[i].row)) return walk_all_next_time();
    // A cursor still stands on it: it waits for the next run.
    bool still = false;
    table->RowWord(rows[i].row, still);
    if (still) AppendPendingRowEntry(database, rows[i].table, rows[i].row);
  }
  return !ErrorPending();
}

}  // namespace zm
