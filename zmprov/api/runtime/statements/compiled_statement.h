#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zmprov/engine/cursor/result_cursor.h"
#include "zmprov/engine/registry/statement_registry.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm::runtime {

// The type and declared size word of a parameter or result column (numeric: precision in the
// low byte, scale in the high byte).
struct ColumnDescription {
  SqlType type = SqlType::kNone;
  uint16_t size = 0;
};

// One value of a statement: a column of the current row, or a parameter to bind. The statement
// owns the value; it stays valid until the statement moves, changes or closes.
struct StatementValue {
  ValueRef* value = nullptr;
  bool is_null = false;
};

// Cursor states as the runtime reports them.
enum class CursorState : int16_t {
  kFailed = -1,
  kClosed = 0,
  kOnRow = 1,
  kBeforeFirst = 2,
  kAfterLast = 3,
};

// The kinds of a result column's descriptor: 0 aliased, 1-3 from a table column, 4-5 named;
// 6 when there is none.
enum class ColumnKind : uint8_t {
  kAliased = 0,
  kTableColumn = 1,
  kQualifiedTableColumn = 2,
  kCorrelatedTableColumn = 3,
  kCorrelatedNamed = 4,
  kNamed = 5,
  kNoDescriptor = 6,
};

// A described name of a result column: the SQLCODE of the describe (100 for a column without
// a descriptor, -143 for one out of range), the name and the qualifier written before it.
struct ColumnNames {
  int32_t sqlcode = 0;
  std::string name;
  std::string qualifier;
};

// What the runtime needs of one prepared SQL statement. The SQL layer supplies it; the
// runtime's statement entry owns it. Ordinals are 1-based. Every
// operation runs under the engine lock and raises its failures in the current SQLCA; a false or
// empty answer goes with the error raised.
class CompiledStatement {
 public:
  virtual ~CompiledStatement() = default;

  // Statement kind: a query returns rows.
  virtual bool IsQuery() const = 0;

  virtual uint32_t ParameterCount() const = 0;
  virtual ColumnDescription Parameter(uint32_t n) const = 0;
  // Converts the host value into input parameter n (-689 out of range), or makes it NULL.
  virtual bool BindParameter(uint32_t n, bool is_null, const ValueRef* host) = 0;
  // Input parameter n's own value, marked as set, to store a host value into directly (a long
  // value of any length); null with the error raised.
  virtual ValueRef* ParameterValue(uint32_t n) = 0;
  // Input parameter n's own value, not marked, to convert a host value into in place;
  // ParameterStored then marks it set. Null with the error raised.
  virtual ValueRef* ParameterStorage(uint32_t n) = 0;
  virtual void ParameterStored(uint32_t n) = 0;
  // The parameter with that name, or 0 (-155 raised).
  virtual uint32_t ParameterIndexByName(std::string_view name) = 0;

  virtual uint32_t ResultColumnCount() const = 0;
  virtual ColumnDescription ResultColumn(uint32_t n) const = 0;
  // The column with that name (a dotted name is table, or correlation, and column), or 0.
  virtual uint32_t FindColumnByName(std::string_view name) const = 0;
  virtual ColumnKind DescribeColumnKind(uint32_t n) const = 0;
  virtual ColumnNames DescribeColumnName(uint32_t n) const = 0;
  virtual ColumnNames DescribeColumnLabel(uint32_t n) const = 0;
  // The base table (qualifier) and column (name) of a column taken from a table column.
  virtual ColumnNames DescribeBaseColumn(uint32_t n) const = 0;
  // As DescribeColumnName, treating a correlated expression as named.
  virtual ColumnNames DescribeColumnQualified(uint32_t n) const = 0;

  // Runs a statement that returns no rows; the rows it changed go into the SQLCA's count.
  // A query gives the warning 111.
  virtual bool Execute() = 0;
  virtual bool OpenCursor() = 0;
  virtual bool CursorOpen() const = 0;
  // Ends a begun update without writing it; -853 when no cursor is open.
  virtual bool CloseCursor() = 0;
  virtual bool MoveBeforeFirst() = 0;
  virtual bool MoveAfterLast() = 0;
  // Absolute (1 the first row, -1 the last) or relative (0 the current row again); true on a
  // row, else the warning 100 is raised.
  virtual bool Move(FetchMode mode, int32_t offset) = 0;
  virtual CursorState State() const = 0;
  // Column n of the current row; -197 off a row, -143 out of range (value null).
  virtual StatementValue CurrentColumn(uint32_t n) = 0;
  // The same for a read through the runtime, with its checks in its order: -180 without an
  // open cursor, -143 (with n) out of range, then as CurrentColumn. Every column read asks it.
  virtual StatementValue ReadColumn(uint32_t n) = 0;
  // The rows of the open cursor, counting stops at limit (0: all); the cursor stays where it
  // stands.
  virtual uint32_t CountRows(uint32_t limit) = 0;
  // The plan, one line per operator.
  virtual std::string PlanText() const = 0;

  // Positioned changes through the open cursor.
  virtual bool BeginUpdate() = 0;
  virtual bool UpdatePending() const = 0;
  // Where result column n of the row being changed is written; -187 (nothing located) when it
  // is not a column of one of the query's tables or no update was begun.
  virtual void LocateUpdateColumn(uint32_t n, UpdateColumnLocator& locator) = 0;
  // Gives result column n of the row being changed a host value, NULL, or its default.
  virtual bool SetUpdateColumn(uint32_t n, bool is_null, const ValueRef* host, bool to_default) = 0;
  // Lets the caller store a host value straight into result column n of the row being changed
  // (a long value of any length); -187 for a column that takes none.
  virtual bool StoreUpdateColumn(uint32_t n, const std::function<void(ValueRef&)>& store) = 0;
  virtual bool ApplyUpdate() = 0;
  // Ends a begun update without writing it.
  virtual void CancelUpdate() = 0;
  // The current row of the single updatable table (empty name), or of the named table.
  virtual bool DeleteCurrentRow(std::string_view table) = 0;
  // The INSERT through the cursor's single table: INSERT INTO t(c, ...) VALUES(?, ...).
  virtual bool BuildInsertText(std::string& text) = 0;
};

// Prepare options passed to the compiler: plain, or a query updatable when it can be updated.
inline constexpr uint8_t kPrepareOptionPlain = 0;
inline constexpr uint8_t kPrepareOptionCompileFlag = 2;

// Compiles SQL text (database character set) into a statement; null with the error raised.
using StatementCompiler = std::unique_ptr<CompiledStatement> (*)(std::string_view text,
                                                                 uint8_t option);
// The SQL layer's compiler.
StatementCompiler InstalledStatementCompiler();

}  // namespace zm::runtime
