#include "vexa/client/queue/server_connected_event.h"

namespace vo {

// Kept for the whole process: the client-queue thread may still wait on it while the process
// ends without the client having been shut down, and an event destroyed under a waiter never
// lets the process finish.
CvoEvent& ServerConnectedEvent() {
  static CvoEvent* const event = new CvoEvent(true, false);
  return *event;
}

}  // namespace vo
