// The response side of the HTTP layer: the status line and headers, and the body read through
// the response buffer, whole, by length or in chunks.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "zmprov/sync/http/http_stream.h"
#include "zmprov/sync/stream/same_word.h"

namespace zm::sync {
namespace {

constexpr size_t kDropPiece = 1024;
constexpr size_t kStatusDigits = 3;
constexpr size_t kMaxChunkDigits = 15;
constexpr char kHexDigits[] = "0123456789abcdef";

// Decimal digits up to the first other character; `any` tells whether there were some. False
// when they do not fit in 64 bits: a peer's number never wraps into another one.
bool LeadingDecimal(std::string_view text, uint64_t& value, bool& any) {
  constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
  constexpr uint64_t kBase = 10;
  value = 0;
  any = false;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (kLargest - digit) / kBase) return false;
    value = value * kBase + digit;
    any = true;
  }
  return true;
}

// The known response headers, in the order a received name is tried against them.
enum class Header : uint8_t {
  kContentLength,
  kTransferEncoding,
  kSessionId,
  kSetCookie,
  kSetCookie2,
  kRelaySetCookie,
  kWwwAuthenticate,
  kProxyAuthenticate,
  kAuthenticationInfo,
  kProxyAuthenticationInfo,
  kConnection,
  kProxyConnection,
  kResponseNo,
  kPostBytes,
  kUnknown,
};
constexpr std::array<const char*, 14> kHeaderNames = {
    "Content-Length",      "Transfer-encoding",
    "tw-session-id",       "Set-Cookie",
    "Set-Cookie2",         "ZQV-RS-Set-Cookie",
    "WWW-Authenticate",    "Proxy-Authenticate",
    "Authentication-Info", "Proxy-Authentication-Info",
    "Connection",          "Proxy-Connection",
    "tw-response-no",      "tw-POST-bytes"};

// A received name matches a known one when it is as many first characters of it; servers
// rely on the short forms.
Header Classify(std::string_view name) {
  for (size_t i = 0; i < kHeaderNames.size(); ++i) {
    if (StartsWithWord(kHeaderNames[i], name) && !name.empty()) {
      return static_cast<Header>(i);
    }
  }
  return Header::kUnknown;
}

}  // namespace

int32_t HttpClientSyncStream::LowerRead(uint8_t* buffer, int32_t n) {
  in_lower_call_ = true;
  in_lower_read_ = true;
  const int32_t got = lower_->Read(buffer, n);
  in_lower_read_ = false;
  in_lower_call_ = false;
  return got;
}

bool HttpClientSyncStream::FillResponse() {
  if (response_pos_ > 0) {
    std::copy(response_.begin() + static_cast<std::ptrdiff_t>(response_pos_),
              response_.begin() + static_cast<std::ptrdiff_t>(response_fill_), response_.begin());
    response_fill_ -= response_pos_;
    response_pos_ = 0;
  }
  if (response_fill_ == response_.size()) {
    try {
      response_.resize(std::max<size_t>(response_.size() * 2, kFirstResponseBuffer));
    } catch (const std::exception&) {
      error_.Set(StreamCode::kNoMemory);
      return false;
    }
  }
  const int32_t got = LowerRead(response_.data() + response_fill_,
                                static_cast<int32_t>(response_.size() - response_fill_));
  if (got <= 0) {
    if (!error_.HasError()) error_.SetNumber(StreamCode::kReceive, 0, 0);
    return false;
  }
  response_fill_ += static_cast<size_t>(got);
  return true;
}

bool HttpClientSyncStream::ReadLine(std::string& line, bool& nothing_read) {
  nothing_read = false;
  size_t scan = response_pos_;
  for (;;) {
    for (; scan < response_fill_; ++scan) {
      const uint8_t c = response_[scan];
      if (c == '\r' && scan + 1 < response_fill_) {
        if (response_[scan + 1] != '\n') break;
        line.assign(reinterpret_cast<const char*>(response_.data() + response_pos_),
                    scan - response_pos_);
        response_pos_ = scan + 2;
        return true;
      }
      if (c == '\r') break;  // wait for what follows
      if (c < ' ') {
        error_.Set(StreamCode::kControlCharacter);
        return false;
      }
    }
    if (scan + 1 < response_fill_) {  // a CR not followed by LF
      error_.Set(StreamCode::kControlCharacter);
      return false;
    }
    const size_t offset = scan - response_pos_;
    const bool empty = response_fill_ == response_pos_;
    if (!FillResponse()) {
      nothing_read = empty;
      return false;
    }
    scan = response_pos_ + offset;
  }
}

