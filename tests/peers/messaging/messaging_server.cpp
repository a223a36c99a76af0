#include "tests/peers/messaging/messaging_server.h"

#include <cstdio>

namespace qv_peers {
namespace {

constexpr int kHttpOk = 200;
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpNotFound = 404;
constexpr size_t kBodyPiece = size_t{64} * 1024;
constexpr size_t kSessionKeySize = 20;
// The error codes the server gives for requests it cannot read. 36 makes the client start a new
// session, which is what an unknown or undecryptable session calls for.
constexpr uint32_t kUnknownSessionCode = 36;
constexpr uint32_t kMalformedRequestCode = 34;

const char* ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    default:
      return "Error";
  }
}

// "/prefix/wm", "/prefix/wm2" or "/prefix/wm2/app/class".
bool SplitPath(const std::string& target, std::string& prefix, std::string& suffix) {
  const std::string path = target.substr(0, target.find('?'));
  for (size_t at = path.find("/wm"); at != std::string::npos; at = path.find("/wm", at + 1)) {
    const std::string rest = path.substr(at + 1);
    if (rest == "wm" || rest == "wm2" || rest.rfind("wm2/", 0) == 0) {
      prefix = path.substr(0, at + 1);
      suffix = rest;
      return true;
    }
  }
  return false;
}

// Writes the HTTP body as scripted: a byte inverted, a stall, or the connection dropped after so
// many bytes.
class BodyOut {
 public:
  BodyOut(PeerConnection& connection, const ScriptedAnswer& script, bool chunked)
      : connection_(connection), script_(script), chunked_(chunked) {}

  bool Write(std::string_view bytes) {
    if (cut_) return false;
    std::string piece(bytes);
    if (script_.cut_after && sent_ + piece.size() >= *script_.cut_after) {
      piece.resize(*script_.cut_after - sent_);
      cut_ = true;
    }
    if (script_.corrupt_at && *script_.corrupt_at >= sent_ &&
        *script_.corrupt_at < sent_ + piece.size()) {
      piece[*script_.corrupt_at - sent_] = static_cast<char>(~piece[*script_.corrupt_at - sent_]);
    }
    if (script_.stall_after && !stalled_ && *script_.stall_after < sent_ + piece.size()) {
      const size_t before = *script_.stall_after - sent_;
      if (!Send(piece.substr(0, before))) return false;
      sent_ += before;
      piece.erase(0, before);
      stalled_ = true;
      if (!connection_.Pause(script_.stall_for)) return false;
    }
    const bool ok = Send(piece);
    sent_ += piece.size();
    if (cut_) connection_.Close();
    return ok && !cut_;
  }
  bool End() { return cut_ || !chunked_ || connection_.WriteAll("0\r\n\r\n"); }
  bool Cut() const { return cut_; }

 private:
  bool Send(std::string_view bytes) {
    if (bytes.empty()) return true;
    if (!chunked_) return connection_.WriteAll(bytes);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return connection_.WriteAll(size) && connection_.WriteAll(bytes) &&
           (cut_ || connection_.WriteAll("\r\n"));
  }

  PeerConnection& connection_;
  const ScriptedAnswer& script_;
  bool chunked_;
  size_t sent_ = 0;
  bool cut_ = false;
  bool stalled_ = false;
};

std::string CookieHeaders(const ScriptedAnswer& script) {
  std::string headers;
  for (const std::string& cookie : script.set_cookies) headers += "Set-Cookie: " + cookie + "\r\n";
  if (!script.relay_cookie.empty()) {
    headers += "ZQV-RS-Set-Cookie: " + script.relay_cookie + "\r\n";
  }
  return headers;
}

}  // namespace

MessagingServer::MessagingServer() : MessagingServer(Options()) {}

