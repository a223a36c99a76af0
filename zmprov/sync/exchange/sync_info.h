#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zm::sync {

struct SyncStatus;
// The progress listener of a synchronization: called with the status record on the
// synchronizing thread.
using SyncObserver = void (*)(SyncStatus* status);

inline constexpr size_t kStreamErrorParmsSize = 80;

// A synchronization request and, after it ran, its result fields, over the character type of
// its texts: narrow texts are in the database character set, UTF-16 ones are converted before
// the request runs. The stream word is always narrow. The record points at its texts and owns
// none. A record is usable only after SyncInfoInit, which makes init_verify point at the record.
template <typename Char>
struct BasicSyncInfoRecord {
  const Char* user_name = nullptr;
  const Char* password = nullptr;
  const Char* new_password = nullptr;
  const Char* script_version = nullptr;
  const char* stream = nullptr;
  const Char* stream_parms = nullptr;
  SyncObserver observer = nullptr;
  void* user_data = nullptr;
  uint8_t upload_only = 0;
  uint8_t download_only = 0;
  uint8_t send_download_ack = 0;
  uint8_t send_column_names = 0;
  uint8_t ping = 0;
  uint8_t auth_parm_count = 0;
  const Char** auth_parms = nullptr;
  uint8_t keep_partial_download = 0;
  uint8_t continue_download = 0;
  const Char* publications = nullptr;
  const Char* additional_parms = nullptr;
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

using SyncInfoRecord = BasicSyncInfoRecord<char>;
using SyncInfoRecordWide = BasicSyncInfoRecord<char16_t>;

// Zeroes the record, sets send_column_names and the check word.
template <typename Char>
void SyncInfoInit(BasicSyncInfoRecord<Char>& record) {
  record = BasicSyncInfoRecord<Char>{};
  record.send_column_names = 1;
  record.init_verify = &record;
}

template <typename Char>
bool SyncInfoInitialised(const BasicSyncInfoRecord<Char>& record) {
  return record.init_verify == &record;
}

// Copies the result fields from one record into another, of either character type.
template <typename To, typename From>
void SyncInfoCopyResult(BasicSyncInfoRecord<To>& to, const BasicSyncInfoRecord<From>& from) {
  to.stream_error_code = from.stream_error_code;
  to.stream_error_system = from.stream_error_system;
  std::copy(std::begin(from.stream_error_parms), std::end(from.stream_error_parms),
            std::begin(to.stream_error_parms));
  to.upload_ok = from.upload_ok;
  to.ignored_rows = from.ignored_rows;
  to.auth_status = from.auth_status;
  to.auth_value = from.auth_value;
  to.partial_download_kept = from.partial_download_kept;
}

// Clears the result fields before a synchronization.
template <typename Char>
void SyncInfoClearResult(BasicSyncInfoRecord<Char>& record) {
  SyncInfoCopyResult(record, BasicSyncInfoRecord<Char>{});
}

}  // namespace zm::sync
