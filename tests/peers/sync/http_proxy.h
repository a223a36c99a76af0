#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/loopback/loopback_server.h"

namespace qv_peers {

// A loopback HTTP proxy for the synchronization tests: requests in absolute form and CONNECT
// tunnels both go to 127.0.0.1 at the port the request names, and the bytes are piped both
// ways from then on. With a user it first answers 407 until proxy credentials come: Basic, or
// Digest when digest is set.
class HttpProxy {
 public:
  explicit HttpProxy(std::string user = {}, bool digest = false);
  ~HttpProxy();

  uint16_t Port() const { return server_->Port(); }
  // The request heads the proxy answered or forwarded, first of each connection and refused.
  std::vector<std::string> Heads();

 private:
  void Serve(PeerConnection& peer);

  std::string user_;
  bool digest_;
  std::mutex lock_;
  std::vector<std::string> heads_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace qv_peers
