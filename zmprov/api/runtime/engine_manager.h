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

// An SQLCA of a program's own, attached with the SQL layer's hooks in place (sqlca_registry.h),
// and detached again.
bool RuntimeAttach(SQLCA& sqlca);
void RuntimeDetach(SQLCA& sqlca);

// True when initialised; else the record gets -739 (not initialised).
bool ManagerCheckInit(ErrorRecord& record);

}  // namespace zm::runtime
