#include "zmprov/sync/exchange/sync_info.h"

#include <algorithm>
#include <iterator>

namespace zm::sync {

void SyncInfoInit(SyncInfoRecord& record) {
  record = SyncInfoRecord{};
  record.send_column_names = 1;
  record.init_verify = &record;
}

void SyncInfoClearResult(SyncInfoRecord& record) {
  record.stream_error_code = 0;
  record.stream_error_system = 0;
  std::fill(std::begin(record.stream_error_parms), std::end(record.stream_error_parms), '\0');
  record.upload_ok = 0;
  record.ignored_rows = 0;
  record.auth_status = 0;
  record.auth_value = 0;
  record.partial_download_kept = 0;
}

}  // namespace zm::sync
