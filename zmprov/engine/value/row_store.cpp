#include "zmprov/engine/value/row_store.h"

#include <cstring>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {

uint32_t StoreRow(const RowBuffer& row, DatabaseStorage& storage) {
  const size_t size = row.Pack(nullptr, 0);
  if (size == 0 || ErrorPending()) return 0;
  RecordPin pin;
  const uint32_t record = storage.AllocateRecord(kTableObjectBase + row.Layout().table_id,
                                                 static_cast<uint32_t>(size), pin);
  if (record == 0) return 0;
  const size_t packed = row.Pack(reinterpret_cast<uint8_t*>(pin.data), pin.length);
  storage.ReleaseRecord(pin);
  if (packed != size) {
    storage.FreeRecord(record);
    return 0;
  }
  return record;
}

uint32_t StorePackedRow(uint16_t table_id, std::span<const uint8_t> packed,
                        DatabaseStorage& storage) {
  if (packed.empty()) return 0;
  RecordPin pin;
  const uint32_t record = storage.AllocateRecord(kTableObjectBase + table_id,
                                                 static_cast<uint32_t>(packed.size()), pin);
  if (record == 0) return 0;
  std::memcpy(pin.data, packed.data(), packed.size());
  storage.ReleaseRecord(pin);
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
  if (!storage.ReadRecordInPlace(record, hint, bytes)) return false;
  return row.UnpackStored({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, columns);
}

}  // namespace zm
