#pragma once

#include <cstdint>
#include <memory>

#include "zmprov/api/objects/stream/column_stream_table.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm::api {

// Opens a stream over column (1-based) of a table handle's row buffer: a read stream on the
// current row (-197 without one), or an append stream that first sets the column to its empty
// value (-1100 with the column name for a type that is not long varchar, long binary, binary,
// varchar or uniqueidentifier). -143 for a bad column. Null on failure.
std::unique_ptr<ColumnStream> OpenTableColumnStream(SQLCA& sqlca, int16_t handle, uint16_t column,
                                                    ColumnStreamKind kind);

}  // namespace zm::api
