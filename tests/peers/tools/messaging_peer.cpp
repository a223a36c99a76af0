// The loopback messaging server as a program, for the examples and the demo: it serves on a
// free port of 127.0.0.1, prints "port N" on its first line and stops when its standard input
// closes. By default it echoes every request's body; with --object-calls it answers object calls
// (the internal objects' "Echo" among them) and the client's polls, as a messaging server does.
// The lines "down" and "up" on its input take it out of reach and bring it back.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "tests/peers/messaging/messaging_server.h"
#include "tests/peers/messaging/object_calls.h"
#include "tests/peers/messaging/server_queue_peer.h"

int main(int argc, char** argv) {
  const bool object_calls = argc > 1 && std::string(argv[1]) == "--object-calls";
  qv_peers::MessagingServer server;
  std::unique_ptr<qv_peers::ObjectCallServer> calls;
  std::unique_ptr<qv_peers::ServerQueuePeer> polls;
  if (object_calls) {
    calls = std::make_unique<qv_peers::ObjectCallServer>(server);
    polls = std::make_unique<qv_peers::ServerQueuePeer>(*calls);
  }
  std::printf("port %u\n", static_cast<unsigned>(server.Port()));
  std::fflush(stdout);
  // "down": every request is read and its connection dropped unanswered, as when the server
  // is unreachable; "up": answers again.
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "down") {
      qv_peers::ScriptedAnswer unreachable;
      unreachable.close_without_answer = true;
      server.SetDefault(unreachable);
    } else if (line == "up") {
      server.SetDefault({});
    }
  }
  return 0;
}
