/*
 * Starts, finds, selects and stops databases held in a table made on first use, whose index also
 * ties connection records to their database. FindOrStartDatabase looks for a match and otherwise
 * may hand over to StartDatabaseSlot; StopDatabase disconnects an entry's users before it empties
 * the entry. An entry is free when its database pointer is null. A successful start leaves the new
 * database current and a stop leaves none, so callers must select again what they need afterwards.
 */
#include "zmprov/api/runtime/started_databases.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/file/path_status.h"
#include "zmprov/api/runtime/connection_table.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::runtime {
namespace {

constexpr size_t kDatabaseNameBytes = 31;
constexpr const char* kStartDatabase = "START DATABASE";

// Members are destroyed in reverse order, so the database goes before the context it was started
// with; the explicit resets below keep that order.
struct StartedDatabase {
  std::unique_ptr<DatabaseFileContext> context;
  std::unique_ptr<DatabaseObject> database;
};

using DatabaseTable = std::array<StartedDatabase, kMaxStartedDatabases>;

// Made on first use and freed with the engine's last user (see the connection table).
DatabaseTable* database_table = nullptr;

DatabaseTable& Table() {
  if (database_table == nullptr) database_table = new DatabaseTable();
  return *database_table;
}

// Only the first 31 bytes count: two 40-byte names that differ only at byte 35 are the same name.
bool SameName(std::string_view a, std::string_view b) {
  return a.substr(0, kDatabaseNameBytes) == b.substr(0, kDatabaseNameBytes);
}

// On this system a.zdb and A.zdb are two files; links and "./" name one.
bool SameFile(const std::string& a, const std::string& b) {
  // Empty paths must not match each other: parameters with neither name nor file would otherwise
  // take an entry with an empty path instead of reaching SoleStartedDatabase.
  if (a.empty() || b.empty()) return false;
  return platform::SameFile(a, b);
}

std::optional<uint8_t> SoleStartedDatabase() {
  std::optional<uint8_t> sole;
  for (size_t i = 0; i < kMaxStartedDatabases; ++i) {
    if (Table()[i].database == nullptr) continue;
    if (sole) return std::nullopt;
    sole = static_cast<uint8_t>(i);
  }
  return sole;
}

}  // namespace

DatabaseObject* StartedDatabaseAt(uint8_t index) {
  return index < kMaxStartedDatabases ? Table()[index].database.get() : nullptr;
}

std::optional<uint8_t> FindStartedDatabase(const DatabaseFileContext& context) {
  for (size_t i = 0; i < kMaxStartedDatabases; ++i) {
    const StartedDatabase& entry = Table()[i];
    if (entry.database == nullptr) continue;
    const bool match = context.dbn.empty() ? SameFile(entry.context->db_path, context.db_path)
                                           : SameName(entry.database->name, context.dbn);
    if (match) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

void SelectDatabaseIndex(uint8_t index) {
  DatabaseObject* database = StartedDatabaseAt(index);
  engine_context.connection_number = kNoConnectionNumber;
  if (database == nullptr) {
    ClearCurrentContext();
    return;
  }
  database->Select();
}

void ClearCurrentContext() {
  engine_context.connection_number = kNoConnectionNumber;
  SelectDatabase(nullptr, nullptr);
  SetCurrentDatabaseSettings(nullptr);
}

std::optional<uint8_t> StartDatabaseSlot(std::unique_ptr<DatabaseFileContext>& context) {
  DatabaseTable& table = Table();
  const auto free = std::find_if(table.begin(), table.end(),
                                 [](const StartedDatabase& e) { return e.database == nullptr; });
  if (free == table.end()) {
    SetErrorStr(SqlCode::kResourceLimit, kStartDatabase);
    return std::nullopt;
  }
  const auto index = static_cast<uint8_t>(free - table.begin());
  ForgetConnectionSelection();
  free->database = std::make_unique<DatabaseObject>();
  // The entry is filled before Start runs, as Start is given the context from it. From here on the
  // caller's pointer is null, even if the start fails; with a full table the context is still the
  // caller's.
  free->context = std::move(context);
  engine_context.connection_number = kNoConnectionNumber;
  free->database->Select();
  const bool started = free->database->Start(*free->context);
  if (!started || ErrorPending()) {
    ForgetConnectionSelection();
    free->database.reset();
    free->context.reset();
    ClearCurrentContext();
    return std::nullopt;
  }
  return index;
}

std::optional<uint8_t> FindOrStartDatabase(std::unique_ptr<DatabaseFileContext>& context) {
  std::optional<uint8_t> index = FindStartedDatabase(*context);
  if (!index && !context->db_path.empty()) return StartDatabaseSlot(context);
  // Reached only when no file starts a new database: an unmatched DBN ends in the error below,
  // while no name at all falls back to the one started database. With none or several started,
  // that fails too.
  if (!index && context->dbn.empty()) index = SoleStartedDatabase();
  if (!index) {
    SetError(SqlCode::kNoDatabaseNamed);
    return std::nullopt;
  }
  SelectDatabaseIndex(*index);
  if (!ErrorPending()) ReraiseDatabaseFailure();
  return ErrorPending() ? std::nullopt : index;
}

void StopDatabase(uint8_t index) {
  StartedDatabase& entry = Table()[index];
  if (entry.database == nullptr) return;
  SelectDatabaseIndex(index);
  for (size_t slot = 0; slot < kConnectionSlots; ++slot) {
    const ConnectionEntry* record = SlotRecord(static_cast<uint8_t>(slot));
    if (record != nullptr && record->owner != nullptr && record->database_index == index) {
      DisconnectSlot(static_cast<uint8_t>(slot));
    }
  }
  // Selected again so that Stop runs with this database current, whatever the disconnects left
  // selected.
  SelectDatabaseIndex(index);
  ForgetConnectionSelection();
  entry.database->Stop();
  entry.database.reset();
  entry.context.reset();
  TrimConnectionTable();
  ClearCurrentContext();
}

void ClearStartedDatabases() {
  if (database_table == nullptr) return;
  ForgetConnectionSelection();
  // StopDatabase reaches the entries through Table(), so the table can be deleted only after the
  // loop.
  for (size_t i = 0; i < kMaxStartedDatabases; ++i) StopDatabase(static_cast<uint8_t>(i));
  delete database_table;
  database_table = nullptr;
}

void StopUnusedDatabases() {
  for (size_t i = 0; i < kMaxStartedDatabases; ++i) {
    const auto index = static_cast<uint8_t>(i);
    if (Table()[i].database != nullptr && CountConnectionsOfDatabase(index) == 0) {
      StopDatabase(index);
    }
  }
}

}  // namespace zm::runtime
