#include "zmprov/api/runtime/engine_manager.h"

#include <atomic>

#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

// Constant-initialised, so that loading needs no order among the library's globals.
SQLCA manager_sqlca{};
std::atomic<bool> initialised{false};

}  // namespace

bool EngineInit() {
  if (initialised.load()) return false;
  if (!AttachSqlca(manager_sqlca)) return false;
  initialised.store(true);
  return true;
}

void EngineFini() {
  if (!initialised.exchange(false)) return;
  DetachSqlca(manager_sqlca);
}

bool EngineInitialised() { return initialised.load(); }

SQLCA& ManagerSqlca() { return manager_sqlca; }

bool ManagerCheckInit(ErrorRecord& record) {
  if (initialised.load()) return true;
  record = ErrorRecord{};
  record.sqlcode = ToInt(SqlCode::kNotInitialised);
  return false;
}

}  // namespace zm::runtime
