/*
 * Puts the CompiledStatement interface over one SqlStatement, which the class holds by value and
 * passes to the statement services for the actual work. CompileSqlStatement is the way in: it
 * builds the object, prepares it and hands it out only when that succeeded. A query then goes
 * through OpenCursor, moves and column reads, while other kinds go through Execute. A change to
 * the current row runs from BeginUpdate through the column setters to ApplyUpdate or CancelUpdate.
 * A pending flag and the saved row images tie those steps together, and moving, counting rows or
 * closing the cursor ends the change early.
 */
#include "zmprov/api/runtime/statements/sql_compiled_statement.h"

#include <string>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/value/row_buffer.h"
#include "zmprov/query/expr/ds_slot.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm::runtime {
namespace {

// The flag alone decides whether there is a current row. Only without one is the plan asked on
// which side the cursor stands, and a cursor that has no plan counts as after the last row.
CursorState CursorStateOf(const SqlStatement& statement) {
  const ResultCursor* cursor = statement.open_cursor;
  if (cursor == nullptr) return CursorState::kClosed;
  if ((cursor->Flags() & kCursorNoCurrentRow) == 0) return CursorState::kOnRow;
  return cursor->plan != nullptr && cursor->plan->BeforeFirst() ? CursorState::kBeforeFirst
                                                                : CursorState::kAfterLast;
}

ColumnNames NamesOf(const DsColumnDescription& description) {
  return {description.sqlcode, description.name, description.qualifier};
}

// A row not found ends a walk; any other failure stays.
void DiscardRowNotFound() {
  if (ErrorPending() && PendingErrorCode() == SqlCode::kRowNotFound) DiscardPendingError();
}

// update_pending_ is true only between a successful BeginUpdate and whatever ends the update. A
// new method that moves the cursor must call EndUpdateForMove first, as the moves and CountRows
// do.
class SqlCompiledStatement final : public CompiledStatement {
 public:
  bool Prepare(std::string_view text, uint8_t option) {
    // A string_view need not end in a null character, and the prepare takes a C string, so the
    // text is copied first. A null character inside the text would end it there.
    const std::string copy(text);
    const PrepareMode mode = option == kPrepareOptionPlain ? PrepareMode::kOrdinary
                                                           : PrepareMode::kUpdatableWhenPossible;
    return PrepareStatementEx(&statement_, engine_context.sqlca, copy.c_str(), mode);
  }

  bool IsQuery() const override { return statement_.kind == SqlStatementKind::kQuery; }

  uint32_t ParameterCount() const override { return StatementParamCount(&statement_); }
  ColumnDescription Parameter(uint32_t n) const override {
    // The service takes a non-const statement, hence the const_cast in this const method. A number
    // without a parameter gives an empty description.
    const DsExpr* input = StatementParamAt(const_cast<SqlStatement*>(&statement_), n);
    if (input == nullptr) return {};
    return {TypeOfFlags(input->type), input->width};
  }
  bool BindParameter(uint32_t n, bool is_null, const ValueRef* host) override {
    // A missing value is bound as NULL even when is_null is false, so the dereference below never
    // meets a null pointer.
    if (is_null || host == nullptr) return SetStatementParamNull(&statement_, n);
    return SetStatementParam(&statement_, n, false, *host);
  }
  ValueRef* ParameterValue(uint32_t n) override { return StatementParamValue(&statement_, n); }
  ValueRef* ParameterStorage(uint32_t n) override { return StatementParamStorage(&statement_, n); }
  void ParameterStored(uint32_t n) override { MarkStatementParamSet(&statement_, n); }
  uint32_t ParameterIndexByName(std::string_view name) override {
    return StatementParamIndexByName(&statement_, name);
  }

