#include "platform/net/http_connection.h"

#include <array>
#include <cstdio>

#include "platform/net/tcp_socket.h"
#include "platform/net/tls_channel.h"

namespace platform {
namespace {

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;
constexpr int kFirstSuccessStatus = 200;
constexpr int kFirstRedirectStatus = 300;
constexpr unsigned char kFirstPrintable = 0x21;  // blank and controls sit below
constexpr unsigned char kDelete = 0x7F;
// Room for the text around the parts of a request head: "http://", " HTTP/1.1", "Host: ", the
// line ends.
constexpr size_t kHeadFramingBytes = 64;

const std::string kEmpty;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view HeaderName(std::string_view line) {
  std::string_view name = line.substr(0, line.find(':'));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

// The text up to the first CR LF, which `rest` then starts after.
std::string_view TakeHeaderLine(std::string_view& rest) {
  const size_t end = rest.find("\r\n");
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  return line;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

HttpError ErrorOfProblem(CertificateProblem problem) {
  switch (problem) {
    case CertificateProblem::kNone:
      return HttpError::kNone;
    case CertificateProblem::kDate:
      return HttpError::kCertificateDateInvalid;
    case CertificateProblem::kName:
      return HttpError::kCertificateNameInvalid;
    case CertificateProblem::kAuthority:
      return HttpError::kCertificateAuthorityInvalid;
    case CertificateProblem::kOther:
    case CertificateProblem::kSeveral:
      break;
  }
  return HttpError::kCertificateErrors;
}

std::span<const std::byte> BytesOf(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

}  // namespace

std::string EscapeRequestPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size() + 1);
  if (path.empty() || path.front() != '/') out += '/';
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < kFirstPrintable || byte >= kDelete) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

HttpConnection::HttpConnection(std::string server, uint16_t port, bool secure, ProxySettings proxy)
    : server_(std::move(server)),
      port_(port),
      secure_(secure),
      proxy_settings_(std::move(proxy)),
      cancel_(std::make_shared<CancelSignal>()) {}

HttpConnection::~HttpConnection() = default;

void HttpConnection::SetClientCertificate(std::optional<ClientCertificate> certificate) {
  client_certificate_ = std::move(certificate);
}

const ServerCertificateInfo* HttpConnection::ServerCertificate() const {
  return server_certificate_ ? &*server_certificate_ : nullptr;
}

void HttpConnection::DropConnection() {
  if (stream_) stream_->Close();
  stream_.reset();
  stream_reusable_ = false;
  stream_through_proxy_ = false;
  certificate_pending_ = false;
  certificate_accepted_ = false;
}

HttpError HttpConnection::OpenRequest(std::string_view method, std::string_view path) {
  if (phase_ == Phase::kSent || phase_ == Phase::kEnded) DropConnection();
  cancel_->Reset();
  method_ = std::string(method);
  path_ = EscapeRequestPath(path);
  headers_.clear();
  head_.clear();
  unsent_.clear();
  response_.reset();
  answered_by_proxy_ = false;
  request_on_kept_ = false;
  failed_on_closed_kept_ = false;
  phase_ = Phase::kOpened;
  return HttpError::kNone;
}

HttpError HttpConnection::AddRequestHeaders(std::string_view text) {
  if (phase_ != Phase::kOpened) return HttpError::kIncorrectState;
  // Every line is checked before any is added.
  size_t count = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = TakeHeaderLine(rest);
    if (IsBlankLine(line)) continue;
    // Two plain searches: find_first_of would search the set once for every character.
    if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos) {
      return HttpError::kInvalidParameter;
    }
    if (HeaderName(line).empty() || line.find(':') == std::string_view::npos) {
      return HttpError::kInvalidHeader;
    }
    ++count;
  }
  headers_.reserve(headers_.size() + count);
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = TakeHeaderLine(rest);
    if (!IsBlankLine(line)) headers_.emplace_back(line);
  }
  return HttpError::kNone;
}

std::string HttpConnection::BuildHead(const std::optional<ProxyEndpoint>& /*proxy*/) const {
  const uint16_t default_port = secure_ ? kHttpsPort : kHttpPort;
  const bool bracket = server_.find(':') != std::string::npos;
  std::string authority = bracket ? "[" + server_ + "]" : server_;
  if (port_ != default_port) authority += ":" + std::to_string(port_);

  bool has_host = false;
  bool has_proxy_authorization = false;
  size_t header_bytes = 0;
  for (const std::string& line : headers_) {
    has_host = has_host || SameNameIgnoringCase(HeaderName(line), "host");
    has_proxy_authorization =
        has_proxy_authorization || SameNameIgnoringCase(HeaderName(line), "proxy-authorization");
    header_bytes += line.size() + 2;
  }
  std::string head;
  head.reserve(method_.size() + path_.size() + 2 * authority.size() + header_bytes +
               proxy_authorization_.size() + kHeadFramingBytes);
  head.append(method_).append(" ");
  if (stream_through_proxy_) head.append("http://").append(authority);
  head.append(path_).append(" HTTP/1.1\r\n");
  if (!has_host) head.append("Host: ").append(authority).append("\r\n");
  for (const std::string& line : headers_) head.append(line).append("\r\n");
  if (stream_through_proxy_ && !proxy_authorization_.empty() && !has_proxy_authorization) {
    head.append("Proxy-Authorization: ").append(proxy_authorization_).append("\r\n");
  }
  head.append("\r\n");
  return head;
}

