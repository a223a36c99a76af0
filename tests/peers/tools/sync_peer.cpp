// The loopback synchronization server as a program, for the demo: it relays rows between the
// databases that synchronize with it (see RelayScript), serves on a free port of 127.0.0.1,
// prints "port N" on its first line and stops when its standard input closes. With
// --cut-kept-download N the first download of a request that keeps partial downloads breaks off
// after N bytes, as when the network fails. The line "rows" on its input prints the number of
// rows it holds.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "tests/peers/sync/relay_script.h"
#include "tests/peers/sync/sync_server.h"

int main(int argc, char** argv) {
  auto relay = std::make_shared<qv_peers::RelayScript>();
  if (argc > 2 && std::string(argv[1]) == "--cut-kept-download") {
    relay->CutNextKeptDownload(std::stoul(argv[2]));
  }
  qv_peers::SyncServer server([relay](const qv_peers::SyncRecord& r) { return (*relay)(r); });
  std::printf("port %u\n", static_cast<unsigned>(server.Port()));
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "rows") {
      std::printf("rows %zu\n", relay->RowCount());
      std::fflush(stdout);
    }
  }
  return 0;
}
