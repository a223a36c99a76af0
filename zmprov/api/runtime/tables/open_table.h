#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zmprov/api/runtime/statements/table_handle.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/registry/statement_registry.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm::runtime {

// Where a table handle stands.
enum class TablePosition : uint8_t { kOnRow = 1, kBeforeFirst = 2, kAfterLast = 3 };

// How a table handle moves: to a position counted from either end (1 first, -1 last), by a
// signed count from where it stands (0 reads the current row again), or to an end.
enum class TableMove : uint8_t { kAbsolute, kRelative, kBeforeFirst, kAfterLast };

// Every column of the index in a find or lookup.
inline constexpr int32_t kAllKeyColumns = 32767;

// A table opened by name through the programming interfaces: its cursor over the primary key, a
// named index or the row directory (natural order, no key), the row buffer where the current
// row is read and where values for an insert, an update or a search key are assembled, and a
// not-set flag per column that an insert fills with defaults. Linked on the engine's registry
// under its handle while open; used under the engine lock by the connection that opened it.
// The runtime's handle operations reach it through its table forms (host variables in and out).
class OpenTableEntry final : public RuntimeTableHandle {
 public:
  OpenTableEntry() = default;
  ~OpenTableEntry() override;
  OpenTableEntry(const OpenTableEntry&) = delete;
  OpenTableEntry& operator=(const OpenTableEntry&) = delete;

  TableDefinition& Table() const { return *table_; }
  uint16_t ColumnCount() const { return static_cast<uint16_t>(table_->columns.size()); }
  bool HasIndex() const { return has_index_; }
  TablePosition Position() const { return position_; }
  RowBuffer& Row() { return *row_; }
  // The 0-based column of a 1-based number; -143 with the number when there is none.
  bool CheckColumn(uint32_t column) const;
  // -197 unless the handle stands on a row.
  bool CheckOnRow() const;
  // The row buffer's column (1-based, checked by the caller) and whether it holds NULL.
  ValueRef Column(uint16_t column);
  bool IsNull(uint16_t column) const;
  // A set column is no longer given its default by an insert.
  void MarkSet(uint16_t column) { not_set_[column - 1] = 0; }
  void MarkAllNotSet();

  bool Move(TableMove move, int32_t offset);
  // Find (equal keys) or lookup (the first row at or beyond the key in the direction). The key
  // is the row buffer's first key_columns index columns. First and last of a find start over
  // from the end; next and previous go on from the current row.
  bool Find(CursorDirection direction, int32_t key_columns, bool from_end);
  bool Lookup(CursorDirection direction, int32_t key_columns);
  bool Insert();
  bool UpdateRow();
  bool DeleteCurrentRow();
  // Deletes every row; the rows a truncation deletes are not uploaded as deletes.
  bool DeleteAllRows(bool truncate);
  // Rows up to limit (0: all), counted by a scan that leaves the position as it was.
  uint32_t CountRows(uint32_t limit);

  // The table forms of the runtime's handle operations. Close frees the entry.
  void Fetch(int32_t direction, int32_t offset, SQLDA* output, bool* ok) override;
  void Close() override;
  void Describe(SQLDA& descriptor, uint8_t kinds, bool host_types) override;
  uint32_t ColumnIndex(std::string_view name) override;
  void GetColumnInfo(uint32_t column, int32_t item, SqlVariable& variable) override;
  void GetColumn(uint32_t column, SqlVariable& variable) override;
  void GetInfo(int32_t item, const SqlVariable* input, SqlVariable& output) override;
  void SetColumn(uint32_t column, const SqlVariable& variable) override;
  void Update(const SQLDA* descriptor) override;
  void DeleteCurrent() override { DeleteCurrentRow(); }

 private:
  friend bool OpenTableEntryFor(OpenTableEntry& entry, const char* table, const char* index);
  void SetPosition(bool found, CursorDirection direction);
  bool Step(CursorDirection direction, uint32_t count);
  size_t KeyColumns(int32_t key_columns) const;
  // One host variable into a column of the row buffer: 0 nothing, 706 the default, a negative
  // indicator NULL, else the value.
  void StoreVariable(uint16_t column, const SqlVariable& variable);
  bool CopyRowOut(SQLDA& output);

  TableDefinition* table_ = nullptr;
  std::unique_ptr<RowBuffer> row_;
  TableCursor cursor_;
  std::vector<uint8_t> not_set_;
  TablePosition position_ = TablePosition::kBeforeFirst;
  uint8_t index_number_ = 0;
  bool has_index_ = true;
  uint8_t slot_ = 0;
};

// Opens a table by name (database character set) on its primary key (index null), in its
// natural order (index empty) or on a named index. The new handle, or 0 with the reason: -141
// with the table name, -183 with the index name.
int16_t RuntimeOpenTable(SQLCA& sqlca, const char* table, const char* index);
void RuntimeCloseTable(SQLCA& sqlca, int16_t handle);
// Unlinks and frees an entry (under the engine lock).
void DiscardOpenTable(OpenTableEntry* entry);
// The entry of a handle of the current connection; -130 when there is none.
OpenTableEntry* FindOpenTableOrRaise(int16_t handle);

// Runs body(entry) under the engine lock with the handle's connection current; fallback when
// there is no connection or handle, or when an error is pending afterwards.
template <typename Result, typename Body>
Result WithOpenTable(SQLCA& sqlca, int16_t handle, Result fallback, Body&& body) {
  EngineLockGuard lock(sqlca);
  OpenTableEntry* entry = FindOpenTableOrRaise(handle);
  if (entry == nullptr) return fallback;
  Result result = body(*entry);
  if (ErrorPending()) return fallback;
  return result;
}

}  // namespace zm::runtime
