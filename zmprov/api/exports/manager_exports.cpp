// The manager family: work on a database that needs no connection of the caller's.

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/export_frame.h"
#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"

namespace zm::api {
namespace {

// Runs body with an SQLCA of its own, attached for the call; a non-zero status goes into the
// record (warnings too), and the result is body's.
template <typename Body>
bool WithTemporarySqlca(ErrorRecord& record, Body body) {
  record = ErrorRecord{};
  if (!runtime::ManagerCheckInit(record)) return false;
  SQLCA sqlca{};
  if (!runtime::AttachSqlca(sqlca)) {
    CopySqlcaToErrorRecord(record, sqlca);
    return false;
  }
  const bool ok = body(sqlca);
  if (sqlca.sqlcode != 0) CopySqlcaToErrorRecord(record, sqlca);
  runtime::DetachSqlca(sqlca);
  return ok;
}

}  // namespace
}  // namespace zm::api

extern "C" {

int32_t ZMNativeDBMgrDropDatabase(const char16_t* connection_string, int32_t* sqlcode,
                                  char16_t* error_text) {
  return zm::api::NoThrow<int32_t>(0, [&] {
    zm::ErrorRecord record;
    const bool ok = zm::api::WithTemporarySqlca(record, [&](zm::SQLCA& sqlca) {
      return zm::runtime::RuntimeDropDatabaseWide(sqlca, connection_string);
    });
    zm::api::ReportRecord(record, sqlcode, error_text);
    return ok ? zm::api::kExportTrue : zm::api::kExportFalse;
  });
}

void ZMNativeDBMgrSignalSyncIsComplete(void) {}

}  // extern "C"
