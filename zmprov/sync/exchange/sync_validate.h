#pragma once

#include <optional>
#include <string_view>

#include "zmprov/sync/exchange/sync_info.h"
#include "zmprov/sync/exchange/sync_parms.h"

namespace zm {
class DatabaseObject;
}

namespace zm::sync {

// Checks a request before it runs and sets the database's upload order from the settings'
// table order; -956 with the name of the first bad option (or the error of the table order).
bool SyncInfoValidate(DatabaseObject& db, const SyncInfoRecord& record,
                      const SyncSettings& settings);

// The upload order (DatabaseObject::UserTableIdAt): the named tables first, in the order given
// (names separated by blanks, commas or tabs, each may be quoted), then the others with every
// referenced table before the tables that refer to it. -95 for an unterminated quote, -141 for
// an unknown table, -822 for a table named twice.
bool ParseTableOrder(DatabaseObject& db, const std::optional<std::string>& text);

// -956 "init_verify" unless the record was initialised; then loads and validates the additional
// parameters (-956 "additional_parms" when they do not parse). Used before storing a profile.
bool SyncInfoParseAdditionalParms(DatabaseObject& db, const SyncInfoRecord& record);

}  // namespace zm::sync
