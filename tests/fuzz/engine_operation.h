#pragma once

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"

namespace zm::fuzz {

// The engine state an input runs under: the engine lock, entered once for the whole run, a
// status area and the default database settings. Finish drops what the input raised, so that
// every input starts clean.
class EngineOperation {
 public:
  static EngineOperation& Get() {
    static EngineOperation operation;
    return operation;
  }
  void Finish() {
    DiscardPendingError();
    ResetSqlcaStatus(sqlca_);
  }

 private:
  EngineOperation() {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
    SetCurrentDatabaseSettings(&settings_);
  }

  SQLCA sqlca_;
  DatabaseSettings settings_;
};

}  // namespace zm::fuzz
