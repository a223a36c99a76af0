#pragma once

#include <cstdint>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm {

// The one process-wide engine lock. Every engine operation runs inside it on the caller's
// thread. It is re-entrant: inner entries only count, so a nested call works on the SQLCA and
// connection chosen by the outermost entry. An uncontended entry makes no system call.

// Chooses the current connection and database for a connection slot at the outermost entry.
// The runtime layer installs it; without one, every slot selects no connection.
using ConnectionSelector = void (*)(uint8_t slot);
void SetConnectionSelector(ConnectionSelector selector);

void EnterEngineLock(SQLCA& sqlca);
void LeaveEngineLock();

class EngineLockGuard {
 public:
  explicit EngineLockGuard(SQLCA& sqlca) { EnterEngineLock(sqlca); }
  ~EngineLockGuard() { LeaveEngineLock(); }
  EngineLockGuard(const EngineLockGuard&) = delete;
  EngineLockGuard& operator=(const EngineLockGuard&) = delete;
};

// A page that a long walk holds across a wait: released before the lock is given up and taken
// again after (the holder notes when the page has gone meanwhile).
class SuspendedPin {
 public:
  virtual ~SuspendedPin() = default;
  virtual void Unpin() = 0;
  virtual void Repin() = 0;
};

// Page reads after which a yielding suspend gives up the rest of its time slice.
inline constexpr uint32_t kFairnessPageReads = 200;

// Gives up the lock around a wait outside the engine; called at nesting level 1 only. The whole
// engine context, with the settings and long-value access of the current database, is saved
// into saved and comes back with ResumeEngine, so that what other threads do meanwhile does not
// leak into the suspended call.
void SuspendEngine(EngineContext& saved, bool yield, SuspendedPin* pin);
void ResumeEngine(const EngineContext& saved, SuspendedPin* pin);
inline void CountPageRead() { ++engine_context.page_reads; }

// Engine users. The first user makes the engine ready; the last one runs the shutdown hooks
// (newest first) and clears the engine globals. EngineAddUser enters the lock on success.
bool EngineAddUser(SQLCA& sqlca);
void EngineReleaseUser();
uint32_t EngineUserCount();
// The synchronization observer used for connections that have none of their own: called with
// its context and the synchronization's status record, as a connection's standing listener is.
using SyncObserver = void (*)(void* context, const void* status);
void SetDefaultSyncObserver(SQLCA& sqlca, SyncObserver observer, void* context);
void GetDefaultSyncObserver(SyncObserver& observer, void*& context);

using ShutdownHook = void (*)();
// Hooks are kept until the process ends; registering one twice keeps one.
void AddEngineShutdownHook(ShutdownHook hook);

}  // namespace zm
