#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zmprov/sync/exchange/sync_info.h"

namespace zm::sync {

// A narrow copy of a wide record that owns its texts: names, values and publications in the
// database character set, the stream parameters in the ANSI code page.
struct NarrowSyncInfo {
  SyncInfoRecord record;
  std::vector<std::string> texts;
  std::vector<const char*> auth_pointers;
};
std::unique_ptr<NarrowSyncInfo> SyncInfoFromWide(const SyncInfoRecordWide& wide);

}  // namespace zm::sync
