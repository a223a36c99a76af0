#pragma once

// The plug-in interface records are the engine's: its encryption provider speaks them too.
#include "zmprov/engine/provider/hdci_interface.h"
