#pragma once

#include <memory>

#include "tests/peers/messaging/messaging_server.h"
#include "tests/peers/messaging/object_calls.h"
#include "tests/peers/messaging/server_queue_peer.h"
#include "tests/vexa/api/library/library_fixture.h"

namespace vexa_library_test {

// The library and a messaging server on this machine that answers object calls and keeps a
// queue for the client to poll. The client shuts down before the server stops.
class ServedLibraryTest : public LibraryTest {
 protected:
  void TearDown() override {
    DLL_shutdownClient();
    server_.reset();
  }

  // The server stops first, in TearDown: its connection threads use the two halves below.
  std::unique_ptr<qv_peers::MessagingServer> server_ =
      std::make_unique<qv_peers::MessagingServer>();
  qv_peers::ObjectCallServer calls_{*server_};
  qv_peers::ServerQueuePeer peer_{calls_};
};

}  // namespace vexa_library_test
