#include "zmprov/api/runtime/validate/validation.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/started_databases.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/crc32.h"
#include "zmprov/engine/index/index_tree.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/storage/page_header.h"
#include "zmprov/engine/storage/page_map.h"

namespace zm::runtime {
namespace {

constexpr uint32_t kProgressEvery = 128;
constexpr uint32_t kFirstPage = 1;
constexpr int32_t kFirstFailureStatus = 100;
constexpr int32_t kLastFailureStatus = 199;
constexpr size_t kCheckWordBytes = 4;
constexpr uint16_t kLastCheckedTableId = 32767;

bool IsFailureStatus(int32_t status) {
  return status >= kFirstFailureStatus && status <= kLastFailureStatus;
}

void SetStatus(ValidationStatus& record, int32_t status) {
  record.report.status = status;
  record.report.param_count = 0;
}

bool ReportPlain(ValidationStatus& record, int32_t status) {
  SetStatus(record, status);
  return ReportValidationStatus(record);
}

// One page, read as stored: its check word, its number and, unless skipped, the structure of a
// record page. Damage raises -305 and marks the database failing.
bool ValidatePage(DatabaseStorage& storage, uint32_t page, std::vector<std::byte>& buffer,
                  ValidationStatus& record) {
  if (!storage.ReadStoredPage(page, buffer)) {
    if (!ErrorPending()) RaiseStorageFailure(static_cast<int32_t>(StorageReason::kStrayCheckWord));
    return false;
  }
  record.report.status = kValidationCheckingPage;
  PageHeader header(buffer);
  const bool sound =
      header.Has(PageHeader::kChecksummed)
          ? header.CheckWord() == Crc32(std::span<const std::byte>(buffer).subspan(kCheckWordBytes))
          : header.CheckWord() == 0;
  if (!sound) {
    RaiseStorageFailure(static_cast<int32_t>(header.Has(PageHeader::kChecksummed)
                                                 ? StorageReason::kPageCrc
                                                 : StorageReason::kStrayCheckWord));
    return false;
  }
  if (header.Number() != page) {
    RaiseStorageFailure(static_cast<int32_t>(StorageReason::kStrayCheckWord));
    return false;
  }
  if ((record.options & kValidateSkipPageStructure) != 0) return true;
  record.report.status = kValidationCheckingPageStructure;
  if (header.Kind() != PageHeader::kRecordKind) return true;
  PagePin pin;
  if (!storage.ReadPageForCheck(page, pin)) return false;
  const bool ok = storage.CheckPageStructure(pin);
  storage.UnpinPage(pin);
  return ok && !ErrorPending();
}

// The index check of one table: status 20 with its name, then 21 and the check for each index.
bool ValidateTableIndexes(DatabaseObject& database, TableDefinition& table,
                          ValidationStatus& record) {
  ClearValidationParams(record);
  record.report.status = kValidationTable;
  AddValidationStringParam(record, table.name);
  if (!ReportValidationStatus(record)) return false;
  if (!database.OpenTableStorage(table)) return false;
  const uint32_t rows = table.Directory().CountEntries();
  if (ErrorPending()) return false;
  for (IndexDefinition& index : table.indexes) {
    if (index.tree == nullptr) continue;
    ClearValidationParams(record);
    record.report.status = kValidationIndex;
    AddValidationStringParam(record, index.name);
    if (!ReportValidationStatus(record)) return false;
    bool reported = false;
    const bool sound =
        ValidateIndex(*index.tree, rows, [&](int32_t code, int32_t detail, uint32_t) {
          reported = true;
          ReportValidationFailure(record, ToSqlCode(code), detail);
        });
    if (!sound || reported || ErrorPending()) return false;
  }
  return true;
}

bool ValidateTables(DatabaseObject& database, uint32_t table_plus_one, ValidationStatus& record) {
  if (table_plus_one != 0) {
    TableDefinition* table = database.Table(static_cast<uint16_t>(table_plus_one - 1));
    if (table == nullptr) {
      SetError(SqlCode::kTableNotFound);
      return false;
    }
    return ValidateTableIndexes(database, *table, record);
  }
  for (uint16_t id = 0; id < database.UserTableCount() && id <= kLastCheckedTableId; ++id) {
    TableDefinition* table = database.Table(id);
    if (table == nullptr) continue;
    if (!ValidateTableIndexes(database, *table, record)) return false;
  }
  return !ErrorPending();
}

ValidationStatus MakeRecord(uint16_t options, ValidationCallback callback, void* user_context) {
  ValidationStatus record;
  record.options = options;
  record.callback = callback;
  record.report.user_context = user_context;
  return record;
}

// The page check of the database the parameters name: through its own storage when it runs
// (written out first, so that pages only the cache holds do not look damaged), else through
// its files opened for the check alone.
void ValidateNamedPages(const char* parameters, ValidationStatus& record) {
  auto context = std::make_unique<DatabaseFileContext>();
  if (!OpenDatabaseFiles(*context, parameters != nullptr ? parameters : "", nullptr)) {
    ReportPlain(record, kValidationCannotOpenFile);
    return;
  }
  if (const std::optional<uint8_t> index = FindStartedDatabase(*context)) {
    SelectDatabaseIndex(*index);
    DatabaseObject* database = StartedDatabaseAt(*index);
    ReraiseDatabaseFailure();
    if (!ErrorPending() && database->Storage().StorageIsCheckable()) {
      ValidatePages(database->Storage(), record);
    }
    ClearCurrentContext();
    return;
  }
  ClearCurrentContext();
  DatabaseFailureState failure;
  DatabaseStorage storage(failure);
  if (!storage.Start(*context)) {
    ReportPlain(record, kValidationCannotOpenFile);
    return;
  }
  ValidatePages(storage, record);
  storage.Stop();
}

void ValidateNamedTables(SQLCA& sqlca, const char* parameters, uint32_t table_plus_one,
                         ValidationStatus& record) {
  const int32_t slot = RuntimeConnect(sqlca, parameters, nullptr, nullptr, nullptr);
  if (slot == kNoSlot) {
    ReportPlain(record, kValidationCannotConnect);
    return;
  }
  ValidateCurrentDatabase(table_plus_one, record);
  SaveAndClearError();
  RuntimeDisconnectSlot(sqlca, static_cast<uint8_t>(slot));
  // The check's own failure is the one to tell.
  DiscardPendingError();
  RestoreSavedError();
}

}  // namespace

void ClearValidationParams(ValidationStatus& record) {
  record.report.status = 0;
  record.report.param_count = 0;
}

void AddValidationStringParam(ValidationStatus& record, std::string_view text) {
  if (record.report.param_count >= kValidationParams) return;
  ValidationParam& param = record.report.params[record.report.param_count++];
  param = ValidationParam{};
  param.kind = kValidationTextParam;
  std::copy_n(text.data(), std::min(text.size(), kValidationTextBytes), param.text.data());
}

void AddValidationNumberParam(ValidationStatus& record, int32_t number) {
  if (record.report.param_count >= kValidationParams) return;
  ValidationParam& param = record.report.params[record.report.param_count++];
  param = ValidationParam{};
  param.kind = kValidationNumberParam;
  param.number = number;
}

bool ReportValidationStatus(ValidationStatus& record) {
  if (record.callback != nullptr) {
    record.callback(&record.report);
  } else if (IsFailureStatus(record.report.status)) {
    record.report.stop = 1;
  }
  if (ErrorPending()) return false;
  if (record.report.stop != 0) {
    SetStatus(record, kValidationStopped);
    SetError(SqlCode::kInterrupted);
    return false;
  }
  return true;
}

bool ReportValidationFailure(ValidationStatus& record, SqlCode code, int32_t detail) {
  SetErrorInt(code, detail);
  ClearValidationParams(record);
  record.report.status = kValidationFailed;
  AddValidationNumberParam(record, detail);
  return ReportValidationStatus(record);
}

void ReportValidationStart(ValidationStatus& record) {
  if (record.started != 0) return;
  record.started = 1;
  ReportPlain(record, kValidationStarted);
}

void ReportValidationEnd(ValidationStatus& record) {
  ClearValidationParams(record);
  record.report.status = kValidationFinished;
  AddValidationNumberParam(record, engine_context.sqlca->sqlcode);
  // The end is told whatever came before; its answer changes nothing.
  if (record.callback != nullptr) record.callback(&record.report);
}

bool ValidatePages(DatabaseStorage& storage, ValidationStatus& record) {
  record.report.status = kValidationPagesStarted;
  std::vector<std::byte> buffer(storage.PageSize());
  uint32_t count = 0;
  for (uint32_t page = storage.NextAllocatedPage(kFirstPage); page != kNoPage;
       page = storage.NextAllocatedPage(page + 1), ++count) {
    ClearValidationParams(record);
    AddValidationNumberParam(record, static_cast<int32_t>(page));
    if (count % kProgressEvery == 0 && record.callback != nullptr) {
      record.report.status = kValidationPageProgress;
      record.callback(&record.report);
    }
    if (ErrorPending()) break;
    if (record.report.stop != 0) {
      SetStatus(record, kValidationStopped);
      SetError(SqlCode::kInterrupted);
      break;
    }
    if (!ValidatePage(storage, page, buffer, record)) break;
  }
  if (!ErrorPending()) return true;
  // The stage the failure ended is what the caller learns; a page failure at none is 100.
  if (record.report.status < kFirstFailureStatus) SetStatus(record, kValidationFailed);
  ReportValidationStatus(record);
  return false;
}

bool ValidateCurrentDatabase(uint32_t table_plus_one, ValidationStatus& record) {
  DatabaseObject* database = CurrentDatabase();
  if (database == nullptr) {
    SetError(SqlCode::kNotConnected);
    return false;
  }
  if ((record.options & kValidatePages) != 0) {
    ReportValidationStart(record);
    if (!ErrorPending() && database->Storage().StorageIsCheckable()) {
      ValidatePages(database->Storage(), record);
    }
  }
  if (!ErrorPending() && (record.options & kValidateTables) != 0) {
    ReportValidationStart(record);
    if (!ErrorPending()) ValidateTables(*database, table_plus_one, record);
  }
  return !ErrorPending();
}

bool ValidateDatabase(SQLCA& sqlca, const char* parameters, uint32_t table_plus_one,
                      uint16_t options, ValidationCallback callback, void* user_context) {
  EngineLockGuard lock(sqlca);
  ValidationStatus record = MakeRecord(options, callback, user_context);
  if (parameters == nullptr) {
    if (RequireCurrentConnection()) ValidateCurrentDatabase(table_plus_one, record);
  } else {
    ReportValidationStart(record);
    if ((record.options & kValidatePages) != 0 && !ErrorPending()) {
      record.options = static_cast<uint16_t>(record.options & ~kValidatePages);
      ValidateNamedPages(parameters, record);
    }
    if ((record.options & kValidateTables) != 0 && !ErrorPending()) {
      ValidateNamedTables(sqlca, parameters, table_plus_one, record);
    }
  }
  if (record.started != 0) ReportValidationEnd(record);
  return !ErrorPending();
}

bool ValidateDatabaseWithTable(SQLCA& sqlca, const char* parameters, const char* table,
                               uint16_t options, ValidationCallback callback, void* user_context) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return false;
  const uint16_t id = CurrentDatabase()->FindTableOrRaise(table != nullptr ? table : "");
  if (ErrorPending()) return false;
  return ValidateDatabase(sqlca, parameters, static_cast<uint32_t>(id) + 1, options, callback,
                          user_context);
}

bool ValidateDatabaseWide(SQLCA& sqlca, const char16_t* parameters, uint32_t table_plus_one,
                          uint16_t options, ValidationCallback callback, void* user_context) {
  return CallNarrowForm<NarrowTarget::kAnsi>(
      [&](const char* p) {
        return ValidateDatabase(sqlca, p, table_plus_one, options, callback, user_context);
      },
      parameters);
}

bool ValidateDatabaseWithTableWide(SQLCA& sqlca, const char16_t* parameters, const char16_t* table,
                                   uint16_t options, ValidationCallback callback,
                                   void* user_context) {
  // The table name needs the current database's character set: converted under the lock.
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return false;
  const AnsiCopy narrow_parameters(parameters);
  const DatabaseCopy narrow_table(table);
  return ValidateDatabaseWithTable(sqlca, narrow_parameters.CStr(), narrow_table.CStr(), options,
                                   callback, user_context);
}

}  // namespace zm::runtime
