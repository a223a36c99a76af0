#include "zmprov/sync/exchange/sync_profile_store.h"

#include <optional>
#include <string>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/sync/exchange/sync_parms.h"
#include "zmprov/sync/exchange/sync_validate.h"

namespace zm::sync {

bool StoreSyncProfile(DatabaseObject& db, std::string_view name, const SyncInfoRecord* record) {
  bool changed = false;
  if (record != nullptr) {
    if (!SyncInfoParseAdditionalParms(db, *record)) return false;
    const std::optional<std::string> text = SyncParmsBuildString(*record);
    if (ErrorPending()) return false;
    const std::string stored = text.value_or(std::string());
    changed = SyncProfileExists(db, name) ? AlterSyncProfile(db, name, stored)
                                          : CreateSyncProfile(db, name, stored);
  } else if (SyncProfileExists(db, name)) {
    changed = DropSyncProfile(db, name);
  }
  if (changed && !ErrorPending()) {
    EndStatementChanges(db);
    CommitChangedRowsAndFlush(db);
  }
  return !ErrorPending();
}

}  // namespace zm::sync