int32_t HttpClientSyncStream::ReadBodyBytes(uint8_t* buffer, size_t n) {
  if (buffered_pos_ < buffered_.size()) {
    const size_t take = std::min(n, buffered_.size() - buffered_pos_);
    std::copy_n(buffered_.data() + buffered_pos_, take, buffer);
    buffered_pos_ += take;
    if (buffered_pos_ == buffered_.size()) {
      buffered_.clear();
      buffered_pos_ = 0;
    }
    return static_cast<int32_t>(take);
  }
  if (response_pos_ < response_fill_) {
    const size_t take = std::min(n, response_fill_ - response_pos_);
    std::copy_n(response_.data() + response_pos_, take, buffer);
    response_pos_ += take;
    return static_cast<int32_t>(take);
  }
  const int32_t got = LowerRead(buffer, static_cast<int32_t>(n));
  if (got <= 0 && !error_.HasError()) error_.SetNumber(StreamCode::kReceive, 0, n);
  return got <= 0 ? -1 : got;
}

// The size line of the next chunk, after the CR LF that ends a chunk when after_chunk. The 0
// chunk ends the body, with its trailer.
bool HttpClientSyncStream::ReadChunkSize(bool after_chunk) {
  std::string line;
  bool nothing = false;
  if (after_chunk) {
    if (!ReadLine(line, nothing)) return false;
    if (!line.empty()) {
      error_.SetText(StreamCode::kBadHeader, 0, line);
      return false;
    }
  }
  if (!ReadLine(line, nothing)) return false;
  uint64_t size = 0;
  if (line.empty() || line.size() > kMaxChunkDigits) {
    error_.SetText(StreamCode::kBadHeader, 0, line);
    return false;
  }
  for (char c : line) {
    const char* digit = std::strchr(kHexDigits, c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    if (digit == nullptr || c == '\0') {
      error_.SetText(StreamCode::kBadHeader, 0, line);
      return false;
    }
    size = size * 16 + static_cast<uint64_t>(digit - kHexDigits);
  }
  pending_ = size;
  if (size != 0) return true;
  chunked_ = false;
  do {
    if (!ReadLine(line, nothing)) return false;
  } while (!line.empty());
  return true;
}

bool HttpClientSyncStream::DropBody() {
  std::array<uint8_t, kDropPiece> sink;
  while (pending_ > 0) {
    const int32_t got = ReadBodyBytes(sink.data(), std::min<uint64_t>(pending_, sink.size()));
    if (got < 0) return false;
    pending_ -= static_cast<uint64_t>(got);
    if (pending_ == 0 && chunked_ && !ReadChunkSize(true)) return false;
  }
  return true;
}

// The whole body is read in before it is delivered. It grows as bytes arrive, never by what
// the server announces.
bool HttpClientSyncStream::BufferBody() {
  std::vector<uint8_t> body;
  std::array<uint8_t, kDropPiece * 16> piece;
  try {
    while (pending_ > 0) {
      const int32_t got = ReadBodyBytes(piece.data(), std::min<uint64_t>(pending_, piece.size()));
      if (got < 0) return false;
      body.insert(body.end(), piece.begin(), piece.begin() + got);
      pending_ -= static_cast<uint64_t>(got);
      if (pending_ == 0 && chunked_ && !ReadChunkSize(true)) return false;
    }
  } catch (const std::exception&) {
    error_.Set(StreamCode::kNoMemory);
    return false;
  }
  buffered_ = std::move(body);
  buffered_pos_ = 0;
  pending_ = buffered_.size();
  return true;
}

bool HttpClientSyncStream::ParseStatusLine(const std::string& line) {
  const std::string_view text = line;
  const size_t space = text.find(' ');
  const std::string_view rest = space == std::string_view::npos ? "" : text.substr(space + 1);
  const std::string_view status = rest.substr(0, rest.find(' '));
  if (status.size() != kStatusDigits) {
    error_.SetText(StreamCode::kBadHeader, 0, line);
    return false;
  }
  status_ = status;
  saw_status_ = true;
  return true;
}

bool HttpClientSyncStream::ParseHeader(const std::string& line) {
  const std::string_view text = line;
  if (!saw_status_) {
    const std::string_view first = text.substr(0, text.find(' '));
    if (first == "HTTP/1.1" || first == "HTTP/1.0" || first == "HTTP/0.9") {
      return ParseStatusLine(line);
    }
  }
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    error_.SetText(StreamCode::kBadHeader, 0, line);
    return false;
  }
  std::string_view value = text.substr(colon + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return ApplyHeader(text.substr(0, colon), value, line);
}

bool HttpClientSyncStream::ApplyHeader(std::string_view name, std::string_view value,
                                       const std::string& line) {
  bool any = false;
  switch (Classify(name)) {
    case Header::kContentLength:
      if (!LeadingDecimal(value, content_length_, any)) {
        error_.SetText(StreamCode::kBadHeader, 0, line);
        return false;
      }
      return true;
    case Header::kTransferEncoding:
      if (StartsWithWord(value, "chunked")) chunked_ = true;
      return true;
    case Header::kSessionId:
      if (value != session_id_) {
        if (session_from_client_) resumption_ = false;
        session_id_ = value;
      }
      session_from_client_ = false;
      return true;
    case Header::kSetCookie:
    case Header::kSetCookie2:
    case Header::kRelaySetCookie: {
      CookieList& list = Classify(name) == Header::kRelaySetCookie ? relay_cookies_ : cookies_;
      if (list.Add(value) != CookieList::AddResult::kOk) {
        error_.SetText(StreamCode::kCookie, 0, line);
        return false;
      }
      return true;
    }
    case Header::kWwwAuthenticate:
      return server_auth_.ParseChallenge(value, error_);
    case Header::kProxyAuthenticate:
      return proxy_auth_.ParseChallenge(value, error_);
    case Header::kAuthenticationInfo:
      if (!server_auth_.CheckAuthenticationInfo(value, url_suffix_.value_or(""), error_)) {
        return false;
      }
      auth_info_ = true;
      return true;
    case Header::kProxyAuthenticationInfo:
      if (!proxy_auth_.CheckAuthenticationInfo(value, url_suffix_.value_or(""), error_)) {
        return false;
      }
      proxy_auth_info_ = true;
      return true;
    case Header::kConnection:
    case Header::kProxyConnection:
      if (persistent_ && StartsWithWord(value, "close")) persistent_ = false;
      return true;
    case Header::kResponseNo: {
      uint64_t number = 0;
      if (!LeadingDecimal(value, number, any) || !any || number != request_no_) {
        error_.SetNumber(StreamCode::kHttpState, 0, kHttpStateResponseNumber);
        return false;
      }
      return true;
    }
    case Header::kPostBytes: {
      if (!resume_query_pending_) return true;
      uint64_t bytes = 0;
      // The server can hold no more than was posted, with the part being resumed.
      if (!LeadingDecimal(value, bytes, any) || !any || bytes < posted_ ||
          bytes > posted_ + resuming_length_) {
        error_.SetText(StreamCode::kBadHeader, 0, line);
        return false;
      }
      resume_query_pending_ = false;
      posted_ = bytes;
      return true;
    }
    case Header::kUnknown:
      return true;
  }
  return true;
}

bool HttpClientSyncStream::ReadHeaders() {
  saw_status_ = false;
  status_.clear();
  content_length_ = 0;
  chunked_ = false;
  std::string line;
  bool first = true;
  for (;;) {
    bool nothing = false;
    if (!ReadLine(line, nothing)) {
      if (first && nothing && request_no_ == kSecondRequest && IsIoFailure()) {
        persistent_ = false;
      }
      return false;
    }
    first = false;
    if (!saw_status_ && (line.empty() || line == "0")) continue;
    if (saw_status_ && line.empty()) return true;
    if (!ParseHeader(line)) return false;
    if (!saw_status_) {
      error_.SetText(StreamCode::kBadHeader, 0, line);
      return false;
    }
  }
}

bool HttpClientSyncStream::CheckStatus() {
  informational_ = false;
  if (status_[0] == '1') {
    informational_ = true;
    return true;
  }
  if (status_ == "401") {
    if (!server_auth_.has_user) {
      error_.Set(StreamCode::kNoUserId);
      return false;
    }
    if (send_auth_ && !auth_info_) {
      error_.Set(StreamCode::kRefusedAgain);
      return false;
    }
    send_auth_ = true;
    auth_info_ = false;
    repeat_ = true;
    return true;
  }
  if (status_ == "407") {
    if (!proxy_auth_.has_user) {
      error_.Set(StreamCode::kNoProxyUserId);
      return false;
    }
    if (send_proxy_auth_ && !proxy_auth_info_) {
      error_.Set(StreamCode::kProxyRefusedAgain);
      return false;
    }
    send_proxy_auth_ = true;
    proxy_auth_info_ = false;
    repeat_ = true;
    return true;
  }
  if (status_[0] == '3' && accept_redirect_) return true;
  if (status_[0] >= '3') {
    error_.SetText(StreamCode::kHttpStatus, 0, status_);
    return false;
  }
  return true;
}

bool HttpClientSyncStream::ReadResponse(RequestKind kind, bool body_wanted) {
  response_fill_ = response_pos_ = 0;
  for (;;) {
    if (!ReadHeaders() || !CheckStatus()) return false;
    pending_ = 0;
    if (chunked_ && kind != RequestKind::kConnect) {
      if (!ReadChunkSize(false)) return false;
    } else {
      chunked_ = false;
      pending_ = content_length_;
    }
    if (informational_) {
      if (!DropBody()) return false;
      continue;
    }
    break;
  }
  if (pending_ == 0) return true;
  if (!body_wanted || repeat_) {
    if (persistent_) return DropBody();
    pending_ = 0;
    chunked_ = false;
    return true;
  }
  if (buffer_responses_) return BufferBody();
  return true;
}

}  // namespace zm::sync
