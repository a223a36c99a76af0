#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm::runtime {

// Checking a database for damage: the pages of its file (check word, page number, the structure
// of record pages) and its tables with their indexes. Progress and problems go to an optional
// callback as statuses, which may stop the run.

// Option flags.
inline constexpr uint16_t kValidateTables = 3;
inline constexpr uint16_t kValidatePages = 4;
inline constexpr uint16_t kValidateSkipPageStructure = 0x8000;

// Statuses.
enum ValidationStatusCode : int32_t {
  kValidationStarted = 1,
  kValidationFinished = 2,       // number: the SQLCODE at the end
  kValidationPageProgress = 10,  // number: the page, every 128 pages
  kValidationTable = 20,         // text: the table
  kValidationIndex = 21,         // text: the index
  kValidationFailed = 100,
  kValidationCannotOpenFile = 101,
  kValidationCannotConnect = 102,
  kValidationStopped = 103,
  // Stages of the page check: set as it goes, reported only when a failure ends it there.
  kValidationPagesStarted = 110,
  kValidationCheckingPage = 111,
  kValidationCheckingPageStructure = 112,
  // Index counts and entries (the index check's own failures).
  kValidationIndexCount = 120,
  kValidationIndexEntry = 121,
};

inline constexpr size_t kValidationParams = 5;
inline constexpr size_t kValidationTextBytes = 131;

struct ValidationParam {
  uint8_t kind = 0;  // 0 number, 1 text
  int32_t number = 0;
  std::array<char, kValidationTextBytes + 1> text{};
};
inline constexpr uint8_t kValidationNumberParam = 0;
inline constexpr uint8_t kValidationTextParam = 1;

// What the callback sees: the record from its status on.
struct ValidationReport {
  int32_t status = 0;
  uint8_t stop = 0;
  uint16_t param_count = 0;
  std::array<ValidationParam, kValidationParams> params{};
  void* user_context = nullptr;
};
using ValidationCallback = void (*)(ValidationReport* report);

struct ValidationStatus {
  uint8_t started = 0;
  uint16_t options = 0;
  ValidationReport report;
  ValidationCallback callback = nullptr;
};

// The reporting helpers. ReportValidationStatus calls the callback; without one a status of
// 100 to 199 asks to stop. False when an error is pending; a stop request without one makes
// the status 103 (no parameters) and raises -299.
void ClearValidationParams(ValidationStatus& record);
void AddValidationStringParam(ValidationStatus& record, std::string_view text);
void AddValidationNumberParam(ValidationStatus& record, int32_t number);
bool ReportValidationStatus(ValidationStatus& record);
// Records a failure of the index and row checks (-1185, -1186) with its detail number and
// reports it as status 100; the run goes on where the caller decides.
bool ReportValidationFailure(ValidationStatus& record, SqlCode code, int32_t detail);
void ReportValidationStart(ValidationStatus& record);
void ReportValidationEnd(ValidationStatus& record);

// The page check over a storage; true when every page is sound. Damage is -305 with 200006
// (check word) or 200009 (a check word without checksum, or a wrong page number).
bool ValidatePages(DatabaseStorage& storage, ValidationStatus& record);
// The checks of the current database, for the table id plus one (0: every table).
bool ValidateCurrentDatabase(uint32_t table_plus_one, ValidationStatus& record);

// Validates the database the parameters name (null: the current connection's). A database
// that runs is checked through its own storage; one that does not is opened for the page check
// alone, and started by a connect for the table check. True when no error is pending at the end.
bool ValidateDatabase(SQLCA& sqlca, const char* parameters, uint32_t table_plus_one,
                      uint16_t options, ValidationCallback callback, void* user_context);
// By table name (database character set): -141 for an unknown one.
bool ValidateDatabaseWithTable(SQLCA& sqlca, const char* parameters, const char* table,
                               uint16_t options, ValidationCallback callback, void* user_context);
// UTF-16 twins: the parameters to the ANSI code page, the table name to the database's.
bool ValidateDatabaseWide(SQLCA& sqlca, const char16_t* parameters, uint32_t table_plus_one,
                          uint16_t options, ValidationCallback callback, void* user_context);
bool ValidateDatabaseWithTableWide(SQLCA& sqlca, const char16_t* parameters, const char16_t* table,
                                   uint16_t options, ValidationCallback callback,
                                   void* user_context);

}  // namespace zm::runtime
