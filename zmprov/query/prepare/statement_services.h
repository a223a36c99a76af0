#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/cursor/result_cursor.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/prepare/table_def_ref.h"
#include "zmprov/query/statement_tree/sql_statement.h"

namespace zm {

class RowBuffer;
class TableDefinition;
class ValueRef;
struct DsExprListProgram;
struct DsSlot;

// The statement services of the SQL layer: prepare SQL text into a statement record, execute it
// by its kind, open, move and close its cursor, reach its parameters and result columns, and
// drop it. Every operation runs under the engine lock, which the caller holds (the three
// whole-table operations at the end take it themselves), and reports through the current
// SQLCA: the result says whether it worked, the SQLCA says why not.
//
// The caller owns the SqlStatement record. A record may be prepared again after it was dropped;
// preparing clears it.

enum class PrepareMode : uint8_t {
  kOrdinary = 0,
  kRowFilter = 1,  // the publication row filter: the kind becomes 16 after parsing
  kUpdatable = 2,  // a query whose result must be updatable (-813 when it cannot be)
  // A query whose result is updatable when the query can be updated and read-only otherwise;
  // FOR UPDATE still requires an updatable result and FOR READ ONLY still gives a read-only one.
  kUpdatableWhenPossible = 3,
};

bool PrepareStatementEx(SqlStatement* statement, SQLCA* owner, const char* text, PrepareMode mode);
inline bool PrepareStatement(SqlStatement* statement, SQLCA* owner, const char* text) {
  return PrepareStatementEx(statement, owner, text, PrepareMode::kOrdinary);
}

// Runs a prepared statement by its kind (0..46): a query gives the warning 111 and false, a
// statement voided by IF [NOT] EXISTS answers false without an error, schema statements run only
// while the statement is the database's only prepared one (-953). The statement stays prepared.
bool ExecuteStatementKind(SqlStatement* statement);

// -853 for a null statement, -908 when it was dropped already; else DropStatement.
bool DropStatementChecked(SqlStatement* statement);
// Closes an open cursor, drops the statement's temporary tables, frees its compiled plan and
// arena and lowers the database's prepared-statement count. State 4 afterwards.
bool DropStatement(SqlStatement* statement);

// Opens the cursor of a prepared query (state 1 and kind 0; another kind gives null without an
// error). The cursor record belongs to the database's cursor list until the statement closes it.
ResultCursor* OpenStatementCursor(SqlStatement* statement);
ResultCursor* OpenStatementCursorNamed(SqlStatement* statement, std::string_view name);
// -853 when no cursor is open.
bool CloseStatementCursor(SqlStatement* statement);

// Cursor moves; each needs an open cursor (-853) and answers whether it stands on a row.
bool CursorMoveNext(SqlStatement* statement);
bool CursorMovePrevious(SqlStatement* statement);
bool CursorMoveRelative(SqlStatement* statement, int32_t n);
bool CursorMoveFirst(SqlStatement* statement);
bool CursorMoveLast(SqlStatement* statement);
bool CursorMoveAbsolute(SqlStatement* statement, int32_t n);
bool CursorMoveBeforeFirst(SqlStatement* statement);
bool CursorMoveAfterLast(SqlStatement* statement);
// Moves a statement's cursor record directly: the cursor, or null when no row is there.
ResultCursor* CursorMove(ResultCursor* cursor, FetchMode mode, int32_t n);
// The statement whose cursor the record is, or null.
SqlStatement* StatementOfCursor(ResultCursor* cursor);

// Input parameters, 1-based. StatementParamAt needs a prepared statement (-853) and answers the
// input node (null with -689 when there is no parameter n).
DsExpr* StatementParamAt(SqlStatement* statement, uint32_t n);
uint32_t StatementParamCount(const SqlStatement* statement);
// The first parameter written :name (or a bare name) that matches; 0 with -155 when none does.
uint16_t StatementParamIndexByName(SqlStatement* statement, std::string_view name);
bool SetStatementParamNull(SqlStatement* statement, uint32_t n);
// Converts the host value into parameter n (its type is the one binding gave it).
bool SetStatementParam(SqlStatement* statement, uint32_t n, bool is_null, const ValueRef& host);
// Parameter n's own value, marked as holding one (not NULL), for a caller that stores into it
// directly (long values of any length); null with -689 when there is no parameter n.
ValueRef* StatementParamValue(SqlStatement* statement, uint32_t n);
// Parameter n's own value, left as it is, for a caller that converts a host value into it in
// place and then marks it set with MarkStatementParamSet (a failed conversion leaves the
// parameter as it was); null with -689 when there is no parameter n.
ValueRef* StatementParamStorage(SqlStatement* statement, uint32_t n);
void MarkStatementParamSet(SqlStatement* statement, uint32_t n);

// Result columns, 1-based. A statement without a plan has none.
uint32_t StatementResultColumnCount(const SqlStatement* statement);
// The compiled select list of a query (null without a plan), its length, and the slot of its
// n-th column (null with -735 when out of range).
const DsExprListProgram* StatementFirstResultColumn(const SqlStatement* statement);
uint32_t ColumnListLength(const DsExprListProgram* list);
const DsSlot* ResultColumnAt(const DsExprListProgram* list, uint32_t n);
// The slot holding column n's value on the current row; null with -735 when out of range.
const DsSlot* StatementResultColumnAt(SqlStatement* statement, uint32_t n);
// Needs an open cursor (-853, true); true when the column does not exist or is NULL.
bool ResultColumnIsNull(SqlStatement* statement, uint32_t n);
// Needs an open cursor; converts column n into the host value unless it is NULL.
bool FetchResultColumn(SqlStatement* statement, uint32_t n, ValueRef& host);
// Type and declared size of result column n as binding gave them; false with -735 out of range.
bool StatementResultColumnType(SqlStatement* statement, uint32_t n, SqlType& type, uint16_t& width);

// The id under which the statement's values are held: the open cursor's id, else one of the
// statement's own allocated on first use.
uint16_t StatementResultId(SqlStatement* statement);
// Table id of the statement's target scan; 65535 without one.
uint16_t StatementScanTableId(const SqlStatement* statement);

// State checks for the interface layer; each raises -853 when it fails.
bool CheckStatementHandle(const SqlStatement* statement);
bool CheckStatementPrepared(const SqlStatement* statement);
bool CheckStatementCursorOpen(const SqlStatement* statement);
bool CheckStatementState(const SqlStatement* statement, SqlStatementState state);

// The plan text of a prepared statement ("<empty>" without a plan).
std::string StatementPlanText(const SqlStatement* statement);

// Positioned changes through the open cursor of a query (see DsQueryCursor for the codes).
bool StatementBeginUpdate(SqlStatement* statement);
bool StatementApplyUpdate(SqlStatement* statement);
bool StatementDeleteCurrentRow(SqlStatement* statement);
bool StatementDeleteCurrentRowOfTable(SqlStatement* statement, std::string_view name);
// The INSERT text that adds a row through the query's single table (one parameter per column).
bool BuildInsertStatement(SqlStatement* statement, std::string& text);

// Where result column n (1-based) of the row being changed is written: a column, 0-based in
// storage order, of one of the query's tables, in the row buffer of the scan that reads it.
struct StatementUpdateTarget {
  TableDefinition* table = nullptr;
  RowBuffer* row = nullptr;
  uint16_t column = 0;
};
// Needs update mode; -735 for n out of range, -187 without update mode or for a column that is
// not a plain column of one of the query's tables.
bool StatementLocateResultColumn(SqlStatement* statement, uint32_t n,
                                 StatementUpdateTarget& target);
// Gives result column n of the row being changed the value (converted to the column's type),
// NULL (-195 on a NOT NULL column) or its default. The current row shows the new value until
// the update is written or dropped.
bool StatementSetUpdateColumn(SqlStatement* statement, uint32_t n, bool is_null,
                              const ValueRef* value, bool to_default);
// The same with a value the caller stores into the column itself (not NULL then).
bool StatementStoreUpdateColumn(SqlStatement* statement, uint32_t n,
                                const std::function<void(ValueRef&)>& store);
// Ends a begun update without writing it (the row buffers keep what was set).
void StatementCancelUpdate(SqlStatement* statement);
// The row buffers of the query's tables as they stand, and putting them back: a change that was
// not written, or failed, leaves the current row showing its stored values again.
void StatementSaveRowImages(SqlStatement* statement, std::vector<std::vector<uint8_t>>& images);
void StatementRestoreRowImages(SqlStatement* statement,
                               const std::vector<std::vector<uint8_t>>& images);

// Whole-table operations of the object interface; each takes the engine lock for the SQLCA and
// needs a current connection (-108). Truncating marks the deleted rows so that they are not
// uploaded; deleting all rows marks them as ordinary deletes (unless STOP SYNCHRONIZATION DELETE
// is in force).
bool TruncateTableLocked(SQLCA& sqlca, uint16_t table);
bool DeleteAllRowsLocked(SQLCA& sqlca, uint16_t table);
uint32_t CountRowsLocked(SQLCA& sqlca, uint16_t table, uint32_t limit);
// Under the lock already: rows visible to the current connection, stopping at a non-zero limit.
uint32_t CountTableRows(uint16_t table, uint32_t limit);
// Under the lock already: deletes every row of the table for the current connection.
bool DeleteAllRows(uint16_t table);

// Installs the engine-wide hooks the SQL layer provides: the publication row filter that
// synchronization upload and counting use, and the engine services of the built-in functions.
// Idempotent. The runtime layer's attach of an SQLCA calls it under the engine lock.
void InstallStatementHooks();
// The engine services behind explanation, db_property, count_upload_rows, the synchronization
// profile functions, zmevent and zmfunc. Part of InstallStatementHooks.
void InstallBuiltinEngineServices();

// Statement errors. Each records the SQLCODE with its parameters unless an error is pending
// (the first error wins), and the source position in the statement and, plus one, in the
// SQLCA's count word. The Set forms return false; the Raise forms unwind to the statement's
// recovery point (the prepare, or the schema bracket of an execution) and do not return.
bool SetStatementError(SqlStatement& statement, SqlCode code, uint32_t position);
bool SetStatementErrorName(SqlStatement& statement, SqlCode code, uint32_t position,
                           std::string_view name);
bool SetStatementErrorTwoNames(SqlStatement& statement, SqlCode code, uint32_t position,
                               std::string_view first, std::string_view second);
inline bool SetStatementErrorNames(SqlStatement& statement, SqlCode code, uint32_t position,
                                   std::string_view first, std::string_view second) {
  return SetStatementErrorTwoNames(statement, code, position, first, second);
}
void SetStatementErrorPosition(SqlStatement& statement, uint32_t position);
[[noreturn]] void RaiseStatementError(SqlStatement& statement, SqlCode code, uint32_t position);
[[noreturn]] void RaiseStatementErrorName(SqlStatement& statement, SqlCode code, uint32_t position,
                                          std::string_view name);
[[noreturn]] void RaiseStatementErrorTwoNames(SqlStatement& statement, SqlCode code,
                                              uint32_t position, std::string_view first,
                                              std::string_view second);
[[noreturn]] void RaiseStatementErrorNameNumber(SqlStatement& statement, SqlCode code,
                                                uint32_t position, std::string_view name,
                                                uint32_t number);
// Back to the recovery point without recording anything.
[[noreturn]] void UnwindToStatement(SqlStatement& statement);

}  // namespace zm
