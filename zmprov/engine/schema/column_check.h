#pragma once

#include "zmprov/engine/catalog/table_definition.h"

namespace zm {

// Checks a column that is added to or altered in a table, as a column of a new table is
// checked: a unique name (-110), autoincrement only on integer and numeric types (-131), a
// generated identifier only on 16-byte binary, uniqueidentifier or varchar(36+) (-131),
// DEFAULT NULL stored as no default, a literal cut to 126 bytes, and for a global autoincrement
// the partition size from the default text (or 2^32 for bigints, 65536 for others), stored in
// the table. `replacing` is the column's number when it replaces one, else kNoColumn.
bool CheckTableColumn(TableDefinition& table, ColumnDefinition& column, uint16_t replacing);

}  // namespace zm
