/*
 * Gives the connection tests their two halves: a scripted server on the loopback interface and a
 * function that drives one client request from start to end. The server runs the test's answer
 * function on its own threads, and a lock guards the list of recorded requests that the test reads
 * meanwhile.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/http_connection.h"
#include "tests/peers/http/http_request.h"
#include "tests/peers/loopback/loopback_server.h"

namespace platform {

// A loopback HTTP server for the client's tests: records every request and answers it with what
// the test's function writes (false closes the connection).
class HttpPeer {
 public:
  using Answer =
      std::function<bool(const qv_peers::ReceivedHttpRequest&, qv_peers::PeerConnection&)>;

  // Without tls the peer speaks plain HTTP. The sink receives body bytes as they are read, for
  // tests that count a body too large to keep.
  explicit HttpPeer(Answer answer, std::optional<qv_peers::LoopbackTls> tls = std::nullopt,
                    std::function<void(std::string_view)> sink = nullptr)
      : answer_(std::move(answer)),
        sink_(std::move(sink)),
        server_([this](qv_peers::PeerConnection& c) { Serve(c); }, std::move(tls)) {}

  uint16_t Port() const { return server_.Port(); }
  int Connections() const { return server_.ConnectionsAccepted(); }
  int ConnectionsOpen() { return server_.ConnectionsOpen(); }
  int HandshakesFailed() const { return server_.HandshakesFailed(); }
  // Returns a copy made under the lock, so the caller can look through it while connections go on
  // adding requests.
  std::vector<qv_peers::ReceivedHttpRequest> Requests() {
    const std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

 private:
  void Serve(qv_peers::PeerConnection& connection) {
    // Belongs to one connection and lives across its requests, so bytes read beyond the end of one
    // request are there for the next.
    std::string pending;
    for (;;) {
      qv_peers::ReceivedHttpRequest request;
      // A closed connection ends the loop here too, and a request that didn't arrive whole is not
      // recorded.
      if (qv_peers::ReadHttpRequest(connection, pending, request, sink_) !=
          qv_peers::HttpReadResult::kOk) {
        return;
      }
      {
        const std::lock_guard<std::mutex> guard(lock_);
        // Recorded before it is answered: a client that holds the answer can rely on finding its
        // request in Requests().
        requests_.push_back(request);
      }
      if (!answer_(request, connection)) return;
    }
  }

  Answer answer_;
  std::function<void(std::string_view)> sink_;
  // Guards requests_ alone. The answer and the sink run without it, so state they share with the
  // test needs its own protection.
  std::mutex lock_;
  std::vector<qv_peers::ReceivedHttpRequest> requests_;
  qv_peers::LoopbackServer server_;  // last: stopped before the rest goes
};

// One request through every phase; the body, when given, is written as one piece.
struct HttpOutcome {
  // With kNone the phase stays empty. After a failure the fields hold what was gathered so far: a
  // body cut in "read" keeps its status, headers and earlier pieces.
  HttpError error = HttpError::kNone;
  const char* phase = "";
  int status = 0;
  std::string headers;
  std::string body;
};

inline HttpOutcome Exchange(HttpConnection& connection, std::string_view path,
                            std::string_view headers, std::string_view body = {}) {
  HttpOutcome outcome;
  const auto fail = [&](HttpError error, const char* phase) {
    outcome.error = error;
    outcome.phase = phase;
    return outcome;
  };
  if (auto e = connection.OpenRequest("POST", path); e != HttpError::kNone) return fail(e, "open");
  if (auto e = connection.AddRequestHeaders(headers); e != HttpError::kNone) {
    return fail(e, "headers");
  }
  if (auto e = connection.SendRequest(); e != HttpError::kNone) return fail(e, "send");
  // Called for an empty body too, with a span of no bytes.
  if (auto e = connection.Write(std::as_bytes(std::span(body.data(), body.size())));
      e != HttpError::kNone) {
    return fail(e, "write");
  }
  if (auto e = connection.EndRequest(); e != HttpError::kNone) return fail(e, "end");
  outcome.status = connection.StatusCode();
  outcome.headers = connection.RawHeaders();
  for (;;) {
    std::byte buffer[4096];
    size_t count = 0;
    if (auto e = connection.Read(buffer, count); e != HttpError::kNone) return fail(e, "read");
    // Reading on until the count is zero, and not just until the expected text is there, leaves
    // the connection ready for reuse.
    if (count == 0) break;
    outcome.body.append(reinterpret_cast<const char*>(buffer), count);
  }
  return outcome;
}

}  // namespace platform
