#pragma once

#include "zmprov/engine/error/sqlca.h"

namespace zm::runtime {

// The process's engine, made ready when the library loads and closed when it unloads. The
// manager's own SQLCA is the first engine user, so the engine lives as long as the library.

// Attaches the manager's SQLCA. False when already done or when attaching fails.
bool EngineInit();
// Detaches it again when initialised; the engine's globals are cleared with its last user.
void EngineFini();
bool EngineInitialised();
// The SQLCA under which work without a connection runs.
SQLCA& ManagerSqlca();

// Told of every status the engine records, on the thread that raised it with the engine lock
// held; the answer goes back to the engine (2 after -974 or -975 asks for a retry).
using ManagerErrorCallback = int32_t (*)(const ErrorRecord* record, void* user_data);
// Only when initialised: installs the callback, or removes it for a null one.
void SetManagerErrorCallback(ManagerErrorCallback callback, void* user_data);
// Init and Fini both clear it: a callback does not outlive the engine that it was set for.

// An SQLCA of a program's own, attached with the SQL layer's hooks in place (sqlca_registry.h),
// and detached again.
bool RuntimeAttach(SQLCA& sqlca);
void RuntimeDetach(SQLCA& sqlca);

// True when initialised; else the record gets -739 (not initialised).
bool ManagerCheckInit(ErrorRecord& record);

}  // namespace zm::runtime
