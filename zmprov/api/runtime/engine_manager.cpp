#include "zmprov/api/runtime/engine_manager.h"

#include <atomic>

#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/users/users.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm::runtime {
namespace {

// Constant-initialised, so that loading needs no order among the library's globals.
SQLCA manager_sqlca{};
std::atomic<bool> initialised{false};
// Read by the engine's callback under the engine lock; set under it too.
ManagerErrorCallback manager_callback = nullptr;
void* manager_user_data = nullptr;

int32_t ManagerErrorThunk(SQLCA* sqlca, void* /*context*/, void* /*text*/) {
  if (manager_callback == nullptr || sqlca == nullptr) return 0;
  ErrorRecord record;
  CopySqlcaToErrorRecord(record, *sqlca);
  return manager_callback(&record, manager_user_data);
}

// Stores the callback and installs the thunk under the manager's SQLCA, or removes it.
void InstallManagerCallback(ManagerErrorCallback callback, void* user_data) {
  {
    EngineLockGuard lock(manager_sqlca);
    manager_callback = callback;
    manager_user_data = user_data;
  }
  SetErrorCallback(manager_sqlca, callback != nullptr ? ManagerErrorThunk : nullptr, nullptr,
                   nullptr, 0);
}

}  // namespace

bool EngineInit() {
  if (initialised.load()) return false;
  if (!AttachSqlca(manager_sqlca)) return false;
  // Named here so that the transaction layer is linked whatever else the program reaches.
  InstallTransactionHooks();
  // The publication row filter that synchronization upload and counting use.
  InstallStatementHooks();
  InstallUserHooks();
  InstallManagerCallback(nullptr, nullptr);
  initialised.store(true);
  return true;
}

void EngineFini() {
  if (!initialised.exchange(false)) return;
  InstallManagerCallback(nullptr, nullptr);
  RemoveUserHooks();
  DetachSqlca(manager_sqlca);
}

bool RuntimeAttach(SQLCA& sqlca) {
  InstallStatementHooks();
  return AttachSqlca(sqlca);
}

void RuntimeDetach(SQLCA& sqlca) { DetachSqlca(sqlca); }

bool EngineInitialised() { return initialised.load(); }

void SetManagerErrorCallback(ManagerErrorCallback callback, void* user_data) {
  if (initialised.load()) InstallManagerCallback(callback, user_data);
}

SQLCA& ManagerSqlca() { return manager_sqlca; }

bool ManagerCheckInit(ErrorRecord& record) {
  if (initialised.load()) return true;
  record = ErrorRecord{};
  record.sqlcode = ToInt(SqlCode::kNotInitialised);
  return false;
}

}  // namespace zm::runtime
