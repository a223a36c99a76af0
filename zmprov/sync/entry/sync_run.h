#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/sync/entry/sync_identity.h"
#include "zmprov/sync/entry/sync_status.h"
#include "zmprov/sync/exchange/sync_context.h"
#include "zmprov/sync/stream/record_stream.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::sync {

// What a database keeps for synchronization while it runs: the transport holder (built by the
// first synchronization, released when the database stops) and the synchronization running
// now, if any (the keep-alive hook and the network waits reach it through here).
class SyncDatabaseState : public DatabaseExtension {
 public:
  void DatabaseStopping(DatabaseObject& db) override;
  static SyncDatabaseState& Of(DatabaseObject& db);
  static SyncDatabaseState* Find(DatabaseObject& db);

  SyncStreamHolder holder;
  struct SyncRun* running = nullptr;
};

// One synchronization: the work record the phases share, and what the entry adds around it.
struct SyncRun {
  SyncContext ctx;
  SyncStatus status;
  SyncObserver observer = nullptr;
  void (*listener)(void* user_data, const void* status) = nullptr;
  SyncDatabaseState* state = nullptr;
  RecordStream records;
  bool records_open = false;
  bool block_on_observer = true;
  bool reduce_observer_calls = false;
  uint32_t last_throttled_tick = 0;
  uint8_t wait_nesting = 0;
  bool suspended = false;
  EngineContext saved_context;
  LentIdentity lent_identity;
  std::string remote_id;
};

// The process's stream context (created by EnableSynchronization).
StreamContext* SyncStreamContext();

// The steps of a synchronization.
bool OpenSyncStream(SyncRun& run);
void RunSyncExchange(SyncRun& run);
bool CloseSyncStream(SyncRun& run);
void NotifySyncObserver(SyncRun& run, SyncState state, uint16_t table);
bool SyncWaitPoll(void* run);
void SyncBeforeNetworkIo(void* run);
void SyncAfterNetworkIo(void* run);

}  // namespace zm::sync
