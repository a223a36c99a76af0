#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "zmprov/engine/cursor/table_cursor.h"

namespace zm {

class DatabaseObject;
class TableDefinition;

// The system tables: definitions built from static column lists the first time a statement
// names them (kept in a temporary slot), and rows produced from the in-memory catalog. Names are
// compared ignoring case.

// The producer kind of a system table's name; kIndex when it is none.
TableCursorKind SystemTableKind(std::string_view name);
// The table's static definition (columns and its primary index).
std::unique_ptr<TableDefinition> MakeSystemTableDefinition(TableCursorKind kind);
// The directory id of the system table, its definition made on first use; kNoTableId when the
// name is not a system table's (nothing raised) or no temporary slot is free (raised).
uint16_t OpenSystemTable(DatabaseObject& database, std::string_view name);

// The last synchronization's result, as the synchronization client keeps it: fills the one row
// of syssyncresult (columns in order). Without a reader the row holds zeros and NULLs.
using SyncResultReader = void (*)(DatabaseObject& database, RowBuffer& row);
void SetSyncResultReader(SyncResultReader reader);

}  // namespace zm
