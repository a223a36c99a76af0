#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zmprov/engine/value/value_ref.h"
#include "zmprov/query/dml/load_table.h"
#include "zmprov/query/operators/dfo_operator.h"
#include "zmprov/query/scan/table_scans.h"

namespace zm {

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

// Runs the statement's loop and ends its row changes: new row versions enter the indexes and
// keys are checked, or, when anything failed, every change of the statement is undone.
bool DsExecuteDml(DsDmlStatement& statement);

}  // namespace zm
