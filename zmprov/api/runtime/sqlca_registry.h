#pragma once

#include <cstdint>

#include "zmprov/engine/error/sqlca.h"

namespace zm::runtime {

// Every SQLCA that works through the runtime layer is attached first: that makes it an engine
// user (the first one readies the engine lock) and registers it, with the synchronization
// listener a connection may set for it. Registrations count references, so one SQLCA may be
// attached by several owners. All of it is process-wide and runs under the engine lock.

// The standing synchronization listener of an SQLCA: the observer its synchronizations call
// when they are started without one, and the observer's user data.
using SyncListenerFunction = void (*)(void* user_data, const void* status);
struct SyncListener {
  SyncListenerFunction function = nullptr;
  void* user_data = nullptr;
};

// Initialises sqlca (no connection) and registers it. False, with the reason in sqlca, when
// the registration cannot be made.
bool AttachSqlca(SQLCA& sqlca);
// Disconnects every connection sqlca owns (the worst status of those stays in sqlca), stops the
// databases left unused and drops one reference of the registration; the last engine user's
// departure clears the engine.
void DetachSqlca(SQLCA& sqlca);

// The number of references of a registration (0 when sqlca is not attached).
uint32_t SqlcaReferenceCount(const SQLCA& sqlca);

// The standing listener of an attached SQLCA; setting it on one that is not attached does
// nothing. Both take the engine lock with sqlca.
void SetSyncListener(SQLCA& sqlca, SyncListener listener);
SyncListener GetSyncListener(SQLCA& sqlca);

}  // namespace zm::runtime
