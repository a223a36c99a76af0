#include "zmprov/sync/http/http_stream.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/digest/encoding.h"
#include "zmprov/sync/stream/same_word.h"

namespace zm::sync {
namespace {

constexpr int kResumeAttempts = 3;
constexpr int kTunnelAttempts = 3;
constexpr size_t kUuidTextSize = 36;

std::string NewUuidText() {
  std::array<uint8_t, kUuidSize> bytes{};
  NewUuid(bytes.data());
  std::array<char, kUuidTextSize + 1> text{};
  UuidText(bytes.data(), text.data());
  return std::string(text.data(), kUuidTextSize);
}
}  // namespace

HttpClientSyncStream::~HttpClientSyncStream() = default;

bool HttpClientSyncStream::IsIoFailure() const {
  const uint16_t code = error_.Code();
  return code == static_cast<uint16_t>(StreamCode::kReceive) ||
         code == static_cast<uint16_t>(StreamCode::kSend) ||
         code == static_cast<uint16_t>(StreamCode::kTlsIo);
}

bool HttpClientSyncStream::ReadParameters(OptionList& parameters) {
  bool bad = false;
  parameters.LastMatch("_log_http", OptionList::kMarkRead);
  ReadBoolParameter(parameters, "_using_https", https_, error_, bad);
  if (!bad) ReadBoolParameter(parameters, "persistent", persistent_, error_, bad);
  std::string version;
  if (!bad && ReadTextParameter(parameters, "version", version)) {
    if (version == "1.0") {
      http11_ = false;
    } else if (version != "1.1") {
      error_.SetText(StreamCode::kHttpVersion, 0, version);
      bad = true;
    }
  }
  via_proxy_ = parameters.LastMatch("proxy_host", 0) != nullptr ||
               parameters.LastMatch("proxy_port", 0) != nullptr;
  ReadTextParameter(parameters, "host", host_);
  if (!ReadTextParameter(parameters, "port", port_)) {
    ReadTextParameter(parameters, "_default_port", port_);
  }
  if (!ReadTextParameter(parameters, "_client_id_", client_id_)) client_id_ = NewUuidText();
  std::string text;
  if (ReadTextParameter(parameters, "url_suffix", text)) url_suffix_ = text;
  ReadTextParameter(parameters, "_user_agent", user_agent_);
  const std::string_view custom = "custom_header";
  for (OptionNode* node = parameters.FirstMatch({&custom, 1}, OptionList::kMarkRead); node;
       node = parameters.NextMatch({&custom, 1}, node, OptionList::kMarkRead)) {
    custom_headers_.push_back(node->Value());
  }
  const std::string_view set_cookie = "set_cookie";
  for (OptionNode* node = parameters.FirstMatch({&set_cookie, 1}, OptionList::kMarkRead);
       node && !bad; node = parameters.NextMatch({&set_cookie, 1}, node, OptionList::kMarkRead)) {
    if (cookies_.Add(node->Value()) != CookieList::AddResult::kOk) {
      error_.SetText(StreamCode::kCookie, 0, node->Value());
      bad = true;
    }
  }
  server_auth_.has_user = ReadTextParameter(parameters, "http_userid", server_auth_.user);
  server_auth_.has_password = ReadTextParameter(parameters, "http_password", server_auth_.password);
  proxy_auth_.has_user = ReadTextParameter(parameters, "http_proxy_userid", proxy_auth_.user);
  proxy_auth_.has_password =
      ReadTextParameter(parameters, "http_proxy_password", proxy_auth_.password);
  uint32_t size = 0;
  if (!bad && ReadUnsignedParameter(parameters, "buffer_size", size, error_, bad, true)) {
    body_capacity_ = std::max<size_t>(size, 1);
  }
  if (!bad) ReadBoolParameter(parameters, "http_buffer_responses", buffer_responses_, error_, bad);
  if (!bad) ReadBoolParameter(parameters, "_http_enable_resumption", resumption_, error_, bad);
  if (ReadTextParameter(parameters, "_auth_url_suffix", text)) auth_url_suffix_ = text;
  if (ReadTextParameter(parameters, "_auth_content", text)) auth_content_ = text;
  auth_url_configured_ = auth_url_suffix_.has_value() || auth_content_.has_value();
  if (bad) return false;
  for (const HttpAuthState* auth : {&server_auth_, &proxy_auth_}) {
    if (auth->has_user && !auth->has_password) {
      error_.Set(StreamCode::kUserWithoutPassword);
      return false;
    }
    if (auth->has_password && !auth->has_user) {
      error_.Set(StreamCode::kPasswordWithoutUser);
      return false;
    }
  }
  return true;
}

bool HttpClientSyncStream::Init(OptionList& parameters) {
  cookies_.Clear();
  relay_cookies_.Clear();
  if (!ReadParameters(parameters) || !lower_->Init(parameters)) {
    init_failed_ = true;
    Fini();
    return false;
  }
  try {
    body_.assign(body_capacity_, 0);
    response_.assign(kFirstResponseBuffer, 0);
  } catch (const std::exception&) {
    error_.Set(StreamCode::kNoMemory);
    Fini();
    return false;
  }
  session_id_ = NewUuidText();
  session_from_client_ = true;
  return true;
}

bool HttpClientSyncStream::Fini() {
  std::vector<uint8_t>().swap(body_);
  std::vector<uint8_t>().swap(response_);
  std::vector<uint8_t>().swap(held_);
  std::vector<uint8_t>().swap(buffered_);
  cookies_.Clear();
  relay_cookies_.Clear();
  server_auth_.Reset();
  proxy_auth_.Reset();
  custom_headers_.clear();
  return lower_->Fini();
}

std::string HttpClientSyncStream::ComposeHead(RequestKind kind, size_t length) {
  const bool connect = kind == RequestKind::kConnect;
  std::string head;
  head += kind == RequestKind::kGet ? "GET" : connect ? "CONNECT" : "POST";
  head += ' ';
  if (via_proxy_) {
    if (!connect) head += "http://";
    head += host_ + ":" + port_;
  }
  const std::string suffix = url_suffix_.value_or("");
  if (!connect) {
    if (suffix.empty() || suffix.front() != '/') head += '/';
    head += suffix;
  }
  head += http11_ ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n";
  if (kind == RequestKind::kPost) {
    head += "Content-Type: application/octet-stream\r\nContent-Length: ";
    head += std::to_string(length) + "\r\n";
  } else if (kind == RequestKind::kEndOfStream) {
    head += "tw-eos: y\r\n";
  }
  if (http11_) head += "Host: " + host_ + ":" + port_ + "\r\n";
  if (!connect) {
    head += "tw-client-id: " + client_id_ + "\r\n";
    head += session_from_client_ ? "tw-session-id-from-client: " : "tw-session-id: ";
    head += session_id_ + "\r\n";
  }
  head += "tw-request-no: " + std::to_string(request_no_) + "\r\n";
  const char* method = kind == RequestKind::kGet ? "GET" : connect ? "CONNECT" : "POST";
  if (send_auth_ && !connect) {
    head += "Authorization: " + server_auth_.BuildAuthorization(method, suffix, true) + "\r\n";
  }
  if (send_proxy_auth_ && (connect || !https_)) {
    head += "Proxy-Authorization: " + proxy_auth_.BuildAuthorization(method, suffix, true) + "\r\n";
  }
  if (!connect) {
    if (!cookies_.Empty()) head += "Cookie: " + cookies_.HeaderText() + "\r\n";
    if (!relay_cookies_.Empty()) head += "ZQV-RS-Cookie: " + relay_cookies_.HeaderText() + "\r\n";
    if (!persistent_) {
      if (http11_) {
        head += "Connection: close\r\n";
        if (via_proxy_) head += "Proxy-Connection: close\r\n";
      }
      head += "tw-connection: close\r\n";
    } else if (!http11_) {
      head += "Connection: Keep-Alive\r\n";
      if (via_proxy_) head += "Proxy-Connection: Keep-Alive\r\n";
      head += "tw-connection: Keep-Alive\r\n";
    }
    if (resume_query_pending_) {
      head += "tw-request-post-bytes:\r\n";
      if (kind == RequestKind::kGet || last_flush_final_) {
        head += "tw-GET-bytes: " + std::to_string(received_) + "\r\n";
      }
    } else if (kind == RequestKind::kPost) {
      head += "tw-post-bytes: " + std::to_string(posted_) + "\r\n";
    } else if (kind == RequestKind::kGet) {
      head += "tw-GET-bytes: " + std::to_string(received_) + "\r\n";
    }
  }
  head += "User-Agent: " + user_agent_ + "\r\n";
  if (!connect) {
    for (const std::string& line : custom_headers_) head += line + "\r\n";
  }
  if (kind == RequestKind::kPost && last_flush_final_ && !resume_query_pending_ &&
      !posting_unflushed_) {
    head += "tw-flushed-post:\r\n";
  }
  head += "\r\n";
  return head;
}

bool HttpClientSyncStream::SendRequest(RequestKind kind, const uint8_t* body, size_t length) {
  const std::string head = ComposeHead(kind, length);
  in_lower_call_ = true;
  const auto head_length = static_cast<int32_t>(head.size());
  bool ok =
      lower_->WriteAll(reinterpret_cast<const uint8_t*>(head.data()), head_length) == head_length;
  if (ok && length > 0) {
    const auto n = static_cast<int32_t>(length);
    ok = lower_->WriteAll(body, n) == n;
  }
  if (ok) ok = lower_->Flush(false);
  in_lower_call_ = false;
  if (ok && !error_.HasError()) return true;
  if (!error_.HasError()) error_.SetNumber(StreamCode::kSend, 0, length);
  // The server closed the kept-alive connection before the second request: go on without
  // persistence.
  if (persistent_ && request_no_ == kSecondRequest && IsIoFailure()) {
    persistent_ = false;
    repeat_ = true;
    DropConnection();
    error_.Clear();
  }
  return false;
}

void HttpClientSyncStream::DropConnection() {
  in_lower_call_ = true;
  lower_->Disconnect();
  in_lower_call_ = false;
  connected_ = false;
  response_fill_ = response_pos_ = 0;
  pending_ = 0;
  chunked_ = false;
  buffered_.clear();
  buffered_pos_ = 0;
}

bool HttpClientSyncStream::OpenTunnel() {
  const auto hdci = static_cast<uint32_t>(LayerType::kHdci);
  const auto tls_on = static_cast<uint32_t>(StreamOption::kTlsOn);
  uint16_t last_code = 0;
  uint32_t last_system = 0;
  std::string last_text;
  for (int attempt = 0; attempt < kTunnelAttempts; ++attempt) {
    if (!connected_) {
      if (!lower_->Connect()) break;
      connected_ = true;
    }
    bool ok = false;
    do {
      repeat_ = false;
      lower_->SetOption(hdci, tls_on, 0, 0);
      ok = SendRequest(RequestKind::kConnect, nullptr, 0) &&
           ReadResponse(RequestKind::kConnect, false);
      lower_->SetOption(hdci, tls_on, 1, 0);
    } while (ok && repeat_);
    if (ok) return true;
    last_code = error_.Code();
    last_system = error_.SystemCode();
    last_text = error_.Joined();
    if (last_code == static_cast<uint16_t>(StreamCode::kCancelled)) return false;
    DropConnection();
    error_.Clear();
  }
  // The last failure is what the caller sees.
  if (!error_.HasError() && last_code != 0) error_.SetText(last_code, last_system, last_text);
  return false;
}

bool HttpClientSyncStream::ConnectLower() {
  if (!lower_->Connect()) return false;
  connected_ = true;
  if (https_ && via_proxy_) return OpenTunnel();
  return true;
}

bool HttpClientSyncStream::Exchange(RequestKind kind, const uint8_t* body, size_t length,
                                    bool body_wanted) {
  ++request_no_;
  for (;;) {
    if (!connected_ && !ConnectLower()) return false;
    const bool ok = SendRequest(kind, body, length) && ReadResponse(kind, body_wanted);
    if (!ok && !repeat_) return false;
    if (!persistent_ && (repeat_ || pending_ == 0 || buffer_responses_)) DropConnection();
    if (!repeat_) return true;
    repeat_ = false;
  }
}

bool HttpClientSyncStream::Connect() {
  if (error_.HasError()) return false;
  if (!ConnectLower()) return false;
  if (!auth_url_configured_) return true;
  const std::optional<std::string> suffix = url_suffix_;
  if (auth_url_suffix_) url_suffix_ = auth_url_suffix_;
  accept_redirect_ = true;
  bool ok = false;
  if (auth_content_) {
    const std::string& content = *auth_content_;
    ok = Exchange(RequestKind::kPost, reinterpret_cast<const uint8_t*>(content.data()),
                  content.size(), false);
  } else {
    ok = Exchange(RequestKind::kGet, nullptr, 0, false);
  }
  accept_redirect_ = false;
  url_suffix_ = suffix;
  return ok;
}

bool HttpClientSyncStream::Disconnect() {
  SendHeld();
  if (connected_ && persistent_ && url_suffix_ && !error_.HasError()) {
    // The end of the stream carries the number of the last request; nobody reads its answer.
    SendRequest(RequestKind::kEndOfStream, nullptr, 0);
  }
  if (connected_) DropConnection();
  return !error_.HasError();
}

int32_t HttpClientSyncStream::PostBody(const uint8_t* data, size_t length) {
  if (Exchange(RequestKind::kPost, data, length, last_flush_final_)) {
    posted_ += length;
    return static_cast<int32_t>(length);
  }
  if (resumption_ && IsIoFailure()) {
    const int64_t had = ResumePost(length);
    return had < 0 ? -1 : static_cast<int32_t>(had);
  }
  return -1;
}

// Asks the server how much of the last post it has: the bytes of it that arrived, or -1.
int64_t HttpClientSyncStream::ResumePost(size_t length) {
  const uint64_t before = posted_;
  resuming_length_ = length;
  for (int attempt = 0; attempt < kResumeAttempts; ++attempt) {
    if (connected_) DropConnection();
    error_.Clear();
    resume_query_pending_ = true;
    if (Exchange(RequestKind::kPost, nullptr, 0, last_flush_final_)) {
      resuming_length_ = 0;
      if (resume_query_pending_) {
        resume_query_pending_ = false;
        error_.SetNumber(StreamCode::kSend, 0, length);
        return -1;
      }
      return static_cast<int64_t>(posted_ - before);
    }
    if (!IsIoFailure()) break;
  }
  resume_query_pending_ = false;
  resuming_length_ = 0;
  return -1;
}

bool HttpClientSyncStream::PostWithResumption(const uint8_t* data, size_t length, bool& resumed) {
  resumed = false;
  // Its answer is not read, so the server must not take it for a flushed post.
  posting_unflushed_ = true;
  const bool ok = PostAndResume(data, length, resumed);
  posting_unflushed_ = false;
  return ok;
}

bool HttpClientSyncStream::PostAndResume(const uint8_t* data, size_t length, bool& resumed) {
  for (;;) {
    if (Exchange(RequestKind::kPost, data, length, false)) return true;
    if (!resumption_ || !IsIoFailure()) return false;
    resumed = true;
    const int64_t had = ResumePost(length);
    if (had < 0) return false;
    if (static_cast<uint64_t>(had) >= length) return true;
    data += had;
    length -= static_cast<size_t>(had);
  }
}

bool HttpClientSyncStream::FlushBody() {
  while (body_fill_ > 0) {
    const int32_t taken = PostBody(body_.data(), body_fill_);
    if (taken < 0) return false;
    const auto n = static_cast<size_t>(taken);
    std::copy(body_.begin() + static_cast<std::ptrdiff_t>(n),
              body_.begin() + static_cast<std::ptrdiff_t>(body_fill_), body_.begin());
    body_fill_ -= n;
  }
  return true;
}

void HttpClientSyncStream::DropUnread() {
  const uint64_t unread = pending_;
  if (persistent_) {
    if (!DropBody()) {
      DropConnection();
      error_.Clear();
    }
  } else {
    DropConnection();
  }
  received_ += unread;
  pending_ = 0;
  chunked_ = false;
}

void HttpClientSyncStream::SendHeld() {
  if (error_.HasError() || held_.empty()) return;
  if (pending_ > 0) DropUnread();
  bool resumed = false;
  std::vector<uint8_t> held;
  held.swap(held_);
  if (PostWithResumption(held.data(), held.size(), resumed) && !resumed) posted_ += held.size();
}

bool HttpClientSyncStream::GetWithResumption() {
  if (Exchange(RequestKind::kGet, nullptr, 0, true)) return true;
  if (!resumption_ || !IsIoFailure()) return false;
  for (int attempt = 0; attempt < kResumeAttempts; ++attempt) {
    pending_ = 0;
    if (connected_) DropConnection();
    error_.Clear();
    if (Exchange(RequestKind::kGet, nullptr, 0, true)) return true;
    if (!IsIoFailure()) return false;
  }
  return false;
}

int32_t HttpClientSyncStream::Write(const uint8_t* data, int32_t n) {
  if (error_.HasError()) return -1;
  if (in_lower_call_) {
    error_.SetNumber(StreamCode::kHttpState, 0, kHttpStateReentered);
    return -1;
  }
  if (n <= 0) return 0;
  const auto length = static_cast<size_t>(n);
  if (pending_ > 0) {
    held_.insert(held_.end(), data, data + length);
    return n;
  }
  size_t done = 0;
  while (done < length) {
    const size_t take = std::min(length - done, body_capacity_ - body_fill_);
    std::copy_n(data + done, take, body_.data() + body_fill_);
    body_fill_ += take;
    done += take;
    if (body_fill_ == body_capacity_ && !FlushBody()) return -1;
  }
  return n;
}

void HttpClientSyncStream::BodyDone() {
  if (!persistent_) DropConnection();
  SendHeld();
}

int32_t HttpClientSyncStream::Read(uint8_t* buffer, int32_t n) {
  if (error_.HasError()) return -1;
  if (in_lower_call_) {
    error_.SetNumber(StreamCode::kHttpState, 0, kHttpStateReentered);
    return -1;
  }
  if (n <= 0) return 0;
  int32_t taken = -1;
  for (int attempt = 0; taken < 0; ++attempt) {
    while (pending_ == 0) {
      SendHeld();
      if (error_.HasError()) return -1;
      if (!GetWithResumption()) return -1;
    }
    taken = ReadBodyBytes(buffer, std::min<uint64_t>(pending_, static_cast<uint64_t>(n)));
    if (taken >= 0) break;
    if (!resumption_ || !IsIoFailure() || attempt >= kResumeAttempts) return -1;
    // The connection broke inside the body: ask again from what arrived.
    DropConnection();
    error_.Clear();
  }
  pending_ -= static_cast<uint64_t>(taken);
  received_ += static_cast<uint64_t>(taken);
  if (pending_ == 0) {
    if (chunked_ && !ReadChunkSize(true)) return -1;
    if (pending_ == 0) BodyDone();
  }
  if (end_deferred_) {
    end_deferred_ = false;
    EndExchangeStep();
  }
  return taken;
}

bool HttpClientSyncStream::Flush(bool final) {
  if (pending_ > 0 || in_lower_call_) return true;
  last_flush_final_ = final;
  return FlushBody();
}

bool HttpClientSyncStream::EndExchangeStep() {
  if (in_lower_read_) {
    end_deferred_ = true;
    return true;
  }
  if (in_lower_call_) return true;
  if (body_fill_ > 0) {
    FlushBody();
    return true;
  }
  if (pending_ > 0) {
    DropUnread();
    return GetWithResumption();
  }
  bool resumed = false;
  return PostWithResumption(nullptr, 0, resumed);
}

bool HttpClientSyncStream::SetOption(uint32_t layer_type, uint32_t option, uintptr_t value,
                                     uintptr_t extra) {
  if (option == static_cast<uint32_t>(StreamOption::kAddRelayCookie) && value != 0) {
    relay_cookies_.Add(OptionAddress<const char>(value));
  }
  return lower_->SetOption(layer_type, option, value, extra);
}

uintptr_t HttpClientSyncStream::GetOption(uint32_t layer_type, uint32_t option) {
  if (option == static_cast<uint32_t>(StreamOption::kNeedsRequestEnds)) return 1;
  if (option == static_cast<uint32_t>(StreamOption::kRelayCookies)) {
    if (relay_cookies_.Empty()) return 0;
    const std::string text = relay_cookies_.PlainText();
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return 0;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return reinterpret_cast<uintptr_t>(copy);
  }
  return lower_->GetOption(layer_type, option);
}

}  // namespace zm::sync
