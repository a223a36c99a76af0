/*
 * Ties one NotificationCenter to a database by hanging it on the extension list, where later calls
 * find it again by its dynamic type.
 */
#include "zmprov/engine/notify/database_notifications.h"

#include <memory>

#include "zmprov/engine/database/database_object.h"

namespace zm {
namespace {

class NotificationExtension : public DatabaseExtension {
 public:
  explicit NotificationExtension(DatabaseObject& database) {
    // The lambda keeps a reference to the database, so the extension must not outlive it.
    center.SetTableLookup([&database](std::string_view name) -> std::optional<uint16_t> {
      const uint16_t id = database.LookupTableId(name);
      TableDefinition* table = id == kNoTableId ? nullptr : database.Table(id);
      if (table == nullptr) return std::nullopt;
      return table->number;
    });
  }
  void DatabaseStopping(DatabaseObject&) override { center.Clear(); }

  NotificationCenter center;
};

}  // namespace

NotificationCenter& NotificationsOf(DatabaseObject& database) {
  for (const auto& extension : database.extensions) {
    if (auto* found = dynamic_cast<NotificationExtension*>(extension.get())) return found->center;
  }
  auto extension = std::make_unique<NotificationExtension>(database);
  // Taken before the move: the extension itself stays where it is on the heap, so the reference
  // holds.
  NotificationCenter& center = extension->center;
  database.extensions.push_back(std::move(extension));
  return center;
}

}  // namespace zm
