#include "zmprov/engine/value/row_store.h"

#include <cstring>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {

uint32_t StoreRow(const RowBuffer& row, DatabaseStorage& storage) {
  const PackedRow packed(row);
  const std::span<const uint8_t> bytes = packed.Bytes();
  if (bytes.empty() || ErrorPending()) return 0;
  RecordPin pin;
  const uint32_t record = storage.AllocateRecord(kTableObjectBase + row.Layout().table_id,
                                                 static_cast<uint32_t>(bytes.size()), pin);
  if (record == 0) return 0;
  const bool fits = pin.length >= bytes.size();
  if (fits) std::memcpy(pin.data, bytes.data(), bytes.size());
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

}  // namespace zm
