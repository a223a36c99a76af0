/*
 * Runs one SQL statement for the tests and gathers its code, first error parameter and rows. A
 * query goes from prepare through the cursor in ReadRows, anything else through
 * ExecuteStatementKind, and both end in TakeStatus. The steps share one SQLCA, so its status has
 * to be read and reset at fixed points.
 */
#include "tests/zmprov/query/cases/sql_runner.h"

#include <array>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/expr/ds_slot.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {
namespace {

constexpr int32_t kEndOfRows = 100;

void TakeStatus(SQLCA& sqlca, SqlOutcome& out) {
  out.code = sqlca.sqlcode;
  // Zero filled, so the text is empty when the status has no parameter.
  std::array<char, 256> param{};
  if (SqlcaParamCount(sqlca) > 0) GetSqlcaParam(sqlca, 1, param);
  out.first_param = param.data();
  DiscardPendingError();
  ResetSqlcaStatus(sqlca);
}

SqlRow CurrentRow(SqlStatement& statement, uint32_t columns) {
  SqlRow row;
  for (uint32_t n = 1; n <= columns; ++n) {
    const DsSlot* slot = StatementResultColumnAt(&statement, n);
    if (slot == nullptr || slot->null) {
      row.emplace_back();
    } else {
      row.emplace_back(slot->value.NewText());
    }
  }
  return row;
}

void ClearEndOfRows(SQLCA& sqlca) {
  // Any other code stays in place for TakeStatus to report.
  if (sqlca.sqlcode != kEndOfRows) return;
  DiscardPendingError();
  ResetSqlcaStatus(sqlca);
}

void ReadRows(SqlStatement& statement, SQLCA& sqlca, size_t max_rows, bool backward,
              SqlOutcome& out) {
  if (OpenStatementCursor(&statement) == nullptr) return;
  const uint32_t columns = StatementResultColumnCount(&statement);
  while (out.rows.size() < max_rows && CursorMoveNext(&statement)) {
    out.rows.push_back(CurrentRow(statement, columns));
    if (ErrorPending()) break;
  }
  ClearEndOfRows(sqlca);
  // With max_rows reached the forward pass may have stopped early, and a read from the end would
  // not cover the same rows.
  if (!backward || sqlca.sqlcode < 0 || out.rows.size() >= max_rows) return;
  CursorMoveAfterLast(&statement);
  // One row more than the forward count is allowed: after 3 forward rows a fourth backward row
  // shows up as a difference, yet the loop still ends.
  while (out.backward_rows.size() <= out.rows.size() && CursorMovePrevious(&statement)) {
    out.backward_rows.push_back(CurrentRow(statement, columns));
    if (ErrorPending()) break;
  }
  ClearEndOfRows(sqlca);
}

}  // namespace

SqlOutcome RunSqlStatement(SQLCA& sqlca, const std::string& text, size_t max_rows, bool backward) {
  SqlOutcome out;
  SqlStatement statement;
  if (PrepareStatement(&statement, &sqlca, text.c_str())) {
    out.query = statement.kind == SqlStatementKind::kQuery;
    if (out.query) {
      ReadRows(statement, sqlca, max_rows, backward, out);
    } else {
      ExecuteStatementKind(&statement);
    }
  }
  // Taken before the drop, so that whatever the drop reports cannot replace the statement's own
  // code.
  TakeStatus(sqlca, out);
  if (statement.state == SqlStatementState::kPrepared ||
      statement.state == SqlStatementState::kCursorOpen) {
    DropStatement(&statement);
  }
  DiscardPendingError();
  ResetSqlcaStatus(sqlca);
  return out;
}

std::string FormatSqlRow(const SqlRow& row) {
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += " | ";
    line += row[i].has_value() ? *row[i] : "NULL";
  }
  return line;
}

}  // namespace zm
