#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/storage/database_file_context.h"

namespace zm::runtime {

// The process's started databases: 32 entries, each empty or a database with the parameters
// it was started with. A database is started by the first connect or start that names it and
// stopped as soon as no connection is left on it. Runs under the engine lock.

inline constexpr size_t kMaxStartedDatabases = 32;

DatabaseObject* StartedDatabaseAt(uint8_t index);

// The started database the parameters name: by DBN when given (the first 31 bytes, compared
// byte for byte), else by DBF, the same file however the path is written (device and inode).
std::optional<uint8_t> FindStartedDatabase(const DatabaseFileContext& context);

// Makes a started database current with no connection (connection 15).
void SelectDatabaseIndex(uint8_t index);
// Connection 15 and no database.
void ClearCurrentContext();

// A started database found by FindStartedDatabase, made current, its recorded failure raised
// again; otherwise a new start when the parameters name a file; otherwise, when they name
// neither file nor name, the one started database. -87 when none of these applies, -685 with
// "START DATABASE" when 32 are started. The context moves into the table when the database is
// started for it.
std::optional<uint8_t> FindOrStartDatabase(std::unique_ptr<DatabaseFileContext>& context);
// Starts (or creates, when the context says so) a database in the first free entry.
std::optional<uint8_t> StartDatabaseSlot(std::unique_ptr<DatabaseFileContext>& context);

// Disconnects every slot on the database, stops it and frees its entry.
void StopDatabase(uint8_t index);
// Stops every started database that no connection uses.
void StopUnusedDatabases();
// Stops what is still started and frees the table (the engine's last user leaving).
void ClearStartedDatabases();

}  // namespace zm::runtime