MessagingServer::MessagingServer(Options options)
    : options_(std::move(options)), keys_(std::make_shared<Keys>()) {
  handler_ = [](const WmRequest& request) {
    MessagingAnswer answer;
    answer.body = request.body;
    return answer;
  };
  server_ = std::make_unique<LoopbackServer>([this](PeerConnection& c) { Serve(c); }, options_.tls);
}

MessagingServer::~MessagingServer() { server_.reset(); }

uint16_t MessagingServer::Port() const { return server_->Port(); }
int MessagingServer::Connections() const { return server_->ConnectionsAccepted(); }

void MessagingServer::SetHandler(MessagingHandler handler) {
  const std::lock_guard<std::mutex> guard(lock_);
  handler_ = std::move(handler);
}

void MessagingServer::Script(ScriptedAnswer answer) {
  const std::lock_guard<std::mutex> guard(lock_);
  script_.push_back(std::move(answer));
}

void MessagingServer::SetDefault(ScriptedAnswer answer) {
  const std::lock_guard<std::mutex> guard(lock_);
  default_ = std::move(answer);
}

void MessagingServer::RotateKeys() {
  auto fresh = std::make_shared<Keys>();
  const std::lock_guard<std::mutex> guard(lock_);
  keys_ = std::move(fresh);
}

std::string MessagingServer::PublicKeyBlob() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return keys_->public_pair.PublicBlob();
}

std::string MessagingServer::AuthKeyBlob() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return keys_->auth_pair.PublicBlob();
}

std::vector<RecordedExchange> MessagingServer::Exchanges() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return exchanges_;
}

std::optional<std::string> MessagingServer::IssuedKey(const std::string& session_id) const {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = issued_keys_.find(session_id);
  if (found == issued_keys_.end()) return std::nullopt;
  return found->second;
}

ScriptedAnswer MessagingServer::NextScript() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (script_.empty()) return default_;
  ScriptedAnswer next = std::move(script_.front());
  script_.pop_front();
  return next;
}

void MessagingServer::Serve(PeerConnection& connection) {
  std::string pending;
  for (;;) {
    RecordedExchange exchange;
    if (ReadHttpRequestHead(connection, pending, exchange.http) != HttpReadResult::kOk) return;
    exchange.client_certificate = connection.ClientCertificateSubject();
    const ScriptedAnswer script = NextScript();
    if (script.rotate_keys) RotateKeys();
    std::shared_ptr<const Keys> keys;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      keys = keys_;
    }
    HttpBodyReader body(connection, pending, exchange.http);
    std::string buffer;
    size_t used = 0;
    bool body_failed = false;
    const WmByteSource source = [&](std::string& into, size_t count) {
      while (buffer.size() - used < count) {
        buffer.erase(0, used);
        used = 0;
        const size_t had = buffer.size();
        if (body.Read(buffer, kBodyPiece) != HttpReadResult::kOk) {
          body_failed = true;
          return false;
        }
        if (buffer.size() == had) return false;
      }
      into.append(buffer, used, count);
      used += count;
      return true;
    };
    const WmServerKeys server_keys{&keys->public_pair, &keys->auth_pair,
                                   [this](const std::string& id) { return IssuedKey(id); }};
    exchange.failure = DecodeWmRequest(source, server_keys, exchange.packet);
    for (std::string rest; !body_failed;) {
      rest.clear();
      if (body.Read(rest, kBodyPiece) != HttpReadResult::kOk) body_failed = true;
      if (rest.empty()) break;
    }
    if (body_failed) {
      const std::lock_guard<std::mutex> guard(lock_);
      exchange.failure = "the request body was cut";
      exchanges_.push_back(std::move(exchange));
      return;
    }
    if (!Answer(connection, exchange, script, keys)) return;
  }
}

