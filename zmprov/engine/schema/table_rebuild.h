#pragma once

#include <memory>

#include "zmprov/engine/catalog/table_definition.h"

namespace zm {

class DatabaseObject;

// Replaces a user table's definition and carries its rows over: storage and matching indexes
// are taken over, rows are converted when the columns changed, and indexes that could not be
// carried over are built anew. On failure everything is put back as it was and the error
// stands. Runs inside a schema-change frame.
bool RebuildTable(DatabaseObject& db, uint16_t id, std::unique_ptr<TableDefinition> next);

// A copy of a definition without its storage state (trees), for a change to be made on.
std::unique_ptr<TableDefinition> CopyDefinition(const TableDefinition& table);

// Whether two indexes have the same shape, so that one's pages serve the other.
bool IndexesMatch(const TableDefinition& a, const IndexDefinition& ia, const TableDefinition& b,
                  const IndexDefinition& ib);

// Converts one stored row of the old definition to the next one (shared long values get one
// more reference); the new record id, or 0 with the error pending. With `failed` given, a
// column that cannot be converted takes its zero (or NULL), the error is discarded and the row
// is reported failed.
uint32_t ConvertRow(DatabaseObject& db, TableDefinition& old_def, TableDefinition& next,
                    uint32_t row, bool* failed = nullptr);
// Whether the rows must be converted: the column lists differ in names, types, sizes or places.
bool ColumnsDiffer(const TableDefinition& a, const TableDefinition& b);

}  // namespace zm
