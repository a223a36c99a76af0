#pragma once

#include <cstdint>
#include <string_view>

#include "zmprov/engine/cursor/table_cursor.h"

namespace zm {

class DatabaseObject;

// The system tables: definitions built from static column lists the first time a statement
// names them, and rows produced from the in-memory catalog. Their names are compared ignoring
// case.
TableCursorKind SystemTableKind(std::string_view name);
// The directory id of the system table's definition (a temporary slot), made on first use;
// kNoTableId when the name is not a system table's.
uint16_t OpenSystemTable(DatabaseObject& database, std::string_view name);

}  // namespace zm