HttpError HttpConnection::StartTls(TcpSocket socket) {
  auto channel = std::make_unique<TlsChannel>();
  TlsClientOptions options;
  options.host = server_;
  options.trusted_pem = trusted_pem_;
  options.client_certificate = client_certificate_;
  const NetStatus status = channel->Handshake(std::move(socket), options, timeouts_.connect);
  if (status != NetStatus::kOk) {
    if (channel->ClientCertificateRequested() && !client_certificate_) {
      return HttpError::kClientCertificateNeeded;
    }
    if (status == NetStatus::kTimeout || status == NetStatus::kCancelled) {
      return HttpErrorOf(status);
    }
    return HttpError::kSecureFailure;
  }
  server_certificate_ = channel->ServerCertificate();
  if (channel->ClientCertificateRequested() && !client_certificate_) {
    return HttpError::kClientCertificateNeeded;
  }
  const HttpError verdict = ErrorOfProblem(channel->Problem());
  stream_ = std::move(channel);
  if (verdict != HttpError::kNone) {
    certificate_pending_ = true;
    certificate_accepted_ = false;
    certificate_error_ = verdict;
  }
  return verdict;
}

HttpError HttpConnection::ConnectThroughProxy(const ProxyEndpoint& proxy) {
  TcpSocket socket(cancel_);
  const NetStatus connected = socket.Connect(proxy.host, proxy.port, timeouts_.connect);
  if (connected != NetStatus::kOk) return HttpErrorOf(connected);
  if (!secure_) {
    stream_ = std::make_unique<TcpSocket>(std::move(socket));
    stream_through_proxy_ = true;
    proxy_authorization_ = proxy.authorization;
    return HttpError::kNone;
  }
  const bool bracket = server_.find(':') != std::string::npos;
  const std::string authority =
      (bracket ? "[" + server_ + "]" : server_) + ":" + std::to_string(port_);
  std::string tunnel = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  if (!proxy.authorization.empty()) {
    tunnel += "Proxy-Authorization: " + proxy.authorization + "\r\n";
  }
  tunnel += "\r\n";
  const NetStatus sent = socket.SendAll(BytesOf(tunnel), timeouts_.send);
  if (sent != NetStatus::kOk) return HttpErrorOf(sent);
  auto answer = std::make_unique<HttpResponseReader>();
  if (const HttpError failed = answer->ReadHeader(socket, timeouts_.receive);
      failed != HttpError::kNone) {
    return failed;
  }
  if (answer->Status() >= kFirstSuccessStatus && answer->Status() < kFirstRedirectStatus) {
    return StartTls(std::move(socket));
  }
  // The proxy's refusal (say 407) is what the caller gets to read.
  stream_ = std::make_unique<TcpSocket>(std::move(socket));
  response_ = std::move(answer);
  answered_by_proxy_ = true;
  return HttpError::kNone;
}

HttpError HttpConnection::Connect() {
  DropConnection();
  server_certificate_.reset();
  if (const auto proxy = ProxyFor(proxy_settings_, server_, secure_)) {
    return ConnectThroughProxy(*proxy);
  }
  TcpSocket socket(cancel_);
  const NetStatus connected = socket.Connect(server_, port_, timeouts_.connect);
  if (connected != NetStatus::kOk) return HttpErrorOf(connected);
  if (secure_) return StartTls(std::move(socket));
  stream_ = std::make_unique<TcpSocket>(std::move(socket));
  return HttpError::kNone;
}

