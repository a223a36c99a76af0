#pragma once

#include <cstddef>
#include <cstdint>

#include "zmprov/engine/error/sqlca.h"
#include "zmprov/sync/entry/sync_status.h"
#include "zmprov/sync/exchange/sync_info.h"
#include "zmprov/sync/exchange/sync_info_wide.h"

namespace zm {
class DatabaseObject;
}

namespace zm::sync {

// The door into a synchronization. Every entry runs on the caller's thread under the engine
// lock, with the connection to synchronize current; results go to the current SQLCA and into
// the request's result fields.

// The process-wide entry points; empty until EnableSynchronization fills them, and the callers
// raise -1092 for an empty one.
struct SyncHooks {
  void (*synchronize_record)(SyncInfoRecord* info) = nullptr;
  void (*synchronize_wide_record)(SyncInfoRecordWide* info) = nullptr;
  void (*release_stream_registry)() = nullptr;
  void (*release_stream_holder)(DatabaseObject& db) = nullptr;
  void (*keep_alive)(void* context) = nullptr;
  bool (*synchronize_with_parms)(const char* profile, const char* text, ptrdiff_t length,
                                 SyncObserver observer, void* user_data) = nullptr;
};
const SyncHooks& InstalledSyncHooks();

// Creates the process's stream context and fills the hooks. Idempotent; the engine lock held.
void EnableSynchronization();

void SynchronizeDatabase(SyncInfoRecord* info);
void SynchronizeWideRecord(SyncInfoRecordWide* info);
// A length of -1 means NUL-terminated; a null text counts as empty. Without an observer the
// SQLCA's standing listener, else the process-wide default one (SetDefaultSyncObserver), else
// nothing gets the progress. True when no error is pending.
bool SynchronizeWithParms(const char* profile, const char* text, ptrdiff_t length,
                          SyncObserver observer, void* user_data);

// Run by the engine during long row walks: sends a keep-alive on the running conversation.
void SyncKeepAliveHook(void* context);

}  // namespace zm::sync
