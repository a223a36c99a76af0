// The loopback messaging server as a program, for the examples and the demo: it serves on a
// free port of 127.0.0.1, prints "port N" on its first line, echoes every request's body and
// stops when its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/peers/messaging/messaging_server.h"

int main() {
  qv_peers::MessagingServer server;
  std::printf("port %u\n", static_cast<unsigned>(server.Port()));
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
