#pragma once

#include "zmprov/engine/provider/hdci_interface.h"

namespace zm {

// The FIPS encryption library: a plug-in with the HDCI block-encrypter entry points that seals
// the pages of a database created with fips. It is loaded by its fixed name from beside the
// library, once per process, and goes with the last engine user. Its keys are made in the
// engine's own crypto context; it has no environment or error records of its own. Runs under
// the engine lock and reports through the current SQLCA.

// The library's name, for messages.
inline constexpr const char* kFipsLibraryName = "zmfips16.dll";

// Loads and binds the library on first use: -620 with its name when it cannot be loaded, -1740
// when its version is not 1.10, -621 naming an entry point that is missing. On success fills
// the two records.
bool BindFipsProvider(HdciBlockEncrypterIface& block, HdciBlockEncrypterSessionIface& session);
// Lets the library go. Runs when the last engine user leaves.
void UnloadFipsProvider();

// The context in which the engine's own providers make their keys.
void* BuiltinCryptoContext();

}  // namespace zm
