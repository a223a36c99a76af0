// Loading the library readies the engine; unloading it closes the engine again. Loading
// reports nothing: when the engine cannot start, the manager functions report -739.

#include "zmprov/api/exports/load_hooks.h"
#include "zmprov/api/runtime/engine_manager.h"

namespace {

__attribute__((constructor)) void LoadLibrary() {
  zm::api::InstallLoadHooks();
  zm::runtime::EngineInit();
}

__attribute__((destructor)) void UnloadLibrary() { zm::runtime::EngineFini(); }

}  // namespace
