// The manager family's create and validate: each runs one manager operation and reports its
// record through the out-arguments.

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/export_frame.h"
#include "zmprov/api/runtime/manager/database_manager.h"

extern "C" {

int32_t ZMNativeDBMgrCreateDatabase(const char16_t* connection_string,
                                    const char16_t* creation_string, int32_t* sqlcode,
                                    char16_t* error_text) {
  return zm::api::NoThrow<int32_t>(0, [&] {
    zm::ErrorRecord record;
    const bool ok = zm::runtime::ManagerCreateDatabase(connection_string, creation_string, record);
    zm::api::ReportRecord(record, sqlcode, error_text);
    return ok ? zm::api::kExportTrue : zm::api::kExportFalse;
  });
}

int32_t ZMNativeDBMgrValidateDatabase(const char16_t* connection_string, int32_t full_check,
                                      int32_t* sqlcode, char16_t* error_text) {
  return zm::api::NoThrow<int32_t>(0, [&] {
    zm::ErrorRecord record;
    const bool ok = zm::runtime::ManagerValidateDatabase(
        connection_string,
        full_check != 0 ? zm::runtime::kFullValidation : zm::runtime::kQuickValidation, nullptr,
        nullptr, record);
    zm::api::ReportRecord(record, sqlcode, error_text);
    return ok ? zm::api::kExportTrue : zm::api::kExportFalse;
  });
}

}  // extern "C"
