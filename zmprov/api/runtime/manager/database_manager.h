#pragma once

#include <cstdint>

#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/api/runtime/validate/validation.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/engine/provider/external_provider.h"

namespace zm::runtime {

// Work on databases that needs no connection of the caller's: create, drop and validate by
// connection string, and the process-wide error callback. Each takes the caller's record, which
// it zeroes first, and reports -739 until the engine is initialised (engine_manager.h). The
// connection strings are UTF-16 and go to the ANSI code page. Any non-zero status (warnings
// too) goes into the record, while the result says whether the work succeeded.

// The two checks that the exported validation functions offer: the full one reads every page
// and checks the tables with their indexes; the quick one checks the tables with their indexes
// and reads no page for its own sake. Either bit of kValidateTables asks for the table check.
inline constexpr uint16_t kValidateTableBit = 1;
inline constexpr uint16_t kFullValidation = kValidateTables | kValidatePages;
inline constexpr uint16_t kQuickValidation = kValidateSkipPageStructure | kValidateTableBit;

// Creates and starts the database and connects to it, then closes that connection again (a
// database stops with its last connection). creation may be null: the creation parameters are
// then read from parameters.
bool ManagerCreateDatabase(const char16_t* parameters, const char16_t* creation,
                           ErrorRecord& record);
// -651 while the database runs.
bool ManagerDropDatabase(const char16_t* parameters, ErrorRecord& record);
// The validation of the whole database the parameters name (validation.h).
bool ManagerValidateDatabase(const char16_t* parameters, uint16_t options,
                             ValidationCallback callback, void* user_context, ErrorRecord& record);

// Binds an external encryption provider that the program lends as a table of entry points
// (external_provider.h: version 1.10, -1740 otherwise; a missing required entry, or one of a
// pair alone, is -621 with its name), then creates its environment from the option text
// (null: no parameters). Runs under the manager's SQLCA; its failure goes into the record. A
// provider bound already stays.
bool RegisterEncryptionProvider(const ExternalProviderEntries* entries, const char* parameters,
                                ErrorRecord& record);
// The same with the option text in UTF-16, converted to the ANSI code page first.
bool RegisterEncryptionProviderWide(const ExternalProviderEntries* entries,
                                    const char16_t* parameters, ErrorRecord& record);

// Clears the record and sets the code without parameters.
void SetErrorRecordCode(ErrorRecord& record, SqlCode code);
// The SQLCA's status into the record.
void CopyErrorToRecord(ErrorRecord* record, const SQLCA* sqlca);

}  // namespace zm::runtime
