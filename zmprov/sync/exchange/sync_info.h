#pragma once

#include <cstddef>
#include <cstdint>

namespace zm::sync {

struct SyncStatus;
// The progress listener of a synchronization: called with the status record on the
// synchronizing thread.
using SyncObserver = void (*)(SyncStatus* status);

inline constexpr size_t kStreamErrorParmsSize = 80;

// A synchronization request and, after it ran, its result fields. Texts are in the database
// character set (the stream word is always narrow); the record points at them and owns none.
// A record is usable only after SyncInfoInit, which makes init_verify point at the record.
struct SyncInfoRecord {
  const char* user_name = nullptr;
  const char* password = nullptr;
  const char* new_password = nullptr;
  const char* script_version = nullptr;
  const char* stream = nullptr;
  const char* stream_parms = nullptr;
  SyncObserver observer = nullptr;
  void* user_data = nullptr;
  uint8_t upload_only = 0;
  uint8_t download_only = 0;
  uint8_t send_download_ack = 0;
  uint8_t send_column_names = 0;
  uint8_t ping = 0;
  uint8_t auth_parm_count = 0;
  const char** auth_parms = nullptr;
  uint8_t keep_partial_download = 0;
  uint8_t continue_download = 0;
  const char* publications = nullptr;
  const char* additional_parms = nullptr;
  // Result fields.
  uint32_t stream_error_code = 0;
  uint32_t stream_error_system = 0;
  char stream_error_parms[kStreamErrorParmsSize] = {};
  uint8_t upload_ok = 0;
  uint8_t ignored_rows = 0;
  uint16_t auth_status = 0;
  uint32_t auth_value = 0;
  uint8_t partial_download_kept = 0;
  const void* init_verify = nullptr;
};

// Zeroes the record, sets send_column_names and the check word.
void SyncInfoInit(SyncInfoRecord& record);
inline bool SyncInfoInitialised(const SyncInfoRecord& record) {
  return record.init_verify == &record;
}
// Clears the result fields before a synchronization.
void SyncInfoClearResult(SyncInfoRecord& record);

}  // namespace zm::sync