  uint32_t ResultColumnCount() const override { return StatementResultColumnCount(&statement_); }
  ColumnDescription ResultColumn(uint32_t n) const override {
    ColumnDescription column;
    // The service writes straight into the description. On failure a fresh empty one is returned,
    // so a partly filled one never gets out.
    if (!StatementResultColumnType(const_cast<SqlStatement*>(&statement_), n, column.type,
                                   column.size)) {
      return {};
    }
    return column;
  }
  uint32_t FindColumnByName(std::string_view name) const override {
    return statement_.FindColumnByName(name);
  }
  ColumnKind DescribeColumnKind(uint32_t n) const override {
    // Column numbers are narrowed to 16 bits here and in the name look-ups below, so n must not
    // exceed 65535.
    return static_cast<ColumnKind>(statement_.DescribeColumnKind(static_cast<uint16_t>(n)));
  }
  ColumnNames DescribeColumnName(uint32_t n) const override {
    return NamesOf(statement_.DescribeColumnName(static_cast<uint16_t>(n)));
  }
  ColumnNames DescribeColumnLabel(uint32_t n) const override {
    return NamesOf(statement_.DescribeColumnLabel(static_cast<uint16_t>(n)));
  }
  ColumnNames DescribeBaseColumn(uint32_t n) const override {
    return NamesOf(statement_.DescribeBaseColumn(static_cast<uint16_t>(n)));
  }
  ColumnNames DescribeColumnQualified(uint32_t n) const override {
    return NamesOf(statement_.DescribeColumnQualified(static_cast<uint16_t>(n)));
  }

  bool Execute() override {
    // A query is opened, not executed, also while its cursor is open.
    if (IsQuery()) {
      SetError(SqlCode::kStatementNotExecutable);
      return false;
    }
    return ExecuteStatementKind(&statement_);
  }
  bool OpenCursor() override { return OpenStatementCursor(&statement_) != nullptr; }
  bool CursorOpen() const override { return statement_.open_cursor != nullptr; }
  bool CloseCursor() override {
    // Only the flag is cleared. The saved images are not put back, since the rows they belong to
    // are no longer shown once the cursor is closed.
    update_pending_ = false;
    return CloseStatementCursor(&statement_);
  }
  // A move leaves the row being changed: an update not written is dropped.
  bool MoveBeforeFirst() override {
    EndUpdateForMove();
    return CursorMoveBeforeFirst(&statement_);
  }
  bool MoveAfterLast() override {
    EndUpdateForMove();
    return CursorMoveAfterLast(&statement_);
  }
  bool Move(FetchMode mode, int32_t offset) override {
    EndUpdateForMove();
    // Any mode other than absolute is taken as relative to the current row.
    return mode == FetchMode::kAbsolute ? CursorMoveAbsolute(&statement_, offset)
                                        : CursorMoveRelative(&statement_, offset);
  }
  CursorState State() const override { return CursorStateOf(statement_); }
  StatementValue CurrentColumn(uint32_t n) override {
    if (statement_.open_cursor == nullptr) {
      SetError(SqlCode::kCursorNotOpen);
      return {};
    }
    if (!statement_.open_cursor->CheckCurrentRow()) return {};
    const DsSlot* slot = StatementResultColumnAt(&statement_, n);
    if (slot == nullptr) return {};
    // Built from the address of the slot's own value, so this is the cursor's current value and
    // not one made for the caller. Read it before the cursor moves.
    return {const_cast<ValueRef*>(&slot->value), slot->null};
  }
  StatementValue ReadColumn(uint32_t n) override {
    // Without an open cursor CurrentColumn raises -180 before the range counts.
    if (statement_.open_cursor != nullptr &&
        (n < 1 || n > StatementResultColumnCount(&statement_))) {
      SetErrorInt(SqlCode::kColumnNotFound, n);
      return {};
    }
    return CurrentColumn(n);
  }

  // Walks the cursor and puts it back where it stood: a row by its number from the start. The
  // walk leaves the row being changed, so an update not written is dropped.
  uint32_t CountRows(uint32_t limit) override {
    EndUpdateForMove();
    const CursorState start = State();
    int32_t position = 0;
    if (start == CursorState::kOnRow) {
      // Finds the row number by stepping back until it fails. On row 3 two steps succeed and the
      // third fails, so position goes from 1 to 3, and the absolute move at the end returns there.
      position = 1;
      while (CursorMoveRelative(&statement_, -1)) ++position;
      // Stepping back past the first row leaves a row-not-found error pending. If it stayed, the
      // counting loop below would stop at once and answer 0.
      DiscardRowNotFound();
    }
    CursorMoveBeforeFirst(&statement_);
    uint32_t count = 0;
    // A limit of 0 counts every row. With 5 rows, a limit of 2 stops after two moves, while a
    // limit of 0 ends when the sixth move finds no row.
    while ((limit == 0 || count < limit) && !ErrorPending() && CursorMoveRelative(&statement_, 1)) {
      ++count;
    }
    DiscardRowNotFound();
    // Reaching the end was discarded just above, so what is still pending is a real failure. The
    // count so far is returned and the cursor is not put back.
    if (ErrorPending()) return count;
    if (start == CursorState::kOnRow) {
      CursorMoveAbsolute(&statement_, position);
    } else if (start == CursorState::kAfterLast) {
      CursorMoveAfterLast(&statement_);
    } else {
      CursorMoveBeforeFirst(&statement_);
    }
    return count;
  }
  std::string PlanText() const override { return StatementPlanText(&statement_); }

