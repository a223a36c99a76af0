/*
 * Keeps a process-wide list of attached SQLCAs, each with a reference count and one listener.
 * Attaching adds an engine user and then a registration; detaching disconnects, drops a reference
 * and releases the user, so the calls must pair up. An SQLCA is recognised by its address and must
 * stay in place while attached.
 */
#include "zmprov/api/runtime/sqlca_registry.h"

#include <algorithm>
#include <list>
#include <new>

#include "zmprov/api/runtime/connection_table.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/started_databases.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

struct Registration {
  SQLCA* sqlca;
  uint32_t references;
  SyncListener listener;
};

// Newest first. Touched only under the engine lock; freed with the engine's last user.
std::list<Registration>* registrations = nullptr;

std::list<Registration>& Registrations() {
  if (registrations == nullptr) registrations = new std::list<Registration>();
  return *registrations;
}

// Compares addresses, not contents. The pointer stays good while other entries come and go, as
// list nodes do not move, but not past its own entry's removal.
Registration* Find(const SQLCA& sqlca) {
  auto& all = Registrations();
  const auto found = std::find_if(all.begin(), all.end(),
                                  [&](const Registration& r) { return r.sqlca == &sqlca; });
  return found == all.end() ? nullptr : &*found;
}

void ClearRegistrations() {
  delete registrations;
  registrations = nullptr;
}

}  // namespace

bool AttachSqlca(SQLCA& sqlca) {
  InitSqlca(sqlca);
  sqlca.SetConnectionSlot(kNoConnectionSlot);
  AddEngineShutdownHook(ClearConnectionTable);
  AddEngineShutdownHook(ClearStartedDatabases);
  AddEngineShutdownHook(ClearRegistrations);
  if (!EngineAddUser(sqlca)) return false;
  InstallConnectionSelector();  // under the lock, which reads it
  if (Registration* existing = Find(sqlca)) {
    ++existing->references;
    LeaveEngineLock();
    return true;
  }
  try {
    Registrations().push_front(Registration{&sqlca, 1, SyncListener{}});
  } catch (const std::bad_alloc&) {
    sqlca.sqlcode = ToInt(SqlCode::kOutOfMemory);
    // The user added above is given back, so a failed attach needs no detach.
    EngineReleaseUser();
    return false;
  }
  LeaveEngineLock();
  return true;
}

void DetachSqlca(SQLCA& sqlca) {
  EnterEngineLock(sqlca);
  DisconnectOwnedSlots(sqlca);
  if (Registration* registration = Find(sqlca)) {
    if (--registration->references == 0) {
      Registrations().remove_if([&](const Registration& r) { return r.sqlca == &sqlca; });
    }
  }
  EngineReleaseUser();
}

uint32_t SqlcaReferenceCount(const SQLCA& sqlca) {
  // The lock is entered with a scratch SQLCA, which leaves the one being asked about unchanged.
  SQLCA scratch{};
  EngineLockGuard lock(scratch);
  const Registration* registration = Find(sqlca);
  return registration == nullptr ? 0 : registration->references;
}

void SetSyncListener(SQLCA& sqlca, SyncListener listener) {
  // The status is saved before the lock is entered with sqlca and restored after the guard's block
  // has ended, so the caller's earlier error stays readable.
  const ErrorRecord status = StatusOf(sqlca);
  {
    EngineLockGuard lock(sqlca);
    if (Registration* registration = Find(sqlca)) registration->listener = listener;
  }
  CopyErrorRecordToSqlca(sqlca, status);
}

SyncListener GetSyncListener(SQLCA& sqlca) {
  const ErrorRecord status = StatusOf(sqlca);
  SyncListener listener;
  {
    EngineLockGuard lock(sqlca);
    if (const Registration* registration = Find(sqlca)) listener = registration->listener;
  }
  CopyErrorRecordToSqlca(sqlca, status);
  return listener;
}

}  // namespace zm::runtime
