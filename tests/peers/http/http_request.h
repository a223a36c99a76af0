#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/peers/loopback/loopback_server.h"

namespace qv_peers {

// One HTTP request as a loopback server received it, with the framing kept for tests to check.
struct ReceivedHttpRequest {
  std::string method;
  std::string target;
  std::string version;
  std::string head;  // request line and header lines, exactly as received, blank line included
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
  bool chunked = false;
  std::vector<std::string> chunk_size_texts;  // "1000", "0001", "0000", as written
  std::string body;                           // de-chunked (empty when a body sink took it)
  size_t body_size = 0;

  // The first header of that name, any case; empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

enum class HttpReadResult : uint8_t { kOk, kClosed, kMalformed };

// Reads the request line and header of the next request; the body is left for HttpBodyReader.
HttpReadResult ReadHttpRequestHead(PeerConnection& connection, std::string& pending,
                                   ReceivedHttpRequest& request);

// Pulls the body of a request whose head was read, de-chunked, in pieces; notes the chunk size
// texts in the request as they pass.
class HttpBodyReader {
 public:
  HttpBodyReader(PeerConnection& connection, std::string& pending, ReceivedHttpRequest& request);

  // Appends up to max bytes; kOk with nothing appended at the end of the body.
  HttpReadResult Read(std::string& into, size_t max);

 private:
  PeerConnection& connection_;
  std::string& pending_;
  ReceivedHttpRequest& request_;
  size_t chunk_left_ = 0;
  bool done_ = false;
};

// Reads the next request of a connection. `pending` keeps bytes that came after it. With a sink
// the body goes there piece by piece instead of into `body`.
HttpReadResult ReadHttpRequest(PeerConnection& connection, std::string& pending,
                               ReceivedHttpRequest& request,
                               const std::function<void(std::string_view)>& sink = nullptr);

// "HTTP/1.1 <status> <reason>\r\n" + headers + "Content-Length" + body.
std::string HttpAnswer(int status, std::string_view reason, std::string_view extra_headers,
                       std::string_view body);

}  // namespace qv_peers
