#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"

namespace zm {

class DatabaseObject;

// The fixed definition of the catalog table: name, type, setting, long_setting, and the unique
// index "primary" on (name, type). Built at every open, never stored as a "tbl" row. The key
// bytes per index entry never change: the index pages are stored with them.
inline constexpr uint8_t kCatalogIndexHashSize = 4;
// The internal error number of a damaged catalog (-301 with 100005).
inline constexpr int32_t kDamagedCatalogError = 5;
std::unique_ptr<TableDefinition> MakeCatalogTableDefinition();

// One catalog row as the engine reads and writes it.
struct CatalogRow {
  std::string name;
  std::string type;
  std::optional<std::string> setting;
  std::optional<std::vector<uint8_t>> long_setting;
};

// Row access on the catalog table. Catalog rows are written as committed versions at once,
// with the write guard lowered; the catalog change that writes them commits or undoes itself.
// Values read from the file are bounded: a long_setting above kMaxCatalogValue is damage.
inline constexpr uint64_t kMaxCatalogValue = 64ull << 20;
// The row id of (name, type), 0 when there is none.
uint32_t FindCatalogRow(DatabaseObject& db, std::string_view name, std::string_view type);
bool ReadCatalogRow(DatabaseObject& db, uint32_t row, CatalogRow& out);
// Replaces or inserts the row of (name, type).
bool PutCatalogRow(DatabaseObject& db, const CatalogRow& row);
// Deletes the row of (name, type) when there is one.
bool RemoveCatalogRow(DatabaseObject& db, std::string_view name, std::string_view type);
// Visits every catalog row in primary-key order; visit returns false to stop. False when the
// walk failed (an error is then pending).
bool ForEachCatalogRow(DatabaseObject& db, const std::function<bool(const CatalogRow&)>& visit);

}  // namespace zm
