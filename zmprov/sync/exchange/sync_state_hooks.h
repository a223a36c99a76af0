#pragma once

namespace zm::sync {

// Installs what the engine asks of the persisted synchronization state: the checker of stored
// profile texts, the reader behind syssyncresult, and the discarding of an interrupted partial
// download after a recovery. Idempotent; called while synchronization is enabled, under the
// engine lock.
void InstallSyncStateHooks();

}  // namespace zm::sync
