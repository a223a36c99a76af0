#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zmprov/engine/value/row_buffer.h"

namespace zm {

class DatabaseStorage;
struct RecordPageHint;

// Rows of a table live in its storage object: table id + 65536.
inline constexpr uint32_t kTableObjectBase = 65536;

// Packs the row into a new record of its table's object; the record id, or 0 when no record
// could be had (the storage has raised) or the row cannot be packed.
uint32_t StoreRow(const RowBuffer& row, DatabaseStorage& storage);
// The same for a row packed already (RowBuffer::Pack) by a caller that needed its bytes.
uint32_t StorePackedRow(uint16_t table_id, std::span<const uint8_t> packed,
                        DatabaseStorage& storage);
// Reads a stored record into the row image (the first `columns` columns); a damaged record
// raises -305 with reason 13. False when the record could not be had or was damaged.
bool LoadRow(RowBuffer& row, DatabaseStorage& storage, uint32_t record, size_t columns);
// The same through the reader's record-page hint, which it keeps for the next record.
bool LoadRow(RowBuffer& row, DatabaseStorage& storage, uint32_t record, size_t columns,
             RecordPageHint& hint);

}  // namespace zm
