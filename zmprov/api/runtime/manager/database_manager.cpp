#include "zmprov/api/runtime/manager/database_manager.h"

#include <string>

#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

// Runs body with an SQLCA of its own, attached for the call; a non-zero status goes into the
// record, and the result is body's.
template <typename Body>
bool WithTemporarySqlca(ErrorRecord& record, Body body) {
  record = ErrorRecord{};
  if (!ManagerCheckInit(record)) return false;
  SQLCA sqlca{};
  if (!AttachSqlca(sqlca)) {
    CopyErrorToRecord(&record, &sqlca);
    return false;
  }
  const bool ok = body(sqlca);
  if (sqlca.sqlcode != 0) CopyErrorToRecord(&record, &sqlca);
  DetachSqlca(sqlca);
  return ok;
}

}  // namespace

bool ManagerCreateDatabase(const char16_t* parameters, const char16_t* creation,
                           ErrorRecord& record) {
  return WithTemporarySqlca(record, [&](SQLCA& sqlca) {
    const int32_t slot = RuntimeCreateDatabaseWide(sqlca, parameters, creation);
    if (slot == kNoSlot) return false;
    // The create's own status (a warning) is what the caller learns; the close adds a failure.
    ErrorRecord created;
    CopySqlcaToErrorRecord(created, sqlca);
    RuntimeDisconnectSlot(sqlca, static_cast<uint8_t>(slot));
    if (sqlca.sqlcode >= 0) CopyErrorRecordToSqlca(sqlca, created);
    return true;
  });
}

bool ManagerDropDatabase(const char16_t* parameters, ErrorRecord& record) {
  return WithTemporarySqlca(
      record, [&](SQLCA& sqlca) { return RuntimeDropDatabaseWide(sqlca, parameters); });
}

bool ManagerValidateDatabase(const char16_t* parameters, uint16_t options,
                             ValidationCallback callback, void* user_context, ErrorRecord& record) {
  return WithTemporarySqlca(record, [&](SQLCA& sqlca) {
    // A null string would mean the current connection, which this SQLCA never has.
    static constexpr char16_t kNoParameters[] = u"";
    return ValidateDatabaseWide(sqlca, parameters != nullptr ? parameters : kNoParameters, 0,
                                options, callback, user_context);
  });
}

bool RegisterEncryptionProvider(const ExternalProviderEntries* entries, const char* parameters,
                                ErrorRecord& record) {
  record = ErrorRecord{};
  if (!ManagerCheckInit(record)) return false;
  SQLCA& sqlca = ManagerSqlca();
  bool ok = false;
  {
    EngineLockGuard lock(sqlca);
    // A lent table names no library: messages name the entry alone.
    static const ExternalProviderEntries kNone{};
    const bool was_bound = ExternalProviderBound();
    ok = BindExternalEncryptionProvider(entries != nullptr ? *entries : kNone, std::string()) &&
         ConfigureEncryptionProvider(parameters);
    // A provider that could not be configured serves no database yet: it goes again.
    if (!ok && !was_bound) UnloadExternalEncryptionProvider();
  }
  if (!ok) CopyErrorToRecord(&record, &sqlca);
  return ok;
}

bool RegisterEncryptionProviderWide(const ExternalProviderEntries* entries,
                                    const char16_t* parameters, ErrorRecord& record) {
  const AnsiCopy text(parameters);
  return RegisterEncryptionProvider(entries, text.CStr(), record);
}

void SetErrorRecordCode(ErrorRecord& record, SqlCode code) {
  record = ErrorRecord{};
  record.sqlcode = ToInt(code);
}

void CopyErrorToRecord(ErrorRecord* record, const SQLCA* sqlca) {
  if (record != nullptr && sqlca != nullptr) CopySqlcaToErrorRecord(*record, *sqlca);
}

}  // namespace zm::runtime
