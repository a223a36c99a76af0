#pragma once

#include <cstdint>

#include "zmprov/engine/cursor/result_cursor.h"
#include "zmprov/query/statement_tree/sql_statement.h"

namespace zm {

class DsCompiledStatement;
class DsOperator;
struct DsRun;

// The cursor record of a statement: the database's cursor list owns it from open to close (or
// for one execution of a data change); it moves the statement's plan in the statement's run.
// When the engine destroys it (its connection goes away), closing it returns the statement to
// the prepared state, so the statement never points at a freed record.
class DsStatementCursor final : public ResultCursor, public CursorPlan {
 public:
  explicit DsStatementCursor(SqlStatement& owner) : statement_(&owner) {}

  bool Move(FetchMode mode, int32_t count) override;
  bool BeforeFirst() const override;
  void Close() override;

  SqlStatement* Statement() const { return statement_; }
  // An execution cursor of a data change carries no plan of its own to move.
  void SetExecutionOnly() { execution_only_ = true; }
  // A closed record taken up again for a new open of its statement.
  void Reopen() {
    closed_ = false;
    execution_only_ = false;
  }

 protected:
  size_t RecordSize() const override { return sizeof(DsStatementCursor); }

 private:
  SqlStatement* statement_;
  bool execution_only_ = false;
  bool closed_ = false;
};

// Points every table scan of the statement's plan (and its data change's target) at the
// cursor record that receives their row notices, or at none.
void SetStatementScanOwner(DsCompiledStatement& compiled, ResultCursor* owner);

}  // namespace zm
