#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/byte_stream.h"
#include "platform/net/cancel_signal.h"
#include "platform/net/certificate_info.h"
#include "platform/net/client_certificate.h"
#include "platform/net/http_error.h"
#include "platform/net/http_response_reader.h"
#include "platform/net/proxy_settings.h"

namespace platform {

struct HttpTimeouts {
  std::chrono::milliseconds connect{60000};
  std::chrono::milliseconds send{60000};
  std::chrono::milliseconds receive{60000};
};

// One server and port, reached directly or through a proxy, with the one connection that its
// requests share (kept alive between them). Requests run one at a time, on one thread; Cancel()
// may be called from any other thread and wakes whatever the request is waiting for.
//
// A request goes through these phases, in this order:
//   OpenRequest -> AddRequestHeaders... -> SendRequest -> Write... -> EndRequest
//   -> StatusCode / RawHeaders -> Read... until a count of 0 -> CloseRequest (or the next Open).
// The request bytes are exactly these: the request line, the header lines in the order added
// (Host first when none was added), an empty line, then what Write is given, unchanged (a
// chunked body carries its own framing).
class HttpConnection {
 public:
  HttpConnection(std::string server, uint16_t port, bool secure,
                 ProxySettings proxy = ProxySettings());
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  const std::string& Server() const { return server_; }
  uint16_t Port() const { return port_; }
  bool Secure() const { return secure_; }

  void SetTimeouts(const HttpTimeouts& timeouts) { timeouts_ = timeouts; }
  const HttpTimeouts& Timeouts() const { return timeouts_; }
  // Presented from the next new connection on, when the server asks for one.
  void SetClientCertificate(std::optional<ClientCertificate> certificate);
  // Certificates to trust for this server beside the system store.
  void SetTrustedCertificates(std::vector<std::string> pem) { trusted_pem_ = std::move(pem); }
  void Cancel() { cancel_->Cancel(); }

  // Starts a request; an earlier request that was not read to its end closes the connection.
  // The path gets a leading "/" when it lacks one; blanks, controls and non-ASCII bytes are
  // percent-escaped.
  HttpError OpenRequest(std::string_view method, std::string_view path);
  // Header lines separated by CR LF; empty or blank lines are skipped. A lone CR or LF refuses the
  // whole text (kInvalidParameter), a line without a name kInvalidHeader; nothing is added then.
  HttpError AddRequestHeaders(std::string_view text);
  // Connects (or reuses the kept connection once it proved alive), runs TLS, and readies the
  // request line and headers, which leave with the first body bytes. A server certificate that does
  // not verify gives its error while the connection stays open: after AcceptServerCertificate the
  // next SendRequest goes on over that same connection. A server that wants a client certificate
  // that was not set gives kClientCertificateNeeded.
  HttpError SendRequest();
  void AcceptServerCertificate() { certificate_accepted_ = true; }
  // The certificate of the last TLS handshake.
  const ServerCertificateInfo* ServerCertificate() const;
  // Body bytes are gathered and leave some kilobytes at a time, the rest with EndRequest; a
  // failure to send shows in whichever of the two sent.
  HttpError Write(std::span<const std::byte> data);
  // Reads the answer's header, passing over 1xx answers; redirects are answers like others.
  HttpError EndRequest();
  int StatusCode() const;
  const std::string& RawHeaders() const;
  // count 0 at the end of the body.
  HttpError Read(std::span<std::byte> buffer, size_t& count);
  void CloseRequest();
  // Ends the request and the kept connection; the next request connects anew.
  void CloseConnection();
  // True between requests when the last answer was read to its end and the server lets the
  // connection be kept for the next request.
  bool HasKeptConnection() const { return stream_ != nullptr && stream_reusable_; }
  // True after a failed SendRequest, Write or EndRequest when the request went out on a kept
  // connection that the server turned out to have closed (end of stream or reset) before any
  // byte of the answer came: a server closing an idle connection as the request arrived. The
  // request may then go out again, once, on a new connection. False after a time-out or a
  // cancel, and on a connection made for the request.
  bool FailedOnClosedKeptConnection() const { return failed_on_closed_kept_; }

  // The request line and headers that the last SendRequest wrote, for log lines and tests.
  const std::string& RequestHead() const { return head_; }

 private:
  enum class Phase : uint8_t { kIdle, kOpened, kSent, kEnded, kDone };

  HttpError Connect();
  HttpError ConnectThroughProxy(const ProxyEndpoint& proxy);
  HttpError StartTls(class TcpSocket socket);
  void DropConnection();
  // Reads what is left of an answer's body, when that is little and at hand; true when the
  // connection may then carry the next request.
  bool FinishReadBody();
  HttpError SendUnsent();
  // Records whether a failure of the request in flight is the closed kept connection above.
  void NoteFailure(HttpError error);

  static constexpr size_t kUnsentLimitBytes = 16 * 1024;
  static constexpr size_t kDrainPieceBytes = 4096;
  static constexpr size_t kDrainLimitBytes = 65536;
  static constexpr std::chrono::milliseconds kDrainWait{20};
  std::string BuildHead(const std::optional<ProxyEndpoint>& proxy) const;

  std::string server_;
  uint16_t port_;
  bool secure_;
  ProxySettings proxy_settings_;
  HttpTimeouts timeouts_;
  std::optional<ClientCertificate> client_certificate_;
  std::vector<std::string> trusted_pem_;
  std::shared_ptr<CancelSignal> cancel_;

  std::unique_ptr<ByteStream> stream_;
  bool stream_reusable_ = false;
  bool request_on_kept_ = false;  // the request in flight went out on a kept connection
  bool failed_on_closed_kept_ = false;
  bool stream_through_proxy_ = false;  // plain requests then name the whole URL
  std::string proxy_authorization_;
  bool certificate_pending_ = false;  // the handshake is done, the verdict is the caller's
  bool certificate_accepted_ = false;
  HttpError certificate_error_ = HttpError::kNone;  // what a pending certificate is refused for
  std::optional<ServerCertificateInfo> server_certificate_;

  Phase phase_ = Phase::kIdle;
  std::string method_;
  std::string path_;
  std::vector<std::string> headers_;
  std::string head_;
  std::string unsent_;  // request bytes not yet handed to the stream
  std::unique_ptr<HttpResponseReader> response_;
  bool answered_by_proxy_ = false;  // the proxy refused the tunnel; its answer is the answer
};

// The path as it goes on the request line.
std::string EscapeRequestPath(std::string_view path);

}  // namespace platform
