#pragma once

#include <cstddef>
#include <cstdint>

#include "zmprov/engine/rows/row_cache.h"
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
// The same for a row whose directory entry was read already (its record and word).
// With a hint, the record is read through the reader's record-page hint (LoadRow).
bool ReadRowRecord(DatabaseStorage& storage, uint32_t record, uint16_t word, RowBuffer& out,
                   size_t columns, RecordPageHint* hint = nullptr);

// A row reader for the row cache that reads one row whose directory entry is known, so that a
// caller that looked at the entry for the row's state does not read the directory again.
class KnownEntryReader final : public RowReader {
 public:
  KnownEntryReader(DatabaseStorage& storage, const RowEntry& entry)
      : storage_(storage), entry_(entry) {}
  bool ReadRowDirect(uint16_t, uint32_t row, RowBuffer& out, size_t columns) override {
    return row == entry_.row && ReadRowRecord(storage_, entry_.record, entry_.word, out, columns);
  }

 private:
  DatabaseStorage& storage_;
  const RowEntry entry_;
};

}  // namespace zm
