#pragma once

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"

namespace zm_test {

// A test's own SQLCA inside the engine lock, with default database settings current. When it
// ends, nothing current points at its SQLCA any more, so a later test that records an error
// without an SQLCA of its own cannot write into a freed one.
class EngineSession {
 public:
  EngineSession() {
    zm::InitSqlca(sqlca);
    zm::EnterEngineLock(sqlca);
    zm::SetCurrentDatabaseSettings(&settings);
  }
  ~EngineSession() {
    zm::SetCurrentDatabaseSettings(nullptr);
    zm::DiscardPendingError();
    zm::LeaveEngineLock();
    zm::engine_context.sqlca = nullptr;
  }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  zm::SQLCA sqlca;
  zm::DatabaseSettings settings;
};

}  // namespace zm_test
