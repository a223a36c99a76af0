#include "zmprov/api/runtime/engine_manager.h"

#include <atomic>

#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/users/users.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm::runtime {
namespace {

// Constant-initialised, so that loading needs no order among the library's globals.
SQLCA manager_sqlca{};
std::atomic<bool> initialised{false};

}  // namespace

bool EngineInit() {
  if (initialised.load()) return false;
  if (!AttachSqlca(manager_sqlca)) return false;
  // Named here so that the transaction layer is linked whatever else the program reaches.
  InstallTransactionHooks();
  // The publication row filter that synchronization upload and counting use.
  InstallStatementHooks();
  InstallUserHooks();
  initialised.store(true);
  return true;
}

void EngineFini() {
  if (!initialised.exchange(false)) return;
  RemoveUserHooks();
  DetachSqlca(manager_sqlca);
}

bool RuntimeAttach(SQLCA& sqlca) {
  InstallStatementHooks();
  return AttachSqlca(sqlca);
}

void RuntimeDetach(SQLCA& sqlca) { DetachSqlca(sqlca); }

bool EngineInitialised() { return initialised.load(); }

SQLCA& ManagerSqlca() { return manager_sqlca; }

bool ManagerCheckInit(ErrorRecord& record) {
  if (initialised.load()) return true;
  record = ErrorRecord{};
  record.sqlcode = ToInt(SqlCode::kNotInitialised);
  return false;
}

}  // namespace zm::runtime
