#pragma once

#include <cstddef>
#include <cstdint>

#include "zmprov/engine/error/sqlca.h"
#include "zmprov/sync/entry/sync_status.h"
#include "zmprov/sync/exchange/sync_info.h"
#include "zmprov/sync/exchange/sync_info_wide.h"

namespace zm::sync {

// The door into a synchronization. Every entry runs on the caller's thread under the engine
// lock, with the connection to synchronize current; results go to the current SQLCA and into
// the request's result fields.

// The process-wide entry points of the connection object; empty until EnableSynchronization
// fills them, and the callers raise -1092 for an empty one. The engine reaches synchronization
// through its own seams instead: the stream context goes with the engine's last user (an engine
// shutdown hook), a database's stream holder goes when the database stops (its
// SyncDatabaseState extension), and long row walks keep the conversation alive through
// SyncContext::keep_alive.
struct SyncHooks {
  void (*synchronize_record)(SyncInfoRecord* info) = nullptr;
  void (*synchronize_wide_record)(SyncInfoRecordWide* info) = nullptr;
  bool (*synchronize_with_parms)(const char* profile, const char* text, ptrdiff_t length,
                                 SyncObserver observer, void* user_data) = nullptr;
};
const SyncHooks& InstalledSyncHooks();

// Creates the process's stream context and fills the hooks, and installs what the engine and
// the built-in functions ask of synchronization: the SYNCHRONIZE statement, the server-
// notification source, the profile checker, the syssyncresult reader and the discarding of a
// partial download cut by a crash. Idempotent; the engine lock held.
void EnableSynchronization();

void SynchronizeDatabase(SyncInfoRecord* info);
void SynchronizeWideRecord(SyncInfoRecordWide* info);
// A length of -1 means NUL-terminated; a null text counts as empty. Without an observer the
// SQLCA's standing listener, else the process-wide default one (SetDefaultSyncObserver), else
// nothing gets the progress. True when no error is pending.
bool SynchronizeWithParms(const char* profile, const char* text, ptrdiff_t length,
                          SyncObserver observer, void* user_data);

// Sends a keep-alive on the running conversation when one is due: the context is the running
// SyncRun, or null for the current database's running synchronization.
void SyncKeepAliveHook(void* context);

}  // namespace zm::sync
