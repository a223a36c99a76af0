#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {

// Writes the default of one column into a row buffer. A NOT NULL column without a default gets
// the type's zero when allow_zero is set, else -195. False when it failed or an error is pending.
bool ApplyColumnDefault(TableDefinition& table, uint16_t column, RowBuffer& row, bool allow_zero);
// Applies the defaults of every column whose needs-default byte is set (and clears it); the
// other columns raise the autoincrement marks past explicit values.
bool ApplyRowDefaults(TableDefinition& table, std::vector<uint8_t>& needs_default, RowBuffer& row,
                      bool allow_zero);
// Raises the table's autoincrement mark past an explicit value of an autoincrement column.
bool NoteExplicitAutoincrement(TableDefinition& table, uint16_t column, const RowBuffer& row);

}  // namespace zm
