#include "tests/peers/sync/http_proxy.h"

#include <chrono>
#include <thread>

#include "platform/net/cancel_signal.h"
#include "platform/net/tcp_socket.h"
#include "tests/peers/http/http_request.h"
#include "tests/peers/sync/digest_check.h"

namespace qv_peers {
namespace {

constexpr std::chrono::seconds kConnectTime{5};
constexpr size_t kPipePiece = size_t{16} * 1024;
constexpr const char* kProxyNonce = "proxy-nonce";

std::string Base64(std::string_view text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t at = 0; at < text.size(); at += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(text[at])) << 16;
    if (at + 1 < text.size()) {
      group |= static_cast<uint32_t>(static_cast<uint8_t>(text[at + 1])) << 8;
    }
    if (at + 2 < text.size()) group |= static_cast<uint8_t>(text[at + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += at + 1 < text.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += at + 2 < text.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

// The port of "host:port", of "http://host:port/..." or 0.
uint16_t TargetPort(const std::string& target) {
  std::string rest = target;
  if (rest.rfind("http://", 0) == 0) rest.erase(0, 7);
  rest = rest.substr(0, rest.find('/'));
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return 0;
  return static_cast<uint16_t>(std::stoul("0" + rest.substr(colon + 1)));
}

std::span<const std::byte> AsBytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

}  // namespace

HttpProxy::HttpProxy(std::string user, bool digest) : user_(std::move(user)), digest_(digest) {
  server_ = std::make_unique<LoopbackServer>([this](PeerConnection& peer) { Serve(peer); });
}

HttpProxy::~HttpProxy() { server_.reset(); }

std::vector<std::string> HttpProxy::Heads() {
  const std::lock_guard<std::mutex> guard(lock_);
  return heads_;
}

void HttpProxy::Serve(PeerConnection& peer) {
  std::string pending;
  ReceivedHttpRequest request;
  for (;;) {
    request = ReceivedHttpRequest{};
    if (ReadHttpRequestHead(peer, pending, request) != HttpReadResult::kOk) return;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      heads_.push_back(request.head);
    }
    const std::string credentials = request.Header("Proxy-Authorization");
    std::string rspauth;
    if (user_.empty() || (!digest_ && credentials == "Basic " + Base64(user_)) ||
        (digest_ && DigestMatches(credentials, user_, request.method, kProxyNonce, rspauth))) {
      break;
    }
    if (request.method != "CONNECT") {
      HttpBodyReader body(peer, pending, request);
      std::string sink;
      while (body.Read(sink, kPipePiece) == HttpReadResult::kOk && !sink.empty()) sink.clear();
    }
    const std::string challenge = digest_ ? std::string("Digest realm=\"") + kDigestRealm +
                                                "\", qop=\"auth\", nonce=\"" + kProxyNonce + "\""
                                          : "Basic realm=\"proxy\"";
    if (!peer.WriteAll("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " +
                       challenge + "\r\nContent-Length: 0\r\n\r\n")) {
      return;
    }
  }
  const auto stop = std::make_shared<platform::CancelSignal>();
  platform::TcpSocket target(stop);
  if (target.Connect("127.0.0.1", TargetPort(request.target), kConnectTime) !=
      platform::NetStatus::kOk) {
    peer.WriteAll("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  if (request.method == "CONNECT") {
    if (!peer.WriteAll("HTTP/1.1 200 Connection established\r\n\r\n")) return;
  } else {
    pending = request.head + pending;
  }
  if (!pending.empty() &&
      target.SendAll(AsBytes(pending), kConnectTime) != platform::NetStatus::kOk) {
    return;
  }
  std::thread back([&target, &peer] {
    std::vector<std::byte> piece(kPipePiece);
    for (;;) {
      size_t got = 0;
      if (target.ReceiveSome(piece, got, platform::kNoTimeLimit) != platform::NetStatus::kOk) break;
      if (!peer.WriteAll(std::string_view(reinterpret_cast<const char*>(piece.data()), got))) break;
    }
    peer.Close();
  });
  std::string in;
  while (peer.ReadSome(in)) {
    if (target.SendAll(AsBytes(in), kConnectTime) != platform::NetStatus::kOk) break;
    in.clear();
  }
  stop->Cancel();
  back.join();
}

}  // namespace qv_peers
