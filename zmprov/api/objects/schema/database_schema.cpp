/*
 * Walks the user tables and publications of the connection's database by a 1-based iterator that
 * the caller keeps and starts at 1. The sorted list is rebuilt from the catalog under the engine
 * lock on each call, so an iterator is a position in the current list and not a bookmark on one
 * entry. Table schemas are opened by name once the lock guard here is gone.
 */
#include "zmprov/api/objects/schema/database_schema.h"

#include <new>
#include <vector>

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/schema/catalog_access.h"
#include "zmprov/api/objects/schema/table_schema.h"
#include "zmprov/engine/catalog/publication.h"

namespace zm::api {
namespace {

// The user tables in creation order.
std::vector<const TableDefinition*> UserTables(DatabaseObject& database) {
  std::vector<const TableDefinition*> tables;
  for (const auto& table : database.tables) {
    if (table != nullptr && !table->IsSystem() && !table->name.empty()) {
      tables.push_back(table.get());
    }
  }
  // Sorting by number keeps positions the same from call to call while the catalog is unchanged,
  // whatever order the container has.
  std::stable_sort(tables.begin(), tables.end(),
                   [](const auto* a, const auto* b) { return a->number < b->number; });
  return tables;
}

// The publications other than the default one, in creation order.
std::vector<const Publication*> Publications(DatabaseObject& database) {
  std::vector<const Publication*> publications;
  for (const Publication& p : database.publications) {
    if (!p.name.empty() && !CatalogNamesEqual(p.name, kDefaultPublicationName)) {
      publications.push_back(&p);
    }
  }
  std::stable_sort(publications.begin(), publications.end(),
                   [](const auto* a, const auto* b) { return a->number < b->number; });
  return publications;
}

}  // namespace

ZMDatabaseSchemaImpl::ZMDatabaseSchemaImpl(ZMConnectionImpl& connection) : connection_(connection) {
  connection.LinkChild(*this);
}

ZMDatabaseSchemaImpl* ZMDatabaseSchemaImpl::Open(ZMConnectionImpl& connection) {
  auto* schema = new (std::nothrow) ZMDatabaseSchemaImpl(connection);
  if (schema == nullptr) SetErrorLocked(connection.GetSQLCA(), SqlCode::kOutOfMemory);
  return schema;
}

// Frees the object itself, so it must come from new, as in Open, and must not be touched
// afterwards. Unlinking goes first, while the object is still whole.
void ZMDatabaseSchemaImpl::Close() {
  if (Parent() != nullptr) Parent()->UnlinkChild(*this);
  delete this;
}

uint16_t ZMDatabaseSchemaImpl::GetTableCount() {
  return WithCatalog<uint16_t>(connection_.GetSQLCA(), 0, [](DatabaseObject& database) {
    return static_cast<uint16_t>(UserTables(database).size());
  });
}

ZMTableSchemaImpl* ZMDatabaseSchemaImpl::GetNextTable(uint32_t& iterator) {
  const std::string name =
      WithCatalog<std::string>(connection_.GetSQLCA(), {}, [&](DatabaseObject& database) {
        const auto tables = UserTables(database);
        // With 2 tables, iterators 1 and 2 find a name and 3 ends the walk with an error.
        if (iterator == 0 || iterator > tables.size()) {
          SetError(SqlCode::kRowNotFound);
          return std::string();
        }
        return tables[iterator - 1]->name;
      });
  // Empty can only mean failure, since UserTables leaves out tables without a name.
  if (name.empty()) return nullptr;
  ZMTableSchemaImpl* schema = ZMTableSchemaImpl::Open(connection_, name);
  // Moves on only after a successful open, so a failed one can be tried again with the same
  // iterator.
  if (schema != nullptr) ++iterator;
  return schema;
}

ZMTableSchemaImpl* ZMDatabaseSchemaImpl::GetTableSchema(const char16_t* name) {
  std::string narrow;
  {
    EngineLockGuard lock(connection_.GetSQLCA());
    if (name == nullptr) {
      SetError(SqlCode::kBadArgument);
      return nullptr;
    }
    // The converted copy is a temporary that ends with this statement, so its text goes into a
    // string that outlives it and the lock.
    narrow = std::string(runtime::DatabaseCopy(name).View());
  }
  return ZMTableSchemaImpl::Open(connection_, narrow);
}

uint8_t ZMDatabaseSchemaImpl::GetPublicationCount() {
  return WithCatalog<uint8_t>(connection_.GetSQLCA(), 0, [](DatabaseObject& database) {
    return static_cast<uint8_t>(Publications(database).size());
  });
}

const char16_t* ZMDatabaseSchemaImpl::GetNextPublicationName(uint32_t& iterator) {
  const bool ok = WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    const auto publications = Publications(database);
    if (iterator == 0 || iterator > publications.size()) {
      SetError(SqlCode::kRowNotFound);
      return false;
    }
    // Kept in the object because the caller gets a pointer into it; the next name found replaces
    // it.
    text_ = WideOf(publications[iterator - 1]->name);
    ++iterator;
    return true;
  });
  return ok ? text_.c_str() : nullptr;
}

}  // namespace zm::api
