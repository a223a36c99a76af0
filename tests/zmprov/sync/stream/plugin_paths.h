#pragma once

#include <string>

#include "platform/library.h"

namespace zm::sync::testing {

// The plug-ins are built beside libzmprov.so; a test program lives in the folder next to it.
inline std::string PluginPath(const char* file) {
  return (platform::ExecutablePath().parent_path().parent_path() / "lib" / file).string();
}

}  // namespace zm::sync::testing
