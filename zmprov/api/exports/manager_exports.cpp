// The manager family: work on a database that needs no connection of the caller's.

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/export_frame.h"
#include "zmprov/api/runtime/manager/database_manager.h"

extern "C" {

int32_t ZMNativeDBMgrDropDatabase(const char16_t* connection_string, int32_t* sqlcode,
                                  char16_t* error_text) {
  return zm::api::NoThrow<int32_t>(0, [&] {
    zm::ErrorRecord record;
    const bool ok = zm::runtime::ManagerDropDatabase(connection_string, record);
    zm::api::ReportRecord(record, sqlcode, error_text);
    return ok ? zm::api::kExportTrue : zm::api::kExportFalse;
  });
}

void ZMNativeDBMgrSignalSyncIsComplete(void) {}

}  // extern "C"
