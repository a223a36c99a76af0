#pragma once

#include <string>

namespace platform::database {

// The file names (no folder) of the running executable and of the library or program that
// holds this code; empty when the system does not say.
std::u16string ExecutableFileName();
std::u16string OwnModuleFileName();

}  // namespace platform::database
