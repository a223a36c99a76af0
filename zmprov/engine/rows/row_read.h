#pragma once

#include <cstddef>
#include <cstdint>

#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {

// A row image's header carries the row's transaction slot in byte 0 and its 12-bit state in
// bytes 2-3.
inline constexpr size_t kImageSlotOffset = 0;
inline constexpr size_t kImageStateOffset = 2;
void SetImageState(RowBuffer& row, uint8_t slot, uint16_t state);
uint8_t ImageSlot(const RowBuffer& row);
uint16_t ImageState(const RowBuffer& row);

// Reads a row from storage without the row cache: its directory entry (slot and state into the
// image header), then the first `columns` columns of its record, long-value references included.
// False when the row has no record or the record cannot be read (damage raises -305).
bool ReadRowDirect(RowDirectory& directory, uint32_t row, RowBuffer& out, size_t columns);

}  // namespace zm