bool MessagingServer::Answer(PeerConnection& connection, RecordedExchange& exchange,
                             const ScriptedAnswer& script,
                             const std::shared_ptr<const Keys>& keys) {
  const auto record = [&] {
    const std::lock_guard<std::mutex> guard(lock_);
    exchanges_.push_back(exchange);
    if (!options_.keep_bodies) exchanges_.back().packet.body.clear();
  };
  int status = script.http_status;
  const bool routed = SplitPath(exchange.http.target, exchange.prefix, exchange.suffix);
  bool accepted = options_.accepted_prefixes.empty();
  for (const std::string& prefix : options_.accepted_prefixes) {
    accepted = accepted || prefix == exchange.prefix;
  }
  if (status == kHttpOk && (!routed || !accepted || exchange.http.method != "POST")) {
    status = kHttpNotFound;
  }
  exchange.http_status = status;
  if (script.delay.count() > 0 && !connection.Pause(script.delay)) return false;
  if (script.close_without_answer) {
    record();
    return false;
  }
  if (status != kHttpOk) {
    std::string headers = CookieHeaders(script);
    if (status == kHttpUnauthorized && !script.realm.empty()) {
      headers += "WWW-Authenticate: Basic realm=\"" + script.realm + "\"\r\n";
    }
    record();
    return connection.WriteAll(HttpAnswer(status, ReasonOf(status), headers, ReasonOf(status)));
  }

  const WmRequest& request = exchange.packet;
  WmAnswer answer;
  answer.chunk_size = script.chunk_size;
  answer.compression_bits = script.compression_bits.value_or(request.compression_bits);
  answer.sequence = request.sequence + 1;
  answer.session_id = request.session_id;
  const bool can_encrypt = !exchange.failure && !request.key_field.empty();
  if (script.encrypt.value_or(can_encrypt) && can_encrypt) answer.encrypt_with = request.key_field;
  MessagingAnswer reply;
  if (exchange.failure) {
    answer.type = kWmError;
    answer.error_code = request.session_unknown ? kUnknownSessionCode : kMalformedRequestCode;
  } else if (script.packet_type) {
    answer.type = *script.packet_type;
    answer.error_code = script.error_code;
  } else if (request.type == kWmKeyRequest) {
    answer.type = kWmKeyAnswer;
    answer.encrypt_with.clear();
    answer.key_block = keys->public_pair.PublicBlob();
    if (!script.omit_auth_key) answer.key_field = keys->auth_pair.PublicBlob();
  } else {
    MessagingHandler handler;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      handler = handler_;
    }
    reply = handler(request);
    answer.type = reply.type;
    answer.url_a = reply.url_a ? reply.url_a : request.url_a;
    answer.url_b = reply.url_b ? reply.url_b : request.url_b;
    if (answer.type != kWmAnswerNoSession) {
      answer.key_field = RandomBytes(kSessionKeySize);
      const std::lock_guard<std::mutex> guard(lock_);
      if (answer.session_id.empty() || !issued_keys_.count(answer.session_id)) {
        answer.session_id = "session-" + std::to_string(next_session_++);
      }
      issued_keys_[answer.session_id] = answer.key_field;
    }
  }
  exchange.answer_type = answer.type;
  record();

  const bool streamed = static_cast<bool>(reply.body_source);
  std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + CookieHeaders(script);
  if (streamed) {
    if (!connection.WriteAll(head + "Transfer-Encoding: chunked\r\n\r\n")) return false;
    BodyOut out(connection, script, true);
    WmAnswerWriter writer(answer, [&](const std::string& bytes) { return out.Write(bytes); });
    for (std::string piece; !out.Cut();) {
      piece.clear();
      if (!reply.body_source(piece)) break;
      if (!writer.Body(piece)) return false;
    }
    return writer.Finish() && out.End();
  }
  std::string packet;
  {
    WmAnswerWriter writer(answer, [&](const std::string& bytes) {
      packet += bytes;
      return true;
    });
    writer.Body(reply.body);
    writer.Finish();
  }
  if (!connection.WriteAll(head + "Content-Length: " + std::to_string(packet.size()) +
                           "\r\n\r\n")) {
    return false;
  }
  BodyOut out(connection, script, false);
  return out.Write(packet);
}

}  // namespace qv_peers