HttpError HttpConnection::SendRequest() {
  if (phase_ != Phase::kOpened) return HttpError::kIncorrectState;
  if (certificate_pending_ && stream_) {
    if (!certificate_accepted_) return certificate_error_;
    certificate_pending_ = false;
  } else if (stream_ && stream_reusable_ && stream_->LooksReusable()) {
    request_on_kept_ = true;
  } else {
    request_on_kept_ = false;
    if (const HttpError failed = Connect(); failed != HttpError::kNone) {
      // A certificate that awaits the caller's verdict keeps its connection.
      if (!certificate_pending_) DropConnection();
      return failed;
    }
  }
  stream_reusable_ = false;
  if (answered_by_proxy_) {
    phase_ = Phase::kSent;
    return HttpError::kNone;
  }
  head_ = BuildHead(std::nullopt);
  // The head waits for the first body bytes, so that a small request leaves in one piece.
  unsent_.assign(head_);
  response_ = std::make_unique<HttpResponseReader>();
  if (SameNameIgnoringCase(method_, "HEAD")) response_->ExpectNoBody();
  phase_ = Phase::kSent;
  return HttpError::kNone;
}

HttpError HttpConnection::Write(std::span<const std::byte> data) {
  if (phase_ != Phase::kSent) return HttpError::kIncorrectState;
  if (answered_by_proxy_ || data.empty()) return HttpError::kNone;
  unsent_.append(reinterpret_cast<const char*>(data.data()), data.size());
  return unsent_.size() >= kUnsentLimitBytes ? SendUnsent() : HttpError::kNone;
}

HttpError HttpConnection::SendUnsent() {
  if (unsent_.empty()) return HttpError::kNone;
  const NetStatus sent = stream_->SendAll(BytesOf(unsent_), timeouts_.send);
  unsent_.clear();
  if (sent != NetStatus::kOk) {
    NoteFailure(HttpErrorOf(sent));
    DropConnection();
    phase_ = Phase::kIdle;
    return HttpErrorOf(sent);
  }
  return HttpError::kNone;
}

HttpError HttpConnection::EndRequest() {
  if (phase_ != Phase::kSent) return HttpError::kIncorrectState;
  if (!answered_by_proxy_) {
    if (const HttpError failed = SendUnsent(); failed != HttpError::kNone) return failed;
    const HttpError failed = response_->ReadHeader(*stream_, timeouts_.receive);
    if (failed != HttpError::kNone) {
      NoteFailure(failed);
      DropConnection();
      phase_ = Phase::kIdle;
      return failed;
    }
  }
  phase_ = Phase::kEnded;
  if (response_->BodyDone()) {
    phase_ = Phase::kDone;
    stream_reusable_ = response_->KeepAlive() && !answered_by_proxy_;
  }
  return HttpError::kNone;
}

int HttpConnection::StatusCode() const {
  return response_ && response_->HeaderDone() ? response_->Status() : 0;
}

const std::string& HttpConnection::RawHeaders() const {
  return response_ && response_->HeaderDone() ? response_->RawHeader() : kEmpty;
}

HttpError HttpConnection::Read(std::span<std::byte> buffer, size_t& count) {
  count = 0;
  if (phase_ == Phase::kDone) return HttpError::kNone;
  if (phase_ != Phase::kEnded) return HttpError::kIncorrectState;
  const HttpError failed = response_->ReadBody(*stream_, buffer, count, timeouts_.receive);
  if (failed != HttpError::kNone) {
    DropConnection();
    phase_ = Phase::kIdle;
    return failed;
  }
  if (response_->BodyDone() && count == 0) {
    phase_ = Phase::kDone;
    stream_reusable_ = response_->KeepAlive() && !answered_by_proxy_;
  }
  return HttpError::kNone;
}

void HttpConnection::NoteFailure(HttpError error) {
  const bool closed =
      error == HttpError::kConnectionAborted || error == HttpError::kConnectionReset;
  const bool answered = response_ != nullptr && response_->AnythingReceived();
  failed_on_closed_kept_ = request_on_kept_ && closed && !answered;
}

bool HttpConnection::FinishReadBody() {
  if (phase_ != Phase::kEnded || response_ == nullptr || !stream_ || answered_by_proxy_) {
    return false;
  }
  // A caller that has what it expected rarely reads the body's end marker: when the rest is a
  // few bytes that are here already (or nearly), the connection can still be kept.
  std::array<std::byte, kDrainPieceBytes> scratch;
  size_t drained = 0;
  while (!response_->BodyDone() && drained <= kDrainLimitBytes) {
    size_t count = 0;
    if (response_->ReadBody(*stream_, scratch, count, kDrainWait) != HttpError::kNone) {
      return false;
    }
    if (count == 0 && !response_->BodyDone()) return false;
    drained += count;
  }
  return response_->BodyDone() && response_->KeepAlive();
}

void HttpConnection::CloseRequest() {
  if (!certificate_pending_ && FinishReadBody()) {
    stream_reusable_ = true;
  } else if (phase_ == Phase::kSent || phase_ == Phase::kEnded || certificate_pending_) {
    DropConnection();
  }
  phase_ = Phase::kIdle;
}

void HttpConnection::CloseConnection() {
  DropConnection();
  phase_ = Phase::kIdle;
}

}  // namespace platform
