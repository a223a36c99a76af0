#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/http/http_request.h"
#include "tests/peers/loopback/loopback_server.h"
#include "tests/peers/messaging/wm_crypto.h"
#include "tests/peers/messaging/wm_packets.h"

namespace qv_peers {

// What the handler answers to one decoded request. A body source, when set, is asked for the
// body piece by piece (append and return true; false at the end) and the answer streams.
struct MessagingAnswer {
  std::string body;
  std::function<bool(std::string& piece)> body_source;
  std::optional<std::string> url_a;  // default: the request's
  std::optional<std::string> url_b;
  uint8_t type = kWmRequest;  // 3, 8, 9, 30 or 31
};

using MessagingHandler = std::function<MessagingAnswer(const WmRequest&)>;

// How the server treats one request. The defaults are its ordinary behaviour.
struct ScriptedAnswer {
  int http_status = 200;  // 400, 401, 403, 404, ... answered instead of a packet
  std::string realm;      // with 401: "WWW-Authenticate: Basic realm=..."
  std::chrono::milliseconds delay{0};
  std::optional<size_t> cut_after;    // bytes of the HTTP body sent before the connection drops
  std::optional<size_t> corrupt_at;   // the byte of the HTTP body that goes out inverted
  std::optional<size_t> stall_after;  // bytes of the HTTP body sent before the server stalls
  std::chrono::milliseconds stall_for{std::chrono::hours(1)};  // (or until it stops)
  bool close_without_answer = false;        // read the request, then drop the connection
  std::vector<std::string> set_cookies;     // one Set-Cookie line each
  std::string relay_cookie;                 // "ZQV-RS-Set-Cookie: ..." when not empty
  std::optional<uint8_t> packet_type;       // 5, 20, 22, 26 or 18 in place of the ordinary answer
  uint32_t error_code = 0;                  // of a type 18 answer
  std::optional<bool> encrypt;              // default: when the request carried a key field
  std::optional<uint8_t> compression_bits;  // default: the request's
  bool omit_auth_key = false;               // a key answer with the public key only
  bool rotate_keys = false;                 // new key pairs before this answer
  size_t chunk_size = 4096;                 // of the answer's body chunks
};

// One request as the server saw it, and what it answered.
struct RecordedExchange {
  ReceivedHttpRequest http;
  std::string prefix;                  // "/", "/zqv_relay_server/client/gw_client.dll/cid/", ...
  std::string suffix;                  // "wm", "wm2", "wm2/app/class"
  std::optional<std::string> failure;  // why the packet did not decode
  WmRequest packet;
  int http_status = 0;
  uint8_t answer_type = 0;
  std::string client_certificate;
};

// The loopback messaging server: takes chunked POSTs at a URL prefix followed by "wm" or "wm2",
// decodes each WM packet with its own codec (zlib and the session cipher called directly),
// answers key requests with its two public keys, opens the envelopes of session keys and
// credentials, keeps sessions, and hands every other request to the handler (by default an echo
// of the body). Everything it receives is recorded. Started on a free port; the destructor stops
// it.
class MessagingServer {
 public:
  struct Options {
    std::optional<LoopbackTls> tls;
    // Prefixes answered; others get 404. Empty: every prefix is answered.
    std::vector<std::string> accepted_prefixes = {"/"};
    // False: the record of an exchange leaves out the request's body (for large transfers).
    bool keep_bodies = true;
  };

  MessagingServer();
  explicit MessagingServer(Options options);
  ~MessagingServer();
  MessagingServer(const MessagingServer&) = delete;
  MessagingServer& operator=(const MessagingServer&) = delete;

  uint16_t Port() const;
  int Connections() const;

  void SetHandler(MessagingHandler handler);
  // Queued: each scripted answer serves one request, in order; then the default serves.
  void Script(ScriptedAnswer answer);
  void SetDefault(ScriptedAnswer answer);
  void RotateKeys();

  std::string PublicKeyBlob() const;
  std::string AuthKeyBlob() const;
  std::vector<RecordedExchange> Exchanges() const;
  // The session key the server issued last for a session id.
  std::optional<std::string> IssuedKey(const std::string& session_id) const;

 private:
  struct Keys {
    ServerKeyPair public_pair;
    ServerKeyPair auth_pair;
  };

  void Serve(PeerConnection& connection);
  bool Answer(PeerConnection& connection, RecordedExchange& exchange, const ScriptedAnswer& script,
              const std::shared_ptr<const Keys>& keys);
  ScriptedAnswer NextScript();

  Options options_;
  mutable std::mutex lock_;
  MessagingHandler handler_;
  std::deque<ScriptedAnswer> script_;
  ScriptedAnswer default_;
  std::shared_ptr<const Keys> keys_;
  std::map<std::string, std::string> issued_keys_;
  uint64_t next_session_ = 1;
  std::vector<RecordedExchange> exchanges_;
  std::unique_ptr<LoopbackServer> server_;  // last: stopped first
};

}  // namespace qv_peers
