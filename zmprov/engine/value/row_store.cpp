/*
 * Moves rows between their image and the records of the table's storage object. Storing packs the
 * row, asks for a record of that size and copies the bytes in; loading hands the record's bytes to
 * the row's unpacking. Record id 0 stands for failure throughout.
 */
#include "zmprov/engine/value/row_store.h"

#include <cstring>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {

uint32_t StoreRow(const RowBuffer& row, DatabaseStorage& storage) {
  const PackedRow packed(row);
  if (ErrorPending()) return 0;
  return StorePackedRow(row.Layout().table_id, packed.Bytes(), storage);
}

uint32_t StorePackedRow(uint16_t table_id, std::span<const uint8_t> packed,
                        DatabaseStorage& storage) {
  if (packed.empty()) return 0;
  RecordPin pin;
  const uint32_t record = storage.AllocateRecord(kTableObjectBase + table_id,
                                                 static_cast<uint32_t>(packed.size()), pin);
  if (record == 0) return 0;
  const bool fits = pin.length >= packed.size();
  if (fits) std::memcpy(pin.data, packed.data(), packed.size());
  // The pin is given back on both outcomes and before the record is freed. A record too small for
  // the row is freed so that it does not stay allocated without content.
  storage.ReleaseRecord(pin);
  if (!fits) {
    storage.FreeRecord(record);
    return 0;
  }
  return record;
}

bool LoadRow(RowBuffer& row, DatabaseStorage& storage, uint32_t record, size_t columns) {
  RecordPin pin;
  if (storage.GetRecord(record, false, pin) == nullptr) return false;
  const bool ok =
      row.UnpackStored({reinterpret_cast<const uint8_t*>(pin.data), pin.length}, columns);
  storage.ReleaseRecord(pin);
  return ok;
}

bool LoadRow(RowBuffer& row, DatabaseStorage& storage, uint32_t record, size_t columns,
             RecordPageHint& hint) {
  std::span<const std::byte> bytes;
  // This path takes no RecordPin, so it has nothing to release itself.
  if (!storage.ReadRecordInPlace(record, hint, bytes)) return false;
  return row.UnpackStored({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, columns);
}

}  // namespace zm
