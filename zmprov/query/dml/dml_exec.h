#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zmprov/engine/value/value_ref.h"
#include "zmprov/query/operators/dfo_operator.h"
#include "zmprov/query/scan/table_scans.h"

namespace zm {

class ZMBinaryReader;

// A compiled INSERT, UPDATE or DELETE as its row loop sees it: the query that delivers the rows
// (its root's select list holds the new values: the VALUES list, the SELECT list of an
// INSERT ... SELECT or the SET values), the target scan, and the target columns in value order.
// For UPDATE and DELETE the target is the scan of the modified table inside the query; for an
// INSERT it is a scan of its own, opened by the loop.
enum class DsDmlKind : uint8_t { kInsertSelect = 1, kInsertValues = 2, kUpdate = 3, kDelete = 4 };

struct DsDmlStatement {
  DsDmlKind kind = DsDmlKind::kInsertValues;
  DsRun* run = nullptr;
  DsOperator* query = nullptr;
  const DsExprListProgram* values = nullptr;
  DsTableScanBase* target = nullptr;
  std::vector<uint16_t> columns;
  // Rows the last execution changed.
  uint32_t rows_changed = 0;

  // The per-row work areas, made once before the first execution.
  std::vector<uint8_t> needs_default;
  std::vector<std::unique_ptr<DataValue>> held;
};

// Stores an evaluated value into a column of a row, converting to the column's type; NULL into
// a column that does not allow it raises -195 (column, table).
bool DsAssignColumn(TableDefinition& table, const DsSlot& value, uint16_t column, RowBuffer& row);

// Builds one row from the statement's values (the defaults for the columns not listed) and
// inserts it through the target.
bool DsInsertTargetRow(DsDmlStatement& statement);

// The row loops. Each is false with the error pending; a statement that touches no row gives
// the warning 100 (not for INSERT ... VALUES).
bool DsExecInsert(DsDmlStatement& statement);
bool DsExecUpdate(DsDmlStatement& statement);
bool DsExecDelete(DsDmlStatement& statement);

// Runs the statement's loop and ends its row changes: new row versions enter the indexes and
// keys are checked, or, when anything failed, every change of the statement is undone.
bool DsExecuteDml(DsDmlStatement& statement);

// LOAD TABLE.
inline constexpr uint8_t kLoadFlagCheckpoint = 1;
inline constexpr uint8_t kLoadFlagDefaults = 2;

struct DsLoadStatement {
  uint16_t table = 0;
  std::vector<uint16_t> columns;  // the listed columns, in field order
  std::string file;
  char delimiter = 0;  // 0: ","
  uint8_t flags = 0;
  uint32_t skip_lines = 0;
  uint32_t rows_loaded = 0;
};

// Reads the statement's file (-602 when it cannot be opened) and loads its rows. A failed load
// leaves the table as it was: its statement is undone whole.
bool DsExecLoadTable(DsLoadStatement& statement);
// The same over bytes from any reader.
bool DsExecLoadTableFrom(DsLoadStatement& statement, ZMBinaryReader& reader);

}  // namespace zm
