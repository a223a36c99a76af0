#pragma once

#include <string>
#include <string_view>

#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::api {

// The schema objects answer from the catalog of the connection's database, read under the
// engine lock with the connection current: body(database) runs there, and its answer counts
// only when no error is pending afterwards (else fallback).
template <typename Result, typename Body>
Result WithCatalog(SQLCA& sqlca, Result fallback, Body&& body) {
  EngineLockGuard lock(sqlca);
  if (!runtime::RequireCurrentConnection()) return fallback;
  Result result = body(*CurrentDatabase());
  return ErrorPending() ? fallback : result;
}

// The user table of that name, or null with -141 and the name.
inline TableDefinition* FindTableByName(DatabaseObject& database, std::string_view name) {
  const uint16_t id = database.LookupTableId(name);
  TableDefinition* table = id == kNoTableId ? nullptr : database.Table(id);
  if (table == nullptr) {
    SetErrorStrLen(SqlCode::kTableNotFound, name.data(), static_cast<uint32_t>(name.size()));
  }
  return table;
}

// Catalog names are at most 128 bytes; a longer name is cut at a character boundary.
inline std::string CatalogName(std::string_view name) {
  const size_t n =
      WholeCharPrefix(reinterpret_cast<const uint8_t*>(name.data()), name.size(), kMaxTableName);
  return std::string(name.substr(0, n));
}

inline std::u16string WideOf(std::string_view text) {
  return runtime::WideFrom<runtime::NarrowTarget::kDatabase>(text);
}

}  // namespace zm::api
