/*
 * Gives deploy work its own error area and no selected database for as long as the object lives.
 * The constructor takes the engine lock before it reads or changes engine_context, and the
 * destructor restores the context before it lets the lock go.
 */
#include "zmprov/sync/deploy/own_status_scope.h"

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::sync {

OwnStatusScope::OwnStatusScope(ErrorRecord* record) : record_(record) {
  InitSqlca(sqlca_);
  sqlca_.SetConnectionSlot(kNoConnectionSlot);
  EnterEngineLock(sqlca_);
  // The lock was entered just above, so a nesting of 1 means there is no outer operation.
  nested_ = engine_context.lock_nesting > 1;
  if (nested_) {
    outer_sqlca_ = engine_context.sqlca;
    outer_pending_ = engine_context.error_pending;
    engine_context.sqlca = &sqlca_;
    engine_context.error_pending = false;
  }
  // Deploy work touches no started database.
  outer_database_ = engine_context.database;
  outer_failure_ = engine_context.database_failure;
  SelectDatabase(nullptr, nullptr);
}

OwnStatusScope::~OwnStatusScope() {
  if (record_ != nullptr) CopySqlcaToErrorRecord(*record_, sqlca_);
  SelectDatabase(outer_database_, outer_failure_);
  if (nested_) {
    engine_context.sqlca = outer_sqlca_;
    engine_context.error_pending = outer_pending_;
  } else {
    engine_context.sqlca = nullptr;
    engine_context.error_pending = false;
  }
  LeaveEngineLock();
}

// Positive codes are warnings, so only a negative one counts as failure.
bool OwnStatusScope::Ok() const { return sqlca_.sqlcode >= 0; }

}  // namespace zm::sync
