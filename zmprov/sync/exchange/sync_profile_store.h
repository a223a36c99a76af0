#pragma once

#include <string_view>

#include "zmprov/sync/exchange/sync_info.h"

namespace zm {
class DatabaseObject;
}

namespace zm::sync {

// Stores a request as the synchronization profile `name`: its parameter text replaces the
// profile's or makes a new one. A null record drops the profile (nothing when there is none).
// The record must be initialised and its additional parameters must parse (-956 "init_verify"
// or "additional_parms"); a text that cannot be written back safely (-956 with the keyword)
// stores nothing. A change is committed. Under the engine lock with a current connection.
bool StoreSyncProfile(DatabaseObject& db, std::string_view name, const SyncInfoRecord* record);

}  // namespace zm::sync
