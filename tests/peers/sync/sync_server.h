#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/loopback/loopback_server.h"
#include "tests/peers/sync/sync_frames.h"

namespace qv_peers {

// What the server does wrong on purpose, counted in bytes of one connection.
struct SyncFault {
  enum class Kind : uint8_t { kNone, kCutReceive, kCutSend, kStallSend, kCorruptSend };
  Kind kind = Kind::kNone;
  size_t at_byte = 0;
  std::chrono::milliseconds stall{0};
  // Only the first connection misbehaves, so that a retry can succeed.
  bool first_connection_only = true;
};

struct SyncServerOptions {
  bool http = false;
  bool chunked = false;     // HTTP answers in chunks
  bool close_each = false;  // HTTP: "Connection: close" after every answer
  std::string basic_user;   // HTTP: "user:password" that must come as Basic
  std::string digest_user;  // HTTP: "user:password" that must come as Digest (qop auth)
  bool zlib = false;        // plain: one zlib stream each way
  std::optional<LoopbackTls> tls;
  SyncFault fault;
};

// A scriptable stand-in for the synchronization server on a port of its own, plain or over
// HTTP, with or without TLS. Every record received is logged and handed to the script, whose
// answers go back at once (over HTTP: in the body of a flushed POST or of a GET). Sessions
// outlive connections, so that a client can resume.
class SyncServer {
 public:
  using Script = std::function<std::vector<SyncRecord>(const SyncRecord& received)>;

  SyncServer(Script script, SyncServerOptions options = {});
  ~SyncServer();

  uint16_t Port() const { return server_->Port(); }
  std::vector<SyncRecord> Received();
  int KeepAlives();
  int Connections() const { return server_->ConnectionsAccepted(); }
  // The bytes sent on the last plain connection that ended.
  size_t LastBytesSent();
  bool SawMalformed();
  std::vector<std::string> HttpHeads();

 private:
  struct Session {
    SyncFrameReader reader;
    std::string outbound;    // every byte answered, from the start of the session
    uint64_t posted = 0;     // POST bytes received
    uint64_t delivered = 0;  // answer bytes sent in response bodies
    bool closing = false;    // an answer asked to end the connection after it
  };
  void ServeRaw(PeerConnection& peer, bool faulty);
  void ServeHttp(PeerConnection& peer, bool faulty);
  void Consume(Session& session);
  bool Send(PeerConnection& peer, std::string_view bytes, size_t& sent, bool faulty);

  Script script_;
  SyncServerOptions options_;
  std::mutex lock_;
  std::vector<SyncRecord> received_;
  std::vector<std::string> heads_;
  std::map<std::string, Session> sessions_;
  int keep_alives_ = 0;
  size_t last_sent_ = 0;
  bool malformed_ = false;
  int served_ = 0;
  std::string digest_nonce_ = "n0";
  int digest_nonces_ = 0;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace qv_peers
