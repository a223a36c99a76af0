#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {

namespace {

void RecordPosition(SqlStatement& statement, uint32_t position) {
  statement.error_position = position;
  if (SQLCA* sqlca = engine_context.sqlca) {
    sqlca->SetSqlCount(static_cast<int32_t>(position + 1));
  }
}

[[noreturn]] void Unwind(SqlStatement& statement) {
  const int32_t code = engine_context.sqlca != nullptr ? engine_context.sqlca->sqlcode : 0;
  statement.sqlcode = code;
  throw StatementUnwind{code, statement.error_position};
}

}  // namespace

bool SetStatementError(SqlStatement& statement, SqlCode code, uint32_t position) {
  if (!ErrorPending()) SetError(code);
  RecordPosition(statement, position);
  return false;
}

bool SetStatementErrorName(SqlStatement& statement, SqlCode code, uint32_t position,
                           std::string_view name) {
  if (!ErrorPending()) SetErrorWithParams(code, "S", {ErrorParam(name)});
  RecordPosition(statement, position);
  return false;
}

bool SetStatementErrorTwoNames(SqlStatement& statement, SqlCode code, uint32_t position,
                               std::string_view first, std::string_view second) {
  if (!ErrorPending()) SetErrorWithParams(code, "SS", {ErrorParam(first), ErrorParam(second)});
  RecordPosition(statement, position);
  return false;
}

void SetStatementErrorPosition(SqlStatement& statement, uint32_t position) {
  RecordPosition(statement, position);
}

void RaiseStatementError(SqlStatement& statement, SqlCode code, uint32_t position) {
  SetStatementError(statement, code, position);
  Unwind(statement);
}

void RaiseStatementErrorName(SqlStatement& statement, SqlCode code, uint32_t position,
                             std::string_view name) {
  SetStatementErrorName(statement, code, position, name);
  Unwind(statement);
}

void RaiseStatementErrorTwoNames(SqlStatement& statement, SqlCode code, uint32_t position,
                                 std::string_view first, std::string_view second) {
  SetStatementErrorTwoNames(statement, code, position, first, second);
  Unwind(statement);
}

void RaiseStatementErrorNameNumber(SqlStatement& statement, SqlCode code, uint32_t position,
                                   std::string_view name, uint32_t number) {
  if (!ErrorPending()) SetErrorWithParams(code, "Su", {ErrorParam(name), ErrorParam(number)});
  RecordPosition(statement, position);
  Unwind(statement);
}

void UnwindToStatement(SqlStatement& statement) { Unwind(statement); }

}  // namespace zm
