#pragma once

#include <memory>
#include <string>

#include "zmprov/api/runtime/statements/compiled_statement.h"
#include "zmprov/api/runtime/statements/table_handle.h"
#include "zmprov/engine/registry/statement_registry.h"

namespace zm::runtime {

// The runtime's record of one prepared statement, held by its registry entry: the compiled
// statement and the marks the runtime keeps on it. Used under the engine lock.
class RuntimeStatement final : public EngineStatement {
 public:
  explicit RuntimeStatement(std::unique_ptr<CompiledStatement> compiled)
      : compiled_(std::move(compiled)) {}

  bool HasOpenCursor() const override { return compiled_->CursorOpen(); }
  void LocateResultColumn(uint32_t n, UpdateColumnLocator& locator) const override;

  CompiledStatement& Compiled() { return *compiled_; }

  // Dropped when its cursor closes or after it executes.
  bool one_shot = false;
  // An insert through the cursor is being built: its text, once made.
  bool insert_pending = false;
  std::string insert_text;

 private:
  std::unique_ptr<CompiledStatement> compiled_;
};

// Look-ups under the engine lock. Each raises its code and answers null on failure.
// -130: no statement of the current connection under the handle.
PreparedStatementEntry* StatementByHandleOrRaise(uint16_t handle);
// The same for an entry already found under the handle (null when none was).
PreparedStatementEntry* CheckStatementEntry(PreparedStatementEntry* entry, uint16_t handle);
// The runtime record of an entry (every entry the runtime makes has one).
RuntimeStatement& RuntimeOf(PreparedStatementEntry& entry);
// -760 without a name, -170 for a name no statement of the connection carries.
PreparedStatementEntry* CursorByNameOrRaise(const char* name);
// The open table under the handle, or null (nothing raised).
RuntimeTableHandle* OpenTableByHandle(uint16_t handle);
// -180 when the statement's cursor is not open.
bool StatementCursorOrRaise(RuntimeStatement& statement);

}  // namespace zm::runtime