  bool BeginUpdate() override {
    // An error left pending counts as not begun, even when the service answers true. The row
    // images are saved only after a real start and before any column is changed, because restoring
    // depends on them.
    update_pending_ = StatementBeginUpdate(&statement_) && !ErrorPending();
    if (update_pending_) StatementSaveRowImages(&statement_, stored_rows_);
    return update_pending_;
  }
  bool UpdatePending() const override { return update_pending_; }
  void LocateUpdateColumn(uint32_t n, UpdateColumnLocator& locator) override {
    // Reset first, so a column that cannot be located leaves an empty locator and not the values
    // of an earlier call.
    locator = UpdateColumnLocator{};
    StatementUpdateTarget target;
    if (!StatementLocateResultColumn(&statement_, n, target)) return;
    locator.table = target.table;
    // Points into the row's own image, so it is usable only while that row stays in place. The
    // column number stored below is an index into the table's columns.
    locator.row_data = target.row->Image().data();
    locator.table_id = target.table->table_id;
    locator.column = target.column;
    locator.column_definition = &target.table->columns[target.column];
  }
  bool SetUpdateColumn(uint32_t n, bool is_null, const ValueRef* host, bool to_default) override {
    return StatementSetUpdateColumn(&statement_, n, is_null, host, to_default);
  }
  bool StoreUpdateColumn(uint32_t n, const std::function<void(ValueRef&)>& store) override {
    return StatementStoreUpdateColumn(&statement_, n, store);
  }
  // A row that could not be written shows its stored values again; update mode ends either way.
  bool ApplyUpdate() override {
    // Cleared before the write, so a CancelUpdate after a failed write does nothing. The failure
    // path therefore restores the images itself.
    update_pending_ = false;
    if (StatementApplyUpdate(&statement_)) return true;
    StatementRestoreRowImages(&statement_, stored_rows_);
    return false;
  }
  // Ends a begun update without writing it: the row shows its stored values again.
  void CancelUpdate() override {
    // Without a pending update the saved images may belong to an earlier row, so nothing may be
    // restored from them.
    if (!update_pending_) return;
    update_pending_ = false;
    StatementCancelUpdate(&statement_);
    StatementRestoreRowImages(&statement_, stored_rows_);
  }
  // The move reads rows anew: the update only ends.
  void EndUpdateForMove() {
    if (!update_pending_) return;
    update_pending_ = false;
    StatementCancelUpdate(&statement_);
  }
  bool DeleteCurrentRow(std::string_view table) override {
    // An empty name deletes the current row without naming a table. Otherwise the delete is
    // directed at the named table of the query.
    return table.empty() ? StatementDeleteCurrentRow(&statement_)
                         : StatementDeleteCurrentRowOfTable(&statement_, table);
  }
  bool BuildInsertText(std::string& text) override {
    return BuildInsertStatement(&statement_, text);
  }

 private:
  // The services are given this member's address on every call. The object is handed on by
  // unique_ptr, so the address stays the same for its whole life.
  SqlStatement statement_;
  bool update_pending_ = false;
  // The current rows as they were read when the update began.
  std::vector<std::vector<uint8_t>> stored_rows_;
};

}  // namespace

std::unique_ptr<CompiledStatement> CompileSqlStatement(std::string_view text, uint8_t option) {
  auto statement = std::make_unique<SqlCompiledStatement>();
  // A failed prepare destroys the object and answers null. The error state is not touched here, so
  // whatever the prepare raised is still there for the caller.
  if (!statement->Prepare(text, option)) return nullptr;
  return statement;
}

}  // namespace zm::runtime
