#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zm {

class TableDefinition;
struct ColumnDefinition;

inline constexpr size_t kMaxStatementName = 31;
inline constexpr uint16_t kNoLocatedTable = 65535;

// Where a result column of a statement's open cursor comes from, for a positioned update.
// Nothing located: table id 65535 and no column.
struct UpdateColumnLocator {
  const void* result_column = nullptr;  // the SQL layer's result-column node
  const void* expression = nullptr;
  const void* scan = nullptr;
  const TableDefinition* table = nullptr;  // the scan's row view
  const uint8_t* row_data = nullptr;
  uint16_t table_id = kNoLocatedTable;
  uint16_t column = 0;
  const ColumnDefinition* column_definition = nullptr;
};

// What the engine needs of a prepared statement; the SQL layer implements it. Destroying it is
// the statement destroy hook.
class EngineStatement {
 public:
  virtual ~EngineStatement() = default;
  virtual bool HasOpenCursor() const = 0;
  // Fills the locator for result column n (1-based); raises -735 when there is no such column
  // and -187 when it is not an updatable column of the statement.
  virtual void LocateResultColumn(uint32_t n, UpdateColumnLocator& locator) const = 0;
};

// One prepared statement behind a 16-bit handle. The registry owns the entry and its statement.
struct PreparedStatementEntry {
  std::unique_ptr<EngineStatement> statement;
  std::string name;  // at most 31 characters, empty for none
  uint8_t connection = 0;
  int16_t handle = 0;
};

// A table opened directly through the programming interfaces. The interfaces own the record;
// the registry keeps it on its list while linked.
class OpenTableRecord {
 public:
  virtual ~OpenTableRecord() = default;
  int16_t handle = 0;
};

// The engine-wide lists behind statement and table handles, newest first. Used under the engine
// lock.
class StatementRegistry {
 public:
  // A handle no statement or open table carries: 1 after 32767; 0 and -1230 when all are used.
  // An entry keeps the handle it was linked with until it is unlinked.
  int16_t NewStatementHandle();

  PreparedStatementEntry& LinkPreparedStatement(std::unique_ptr<PreparedStatementEntry> entry);
  // Hands the entry back to the caller; null when it is not linked.
  std::unique_ptr<PreparedStatementEntry> UnlinkPreparedStatement(
      const PreparedStatementEntry* entry);
  PreparedStatementEntry* FindPreparedStatement(int16_t handle) const;
  PreparedStatementEntry* FindStatementEntry(const EngineStatement* statement) const;
  // Among the connection's entries: the whole name, cut to 31, compared ignoring case.
  PreparedStatementEntry* FindPreparedStatementByName(uint8_t connection,
                                                      std::string_view name) const;
  static void SetPreparedStatementName(PreparedStatementEntry& entry, std::string_view name);
  // Destroys the connection's statements, keeping those with an open cursor when asked.
  void FreeConnectionStatements(uint8_t connection, bool keep_open_cursors);

  void LinkOpenTable(OpenTableRecord& record);
  void UnlinkOpenTable(const OpenTableRecord& record);
  OpenTableRecord* FindOpenTable(int16_t handle) const;

  // Fills the locator for result column n (1-based); column 0 locates nothing.
  static void StatementLocateUpdateColumn(UpdateColumnLocator& locator,
                                          const EngineStatement& statement, uint32_t n);

  size_t StatementCount() const { return statements_.size(); }
  void Clear();

 private:
  bool HandleInUse(int16_t handle) const;
  // Counts a linked entry on its handle (or one less), so that finding a free handle looks at
  // no list.
  void CountCarrier(int16_t handle, int delta);
  void ForgetRecent(const PreparedStatementEntry* entry);

  // Entries found lately, by the low bits of their handle: every call on a statement looks its
  // handle up, and the list is searched only on a miss. An entry leaves here before it is
  // unlinked, so a pointer here is always to a linked entry.
  static constexpr size_t kRecentSlots = 64;
  static constexpr size_t kHandleSlots = 32768;

  // Newest first.
  std::vector<std::unique_ptr<PreparedStatementEntry>> statements_;
  std::vector<OpenTableRecord*> open_tables_;
  int16_t last_handle_ = 0;
  // The linked entries that carry each handle from 1 to 32767 (index 0 unused).
  std::vector<uint16_t> carriers_ = std::vector<uint16_t>(kHandleSlots, 0);
  mutable std::array<PreparedStatementEntry*, kRecentSlots> recent_{};
};

// The process's registry.
StatementRegistry& EngineStatementRegistry();

}  // namespace zm
