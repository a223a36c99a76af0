#pragma once

#include "zmprov/engine/provider/plugin_parms.h"

namespace zm::sync {
using zm::PluginParms;
}  // namespace zm::sync
