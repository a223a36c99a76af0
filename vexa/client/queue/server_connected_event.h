#pragma once

#include "vexa/core/sync/locks.h"

namespace vo {

// Set while the server queue holds a working session; the client queue sends only while it is
// set. One manual-reset event for the whole process.
CvoEvent& ServerConnectedEvent();

}  // namespace vo
