// The engine services behind the built-in functions that read the engine's own state: plan
// texts, database properties, upload counts, synchronization profiles, the notification
// procedure and per-table row counts. Each runs under the engine lock on the current database.
#include <array>
#include <string>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/notify/database_notifications.h"
#include "zmprov/engine/notify/notification_center.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/functions/engine/engine_services.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {
namespace {

// Property texts and profile values pass through buffers of this size (the text, then a NUL).
constexpr size_t kPropertyBufferBytes = 256;
constexpr size_t kProfileBufferBytes = 32768;

// Bits 2 and 3 of the row state: a version replaced or deleted, not settled.
constexpr uint16_t kUnsettledStateBits = kFieldMask << kChangeFieldShift;

DatabaseObject* CurrentDatabaseOrRaise() {
  if (engine_context.database == nullptr) SetError(SqlCode::kNotConnected);
  return engine_context.database;
}

class EngineServices final : public BuiltinEngineServices {
 public:
  bool DatabaseProperty(std::string_view name, std::string& text) override {
    DatabaseObject* database = CurrentDatabaseOrRaise();
    if (database == nullptr) return false;
    const int id = database->FindDatabasePropertyByName(name.data(), name.size());
    if (id == 0) return false;
    std::array<char, kPropertyBufferBytes> buffer{};
    if (!database->GetPropertyText(id, buffer.data(), buffer.size())) return false;
    text = buffer.data();
    return true;
  }

  // A statement that does not prepare gives no plan and leaves the caller's status as it was.
  bool PlanText(std::string_view statement, std::string& text) override {
    if (CurrentDatabaseOrRaise() == nullptr) return false;
    const std::string terminated(statement);
    SaveAndClearError();
    bool ok = false;
    {
      SqlStatement prepared;
      if (PrepareStatement(&prepared, engine_context.sqlca, terminated.c_str())) {
        text = StatementPlanText(&prepared);
        ok = true;
      }
      if (prepared.state != SqlStatementState::kNew) DropStatementChecked(&prepared);
    }
    DiscardPendingErrorUnlessFailed();
    RestoreSavedError();
    return ok;
  }

  bool CountUploadRows(std::string_view publications, int32_t threshold, int32_t& count) override {
    DatabaseObject* database = CurrentDatabaseOrRaise();
    if (database == nullptr) return false;
    const uint32_t limit = threshold < 0 ? 0 : static_cast<uint32_t>(threshold);
    const uint32_t n = CountUploadRowsOfText(*database, publications, limit);
    if (ErrorPending()) return false;
    count = n > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
    return true;
  }

  bool SyncProfileOption(std::string_view profile, std::string_view option,
                         std::string& value) override {
    DatabaseObject* database = CurrentDatabaseOrRaise();
    if (database == nullptr) return false;
    std::string buffer(kProfileBufferBytes, '\0');
    if (!zm::SyncProfileOption(*database, profile, option, buffer.data(), buffer.size())) {
      return false;
    }
    value = buffer.c_str();
    return true;
  }

  bool SyncProfileParameter(std::string_view profile, uint16_t n, std::string& value) override {
    DatabaseObject* database = CurrentDatabaseOrRaise();
    if (database == nullptr) return false;
    std::string buffer(kProfileBufferBytes, '\0');
    if (!zm::SyncProfileEntry(*database, profile, n, buffer.data(), buffer.size())) return false;
    value = buffer.c_str();
    return true;
  }

  bool NotificationCommand(std::string_view command, std::string_view a, std::string_view b,
                           uint16_t width, std::string& answer) override {
    DatabaseObject* database = CurrentDatabaseOrRaise();
    if (database == nullptr) return false;
    answer = NotificationsOf(*database).Command(engine_context.connection_number, command, a, b);
    if (answer.size() > width) answer.resize(width);
    return true;
  }

  // Set while an upload has been sent and the server's answer to it is not known yet; kept in
  // the database's state page, so it outlives a cut synchronization and a restart.
  bool UploadUnknown() override {
    const DatabaseObject* database = engine_context.database;
    return database != nullptr && database->sync_pending;
  }

  bool TableRowCounts(std::string_view table, uint32_t& settled, uint32_t& all) override {
    DatabaseObject* database = CurrentDatabaseOrRaise();
    if (database == nullptr) return false;
    const uint16_t id = database->FindTableNOrRaise(table.data(), table.size());
    if (ErrorPending()) return false;
    TableDefinition* definition = database->Table(id);
    if (definition == nullptr) {
      SetErrorStrLen(SqlCode::kTableNotFound, table.data(), static_cast<uint32_t>(table.size()));
      return false;
    }
    settled = 0;
    all = 0;
    RowDirectory directory = definition->Directory();
    const bool walked = ForEachDirectoryEntry(directory, false, [&](const RowEntry& entry) {
      ++all;
      if ((StateOfWord(entry.word) & kUnsettledStateBits) == 0) ++settled;
      return true;
    });
    return walked && !ErrorPending();
  }
};

}  // namespace

void InstallBuiltinEngineServices() {
  static EngineServices services;
  SetBuiltinEngineServices(&services);
}

}  // namespace zm
