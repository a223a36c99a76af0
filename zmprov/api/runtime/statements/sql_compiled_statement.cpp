#include "zmprov/api/runtime/statements/sql_compiled_statement.h"

#include <string>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/expr/ds_slot.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm::runtime {
namespace {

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

class SqlCompiledStatement final : public CompiledStatement {
 public:
  bool Prepare(std::string_view text, uint8_t option) {
    const std::string copy(text);
    const PrepareMode mode =
        option == kPrepareOptionPlain ? PrepareMode::kOrdinary : PrepareMode::kUpdatable;
    return PrepareStatementEx(&statement_, engine_context.sqlca, copy.c_str(), mode);
  }

  bool IsQuery() const override { return statement_.kind == SqlStatementKind::kQuery; }

  uint32_t ParameterCount() const override { return StatementParamCount(&statement_); }
  ColumnDescription Parameter(uint32_t n) const override {
    const DsExpr* input = StatementParamAt(const_cast<SqlStatement*>(&statement_), n);
    if (input == nullptr) return {};
    return {TypeOfFlags(input->type), input->width};
  }
  bool BindParameter(uint32_t n, bool is_null, const ValueRef* host) override {
    if (is_null || host == nullptr) return SetStatementParamNull(&statement_, n);
    return SetStatementParam(&statement_, n, false, *host);
  }
  uint32_t ParameterIndexByName(std::string_view name) override {
    return StatementParamIndexByName(&statement_, name);
  }

  uint32_t ResultColumnCount() const override { return StatementResultColumnCount(&statement_); }
  ColumnDescription ResultColumn(uint32_t n) const override {
    ColumnDescription column;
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

  bool Execute() override { return ExecuteStatementKind(&statement_); }
  bool OpenCursor() override { return OpenStatementCursor(&statement_) != nullptr; }
  bool CursorOpen() const override { return statement_.open_cursor != nullptr; }
  bool CloseCursor() override {
    update_pending_ = false;
    return CloseStatementCursor(&statement_);
  }
  bool MoveBeforeFirst() override { return CursorMoveBeforeFirst(&statement_); }
  bool MoveAfterLast() override { return CursorMoveAfterLast(&statement_); }
  bool Move(FetchMode mode, int32_t offset) override {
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
    return {const_cast<ValueRef*>(&slot->value), slot->null};
  }

  // Walks the cursor and puts it back where it stood: a row by its number from the start.
  uint32_t CountRows(uint32_t limit) override {
    const CursorState start = State();
    int32_t position = 0;
    if (start == CursorState::kOnRow) {
      position = 1;
      while (CursorMoveRelative(&statement_, -1)) ++position;
      DiscardRowNotFound();
    }
    CursorMoveBeforeFirst(&statement_);
    uint32_t count = 0;
    while ((limit == 0 || count < limit) && !ErrorPending() && CursorMoveRelative(&statement_, 1)) {
      ++count;
    }
    DiscardRowNotFound();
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
    update_pending_ = StatementBeginUpdate(&statement_) && !ErrorPending();
    return update_pending_;
  }
  bool UpdatePending() const override { return update_pending_; }
  bool SetUpdateColumn(uint32_t, bool, const ValueRef*, bool) override {
    // Setting a column of a query's row is not offered by the SQL layer's statement services.
    SetError(SqlCode::kNotUpdatable);
    return false;
  }
  bool ApplyUpdate() override {
    update_pending_ = false;
    return StatementApplyUpdate(&statement_);
  }
  void CancelUpdate() override { update_pending_ = false; }
  bool DeleteCurrentRow(std::string_view table) override {
    return table.empty() ? StatementDeleteCurrentRow(&statement_)
                         : StatementDeleteCurrentRowOfTable(&statement_, table);
  }
  bool BuildInsertText(std::string& text) override {
    return BuildInsertStatement(&statement_, text);
  }

 private:
  SqlStatement statement_;
  bool update_pending_ = false;
};

}  // namespace

std::unique_ptr<CompiledStatement> CompileSqlStatement(std::string_view text, uint8_t option) {
  auto statement = std::make_unique<SqlCompiledStatement>();
  if (!statement->Prepare(text, option)) return nullptr;
  return statement;
}

}  // namespace zm::runtime
