#include "tests/peers/sync/sync_server.h"

#include <zlib.h>

#include <cstdio>
#include <map>

#include "tests/peers/http/http_request.h"
#include "tests/peers/sync/digest_check.h"

namespace qv_peers {
namespace {

constexpr size_t kChunk = 1000;

std::string Base64(std::string_view text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t at = 0; at < text.size(); at += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(text[at])) << 16;
    if (at + 1 < text.size())
      group |= static_cast<uint32_t>(static_cast<uint8_t>(text[at + 1])) << 8;
    if (at + 2 < text.size()) group |= static_cast<uint8_t>(text[at + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += at + 1 < text.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += at + 2 < text.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

// One zlib stream each way over a connection.
struct ZlibPipe {
  z_stream in{};
  z_stream out{};
  ZlibPipe() {
    inflateInit(&in);
    deflateInit(&out, Z_DEFAULT_COMPRESSION);
  }
  ~ZlibPipe() {
    inflateEnd(&in);
    deflateEnd(&out);
  }
  std::string Run(z_stream& stream, std::string_view bytes, bool deflating) {
    std::string result;
    std::string piece(size_t{16} * 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(piece.data());
      stream.avail_out = static_cast<uInt>(piece.size());
      if (deflating) {
        deflate(&stream, Z_SYNC_FLUSH);
      } else {
        inflate(&stream, Z_SYNC_FLUSH);
      }
      result.append(piece.data(), piece.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    return result;
  }
};

}  // namespace

SyncServer::SyncServer(Script script, SyncServerOptions options)
    : script_(std::move(script)), options_(std::move(options)) {
  server_ = std::make_unique<LoopbackServer>(
      [this](PeerConnection& peer) {
        bool faulty = false;
        {
          const std::lock_guard<std::mutex> guard(lock_);
          faulty = options_.fault.kind != SyncFault::Kind::kNone &&
                   (!options_.fault.first_connection_only || served_ == 0);
          ++served_;
        }
        if (options_.http) {
          ServeHttp(peer, faulty);
        } else {
          ServeRaw(peer, faulty);
        }
      },
      options_.tls);
}

SyncServer::~SyncServer() { server_.reset(); }

std::vector<SyncRecord> SyncServer::Received() {
  const std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

int SyncServer::KeepAlives() {
  const std::lock_guard<std::mutex> guard(lock_);
  int count = keep_alives_;
  for (auto& [id, session] : sessions_) count += session.reader.KeepAlives();
  return count;
}

bool SyncServer::SawMalformed() {
  const std::lock_guard<std::mutex> guard(lock_);
  return malformed_;
}

std::vector<std::string> SyncServer::HttpHeads() {
  const std::lock_guard<std::mutex> guard(lock_);
  return heads_;
}

// Sends bytes, applying the send faults at their byte of the connection; false once cut.
bool SyncServer::Send(PeerConnection& peer, std::string_view bytes, size_t& sent, bool faulty) {
  const SyncFault& fault = options_.fault;
  std::string out(bytes);
  if (faulty && fault.at_byte >= sent && fault.at_byte < sent + out.size()) {
    const size_t at = fault.at_byte - sent;
    switch (fault.kind) {
      case SyncFault::Kind::kCutSend:
        peer.WriteAll(out.substr(0, at));
        sent += at;
        return false;
      case SyncFault::Kind::kStallSend:
        if (!peer.WriteAll(out.substr(0, at)) || !peer.Pause(fault.stall)) return false;
        sent += at;
        out.erase(0, at);
        break;
      case SyncFault::Kind::kCorruptSend:
        out[at] = static_cast<char>(out[at] ^ 0xff);
        break;
      default:
        break;
    }
  }
  sent += out.size();
  return peer.WriteAll(out);
}

void SyncServer::Consume(Session& session) {
  while (std::optional<SyncRecord> record = session.reader.Next()) {
    std::vector<SyncRecord> answers;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      received_.push_back(*record);
    }
    answers = script_(*record);
    for (const SyncRecord& answer : answers) {
      session.outbound += answer.framed ? answer.payload : EncodeSyncRecord(answer);
      session.closing = session.closing || answer.close_after;
    }
  }
  if (session.reader.Malformed()) {
    const std::lock_guard<std::mutex> guard(lock_);
    malformed_ = true;
  }
}

void SyncServer::ServeRaw(PeerConnection& peer, bool faulty) {
  Session session;
  std::unique_ptr<ZlibPipe> zlib;
  if (options_.zlib) zlib = std::make_unique<ZlibPipe>();
  size_t received = 0;
  size_t sent = 0;
  size_t answered = 0;
  std::string in;
  while (peer.ReadSome(in)) {
    if (faulty && options_.fault.kind == SyncFault::Kind::kCutReceive &&
        received + in.size() > options_.fault.at_byte) {
      session.reader.Feed(in.substr(0, options_.fault.at_byte - received));
      Consume(session);
      break;
    }
    received += in.size();
    session.reader.Feed(zlib ? zlib->Run(zlib->in, in, false) : in);
    in.clear();
    Consume(session);
    if (session.outbound.size() > answered) {
      const std::string_view fresh = std::string_view(session.outbound).substr(answered);
      const std::string packed = zlib ? zlib->Run(zlib->out, fresh, true) : std::string(fresh);
      if (!Send(peer, packed, sent, faulty)) break;
      answered = session.outbound.size();
    }
    if (session.reader.Malformed() || session.closing) break;
  }
  const std::lock_guard<std::mutex> guard(lock_);
  keep_alives_ += session.reader.KeepAlives();
  last_sent_ = sent;
}

size_t SyncServer::LastBytesSent() {
  const std::lock_guard<std::mutex> guard(lock_);
  return last_sent_;
}

void SyncServer::ServeHttp(PeerConnection& peer, bool faulty) {
  std::string pending;
  size_t sent = 0;
  for (;;) {
    ReceivedHttpRequest request;
    if (ReadHttpRequest(peer, pending, request) != HttpReadResult::kOk) return;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      heads_.push_back(request.head);
    }
    std::string head;
    const std::string number = request.Header("tw-request-no");
    if (!options_.basic_user.empty() &&
        request.Header("Authorization") != "Basic " + Base64(options_.basic_user)) {
      head =
          "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"sync\"\r\n"
          "tw-response-no: " +
          number + "\r\nContent-Length: 0\r\n\r\n";
      if (!Send(peer, head, sent, faulty)) return;
      continue;
    }
    std::string auth_info;
    if (!options_.digest_user.empty()) {
      std::string rspauth;
      if (!DigestMatches(request.Header("Authorization"), options_.digest_user, request.method,
                         digest_nonce_, rspauth)) {
        head = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"" +
               std::string(kDigestRealm) + "\", qop=\"auth\", nonce=\"" + digest_nonce_ +
               "\"\r\ntw-response-no: " + number + "\r\nContent-Length: 0\r\n\r\n";
        if (!Send(peer, head, sent, faulty)) return;
        continue;
      }
      // Every answer moves the client on to a new nonce.
      digest_nonce_ = "n" + std::to_string(++digest_nonces_);
      auth_info = "Authentication-Info: " + rspauth + ", nextnonce=\"" + digest_nonce_ + "\"\r\n";
    }
    std::string session_id = request.Header("tw-session-id");
    if (session_id.empty()) session_id = request.Header("tw-session-id-from-client");
    std::string body;
    std::string extra;
    bool eos = request.Header("tw-eos") == "y";
    {
      std::unique_lock<std::mutex> guard(lock_);
      Session& session = sessions_[session_id];
      if (request.method == "POST" && !eos) {
        const bool query = request.HasHeader("tw-request-post-bytes");
        if (query) {
          extra += "tw-POST-bytes: " + std::to_string(session.posted) + "\r\n";
        } else {
          // Bytes already held from an earlier try of this post are not taken twice.
          const uint64_t from = std::stoull("0" + request.Header("tw-post-bytes"));
          const uint64_t skip = session.posted > from ? session.posted - from : 0;
          if (skip < request.body.size()) {
            session.reader.Feed(std::string_view(request.body).substr(skip));
            session.posted += request.body.size() - skip;
          }
          guard.unlock();
          Consume(session);
          guard.lock();
        }
      }
      const bool wants_body =
          request.method == "GET" || request.HasHeader("tw-flushed-post") ||
          (request.HasHeader("tw-request-post-bytes") && request.HasHeader("tw-GET-bytes"));
      if (wants_body) {
        // A GET says how much it holds; a flushed POST takes what has not been sent yet.
        const uint64_t have = request.HasHeader("tw-GET-bytes")
                                  ? std::stoull("0" + request.Header("tw-GET-bytes"))
                                  : session.delivered;
        if (have < session.outbound.size()) body = session.outbound.substr(have);
        session.delivered = have + body.size();
      }
    }
    if (eos) return;
    head = "HTTP/1.1 200 OK\r\ntw-session-id: ";
    head.append(session_id).append("\r\ntw-response-no: ").append(number).append("\r\n");
    head.append(extra).append(auth_info);
    if (options_.close_each) head += "Connection: close\r\n";
    std::string answer;
    if (options_.chunked) {
      answer = head + "Transfer-Encoding: chunked\r\n\r\n";
      for (size_t at = 0; at < body.size(); at += kChunk) {
        const std::string piece = body.substr(at, kChunk);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        answer.append(size).append("\r\n").append(piece).append("\r\n");
      }
      answer += "0\r\n\r\n";
    } else {
      answer = head;
      answer.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n");
      answer.append(body);
    }
    if (!Send(peer, answer, sent, faulty)) return;
    if (options_.close_each) return;
  }
}

}  // namespace qv_peers
