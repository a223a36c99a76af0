#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zmprov/sync/exchange/sync_info.h"

namespace zm::sync {

// The request record with UTF-16 texts; the stream word stays narrow. The same fields and
// result fields as SyncInfoRecord; init_verify holds the record's own address once initialised.
struct SyncInfoRecordWide {
  const char16_t* user_name = nullptr;
  const char16_t* password = nullptr;
  const char16_t* new_password = nullptr;
  const char16_t* script_version = nullptr;
  const char* stream = nullptr;
  const char16_t* stream_parms = nullptr;
  SyncObserver observer = nullptr;
  void* user_data = nullptr;
  uint8_t upload_only = 0;
  uint8_t download_only = 0;
  uint8_t send_download_ack = 0;
  uint8_t send_column_names = 0;
  uint8_t ping = 0;
  uint8_t auth_parm_count = 0;
  const char16_t** auth_parms = nullptr;
  uint8_t keep_partial_download = 0;
  uint8_t continue_download = 0;
  const char16_t* publications = nullptr;
  const char16_t* additional_parms = nullptr;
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

void SyncInfoInit(SyncInfoRecordWide& record);

// A narrow copy of a wide record that owns its texts: names, values and publications in the
// database character set, the stream parameters in the ANSI code page.
struct NarrowSyncInfo {
  SyncInfoRecord record;
  std::vector<std::string> texts;
  std::vector<const char*> auth_pointers;
};
std::unique_ptr<NarrowSyncInfo> SyncInfoFromWide(const SyncInfoRecordWide& wide);

// Copies the result fields of a narrow record back into the caller's wide record.
void SyncInfoCopyTail(SyncInfoRecordWide& wide, const SyncInfoRecord& narrow);

}  // namespace zm::sync
