#include "zmprov/engine/rows/row_read.h"

#include "zmprov/engine/value/row_store.h"

namespace zm {

void SetImageState(RowBuffer& row, uint8_t slot, uint16_t state) {
  auto image = row.Image();
  image[kImageSlotOffset] = slot;
  image[kImageStateOffset] = static_cast<uint8_t>(state & 0xFF);
  image[kImageStateOffset + 1] = static_cast<uint8_t>(state >> 8);
}

uint8_t ImageSlot(const RowBuffer& row) { return row.Image()[kImageSlotOffset]; }

uint16_t ImageState(const RowBuffer& row) {
  const auto image = row.Image();
  return static_cast<uint16_t>(image[kImageStateOffset] | (image[kImageStateOffset + 1] << 8));
}

bool ReadRowDirect(RowDirectory& directory, uint32_t row, RowBuffer& out, size_t columns) {
  uint16_t word = 0;
  const uint32_t record = directory.Lookup(row, &word);
  if (record == 0) return false;
  return ReadRowRecord(directory.Storage(), record, word, out, columns);
}

bool ReadRowRecord(DatabaseStorage& storage, uint32_t record, uint16_t word, RowBuffer& out,
                   size_t columns, RecordPageHint* hint) {
  if (record == 0) return false;
  if (!(hint != nullptr ? LoadRow(out, storage, record, columns, *hint)
                        : LoadRow(out, storage, record, columns))) {
    return false;
  }
  SetImageState(out, SlotOfWord(word), StateOfWord(word));
  return true;
}

}  // namespace zm
