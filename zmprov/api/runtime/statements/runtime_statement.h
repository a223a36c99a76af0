#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zmprov/api/runtime/statements/compiled_statement.h"
#include "zmprov/api/runtime/statements/table_handle.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/registry/statement_registry.h"

namespace zm::runtime {

// The runtime's record of one prepared statement, held by its registry entry: the compiled
// statement and the marks the runtime keeps on it. Used under the engine lock.
class RuntimeStatement final : public EngineStatement {
 public:
  explicit RuntimeStatement(std::unique_ptr<CompiledStatement> compiled)
      : compiled_(std::move(compiled)) {}
  // Leaves the handle index, whichever path destroys the statement.
  ~RuntimeStatement() override;
  RuntimeStatement(const RuntimeStatement&) = delete;
  RuntimeStatement& operator=(const RuntimeStatement&) = delete;

  bool HasOpenCursor() const override { return compiled_->CursorOpen(); }
  void LocateResultColumn(uint32_t n, UpdateColumnLocator& locator) const override;

  CompiledStatement& Compiled() { return *compiled_; }
  // The registry entry that owns this statement, once indexed.
  PreparedStatementEntry* Entry() const { return entry_; }

  // Dropped when its cursor closes or after it executes.
  bool one_shot = false;
  // An insert through the cursor is being built: its text, once made.
  bool insert_pending = false;
  std::string insert_text;

 private:
  friend void IndexStatement(PreparedStatementEntry& entry);

  std::unique_ptr<CompiledStatement> compiled_;
  PreparedStatementEntry* entry_ = nullptr;
  uint16_t handle_ = 0;
};

// The runtime statements by handle. Every call on a handle looks its statement up, so that is
// one indexed load here instead of a search of the registry. A statement enters when it is
// linked and leaves when it is destroyed, whichever path of the engine destroys it; used under
// the engine lock.
inline constexpr size_t kIndexedHandles = size_t{INT16_MAX} + 1;
extern RuntimeStatement* indexed_statements[kIndexedHandles];
// Indexes the entry's statement (a RuntimeStatement) under the entry's handle.
void IndexStatement(PreparedStatementEntry& entry);
// The entry of the runtime statement under the handle, of any connection, or null.
inline PreparedStatementEntry* IndexedEntry(uint16_t handle) {
  if (handle >= kIndexedHandles) return nullptr;
  const RuntimeStatement* statement = indexed_statements[handle];
  return statement == nullptr ? nullptr : statement->Entry();
}

// Look-ups under the engine lock. Each raises its code and answers null on failure.
// -130: no statement of the current connection under the handle.
PreparedStatementEntry* StatementByHandleOrRaise(uint16_t handle);
// The slot of the caller's current connection (kNoConnectionSlot without a SQLCA).
inline uint8_t CurrentSlot() {
  return engine_context.sqlca == nullptr ? kNoConnectionSlot
                                         : engine_context.sqlca->ConnectionSlot();
}
// The runtime record of an entry (every entry the runtime makes has one).
inline RuntimeStatement& RuntimeOf(PreparedStatementEntry& entry) {
  return static_cast<RuntimeStatement&>(*entry.statement);
}
// -760 without a name, -170 for a name no statement of the connection carries.
PreparedStatementEntry* CursorByNameOrRaise(const char* name);
// The open table under the handle, or null (nothing raised).
RuntimeTableHandle* OpenTableByHandle(uint16_t handle);
// -180 when the statement's cursor is not open.
bool StatementCursorOrRaise(RuntimeStatement& statement);

}  // namespace zm::runtime
