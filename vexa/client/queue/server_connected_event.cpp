#include "vexa/client/queue/server_connected_event.h"

namespace vo {

CvoEvent& ServerConnectedEvent() {
  static CvoEvent event(true, false);
  return event;
}

}  // namespace vo
