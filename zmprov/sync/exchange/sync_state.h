#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "zmprov/engine/datetime/timestamp.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/sync/exchange/sync_info.h"

namespace zm {
class DatabaseObject;
}

namespace zm::sync {

// What a database keeps between synchronizations: the result of the last one ("SyncState")
// and the resume position of a kept partial download ("RestartState"), both serial streams in
// the catalog (docs/sync-protocol.md). Everything runs under the engine lock with the database
// current.

// The eleven counters of a synchronization's status, in this order.
enum SyncCounter : uint8_t {
  kBytesSent = 0,
  kInsertsSent,
  kUpdatesSent,
  kDeletesSent,
  kBytesReceived,
  kInsertsReceived,
  kUpdatesReceived,
  kEqualRowsReceived,
  kDeletesReceived,
  kMissingDeletesReceived,
  kTruncateDeletesReceived,
  kSyncCounterCount,
};
using SyncCounters = std::array<uint32_t, kSyncCounterCount>;

inline constexpr size_t kAuthMessageLimit = 1024;
inline constexpr size_t kResumeKeySize = 16;

struct SyncStateRecord {
  ErrorRecord error;
  uint32_t stream_error_code = 0;
  uint32_t stream_error_system = 0;
  std::array<char, kStreamErrorParmsSize> stream_error_parms{};
  uint8_t upload_ok = 0;
  uint8_t ignored_rows = 0;
  uint16_t auth_status = 0;
  uint32_t auth_value = 0;
  uint8_t partial_download_kept = 0;
  StoredTimestamp time;
  SyncCounters counters{};
};

struct RestartStateRecord {
  uint16_t key_length = 0;
  std::array<uint8_t, kResumeKeySize> key{};
  uint32_t segment = 0;
  uint16_t offset = 0;
  uint64_t publication_mask = 0;
  uint32_t pending_record = 0;
  uint16_t pending_size = 0;
  uint32_t pending_row = 0;
  uint16_t long_value_index = 0;
  uint16_t long_value_count = 0;
  uint16_t chunk_left = 0;
  uint16_t table_id = 0;
  uint16_t buffer_capacity = 0;
  uint16_t row_size = 0;
  uint8_t checkpoint_store = 0;
  uint32_t download_time_low = 0;
  uint32_t download_time_high = 0;
  uint32_t rows_applied = 0;
  uint32_t rows_announced = 0;
  std::optional<std::string> cookie;

  bool Pending() const { return key_length != 0; }
};

// Each reader zeroes the record first; a missing item leaves its field zero. false when the
// entry is missing. The authentication message goes into message (at most limit - 1 bytes);
// truncated tells whether it was cut.
bool ReadSyncState(DatabaseObject& db, SyncStateRecord& out, std::string* message = nullptr,
                   size_t limit = kAuthMessageLimit + 1, bool* truncated = nullptr);
bool WriteSyncState(DatabaseObject& db, const SyncStateRecord& record, const std::string* message);
bool ReadRestartState(DatabaseObject& db, RestartStateRecord& out);
bool WriteRestartState(DatabaseObject& db, const RestartStateRecord& record);

// Whether a kept partial download waits; with clear, forgets it (the kept flag of the result,
// the resume key and offset). checkpoint_store receives the stored setting.
bool CheckPartialDownload(DatabaseObject& db, bool clear, uint8_t* checkpoint_store = nullptr);

// What one synchronization leaves behind, as SaveSyncResult gathers it.
struct SyncResultToSave {
  const SyncInfoRecord* info = nullptr;
  const SyncCounters* counters = nullptr;
  const std::string* auth_message = nullptr;
  // The resume position of this request; null while the request has neither restored nor
  // rolled back a kept partial download, in which case the stored one and the result fields it
  // is resumed with stay as they are.
  const RestartStateRecord* resume = nullptr;
  bool upload_pending = false;
};
// Writes both entries and the upload-pending flag and commits with a flush, the pending error
// of the synchronization put aside meanwhile (the first error is what the caller sees).
void SaveSyncResult(DatabaseObject& db, const SQLCA& sqlca, const SyncResultToSave& result);

}  // namespace zm::sync
