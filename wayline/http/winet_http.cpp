/*
 * Sends chunked POST requests over one connection at a time and reads their answers. Connect takes
 * a parked connection or makes a new one; Send holds the start of the body and runs SendOnce,
 * which sets up the request, sends it, writes the body and takes in the answer's headers; Read
 * then gives the answer's bytes. Cookies learned from one answer go out with the next request.
 * Failures come back as results, but an HTTP error status or a timeout while waiting for the
 * answer gives 0 and is kept in outcome_, so a caller has to look at both.
 */
#include "wayline/http/winet_http.h"

#include <cstring>
#include <span>
#include <vector>

#include "platform/net/http_connection.h"
#include "platform/text/ascii.h"
#include "wayline/http/basic_auth.h"
#include "wayline/http/client_certificate.h"
#include "wayline/http/cookie_jar.h"
#include "wayline/http/headers_manager.h"
#include "wayline/http/held_body.h"
#include "wayline/http/idle_connections.h"
#include "wayline/support/header_masking.h"
#include "wayline/support/http_switches.h"
#include "wayline/support/log.h"
#include "wayline/support/utf8.h"

namespace wayline {
namespace {

using platform::HttpError;

constexpr int32_t kPieceSize = 4096;
constexpr int32_t kMillisecondsPerSecond = 1000;
constexpr int32_t kDefaultTimeoutMs = 240000;
constexpr uint32_t kShortTimeout = 30;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kExtraMinutes = 2;
constexpr int32_t kStatusOk = 200;
constexpr int32_t kStatusBadRequest = 400;
constexpr int32_t kStatusUnauthorized = 401;
constexpr char kRelayCookieHeader[] = "ZQV-RS-Set-Cookie:";
constexpr char16_t kMask[] = u"XXXXX";
// Room for the masks and line ends that the log's copy of an answer's headers adds.
constexpr size_t kMaskedHeadersRoom = 64;
// Room for the fixed header names and numbers of a request, and for a few more headers.
constexpr size_t kRequestHeadersRoom = 512;

// The errors for which SendWithRetries asks the application whether to go on; after another error
// the callback is not asked.
bool IsServerCertificateError(HttpError error) {
  return error == HttpError::kCertificateDateInvalid ||
         error == HttpError::kCertificateNameInvalid ||
         error == HttpError::kCertificateAuthorityInvalid || error == HttpError::kCertificateErrors;
}

// Decimal digits are ASCII, so widening each char to char16_t gives correct UTF-16.
std::u16string Number(int64_t value) {
  std::u16string text;
  const std::string digits = std::to_string(value);
  text.assign(digits.begin(), digits.end());
  return text;
}

// Header lines with the values of the named secrets, the relay cookie and cookies replaced.
std::u16string MaskHeaders(std::u16string_view text) {
  std::u16string masked;
  size_t start = 0;
  // The <= lets the empty piece after a final line end through, so the copy keeps the line ends of
  // the original: for "a:1\r\n" the second pass starts at 5, the text's size, adds nothing and
  // breaks.
  while (start <= text.size()) {
    size_t end = text.find(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view line = text.substr(start, end - start);
    const size_t colon = line.find(u':');
    const std::u16string_view name =
        colon == std::u16string_view::npos ? line : line.substr(0, colon);
    if (colon != std::u16string_view::npos &&
        (IsCredentialHeader(name) || platform::AsciiEqualsIgnoringCase(name, u"ZQV-RS-Cookie") ||
         platform::AsciiEqualsIgnoringCase(name, u"Zqv-Rs-Homing-Cookie"))) {
      // The colon is kept, so a hidden line reads as its name, the colon and the mask.
      masked += std::u16string(line.substr(0, colon + 1)) + kMask;
    } else {
      masked += line;
    }
    if (end == text.size()) break;
    masked += u"\r\n";
    start = end + 2;
  }
  return masked;
}

// Response headers for the log: the values of Set-Cookie and ZQV-RS-Set-Cookie are hidden.
std::u16string MaskResponseHeaders(std::string_view headers) {
  std::u16string masked;
  masked.reserve(headers.size() + kMaskedHeadersRoom);
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find("\r\n", start);
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view line = headers.substr(start, end - start);
    const size_t colon = line.find(':');
    const bool hidden =
        colon != std::string_view::npos &&
        (platform::AsciiEqualsIgnoringCase(line.substr(0, colon), "Set-Cookie") ||
         platform::AsciiEqualsIgnoringCase(line.substr(0, colon), "ZQV-RS-Set-Cookie"));
    AppendUtf8ToUtf16(hidden ? line.substr(0, colon + 1) : line, &masked);
    if (hidden) masked += kMask;
    // Unlike MaskHeaders, this ends each line with a line end, also a last one that had none.
    masked += u"\r\n";
    start = end + 2;
  }
  return masked;
}

}  // namespace

std::unique_ptr<HttpClient> MakeNetworkHttpClient() { return std::make_unique<CWinINetHttp>(); }

CWinINetHttp::CWinINetHttp() = default;
// The class is final, so this virtual call from the destructor reaches the version below, which
// may park the connection instead of closing it.
CWinINetHttp::~CWinINetHttp() { CloseHandles(); }

// Starts over for a server: cookies from the relay, extra headers and the outcome of an earlier
// connection are dropped, while the timeout stays. Extra headers therefore have to be set after
// this call.
int32_t CWinINetHttp::Connect(std::u16string_view server, uint16_t port) {
  relay_cookie_.clear();
  extra_headers_.clear();
  request_path_.clear();
  server_.clear();
  base_url_.clear();
  outcome_ = kReady;
  // Comes before the pool is asked, so that connecting again to the same server and port can get
  // back the connection parked here.
  CloseHandles();
  const bool secure = UseHttps();
  // Only a plain connection is looked for in the pool; with HTTPS a new one is made each time.
  if (!secure) connection_ = TakeIdleConnection(Utf16ToUtf8(server), port);
  if (connection_ == nullptr) {
    connection_ = std::make_unique<platform::HttpConnection>(Utf16ToUtf8(server), port, secure);
  }
  server_ = server;
  base_url_ = (secure ? u"https://" : u"http://") + server_;
  port_ = port;
  return 0;
}

std::u16string CWinINetHttp::BuildRequestHeaders() const {
  const uint32_t timeout = static_cast<uint32_t>(timeout_);
  // The keep-alive time is the timeout less 30 seconds, but 30 when the timeout is 30 or less. A
  // timeout of 240 gives 210 seconds and 210 / 60 + 2 = 5 minutes; a timeout of 0 gives 30 seconds
  // and 2 minutes.
  const int32_t keep_alive = timeout <= kShortTimeout
                                 ? static_cast<int32_t>(kShortTimeout)
                                 : timeout_ - static_cast<int32_t>(kShortTimeout);
  const int32_t minutes = keep_alive / kSecondsPerMinute + kExtraMinutes;
  std::u16string text;
  text.reserve(kRequestHeadersRoom + server_.size() + relay_cookie_.size() + extra_headers_.size());
  // Each later part begins with its own line end instead of closing with one, so a part that is
  // left out leaves no empty line behind. The Transfer-Encoding line closes the text.
  text.append(u"host:").append(server_).append(u":").append(Number(port_));
  text.append(u"\r\nZQV-RS-App-Timeout-Minute:").append(Number(minutes));
  text.append(u"\r\nUser-Agent: Quenby\r\nKeepAlive:").append(Number(keep_alive));
  if (!relay_cookie_.empty()) text.append(u"\r\nZQV-RS-Cookie:").append(Utf8ToUtf16(relay_cookie_));
  if (const auto token = BasicAuthState::Instance().TokenFor(server_); token.has_value()) {
    text.append(u"\r\nAuthorization: Basic ").append(*token);
  }
  if (HTTPHeadersManager::Instance().hasHeaders()) {
    text.append(u"\r\n").append(HTTPHeadersManager::Instance().getHeaders());
  }
  if (const std::u16string homing = HomingCookie::Instance().Get(); !homing.empty()) {
    text.append(u"\r\nZqv-Rs-Homing-Cookie: ").append(homing);
  }
  if (!extra_headers_.empty()) text.append(u"\r\n").append(extra_headers_);
  if (const std::u16string cookies = CookieJar::Instance().BuildCookieHeader(base_url_);
      !cookies.empty()) {
    text.append(u"\r\nCookie: ").append(cookies);
  }
  text.append(u"\r\nTransfer-Encoding:chunked\r\n");
  return text;
}

// Builds the text again from the present state instead of keeping what was sent, so cookies stored
// since the last send show up in it too.
std::u16string CWinINetHttp::RequestHeaders() const { return MaskHeaders(BuildRequestHeaders()); }

// Calls SendRequest at most three times: once as it is, once after a client certificate was set
// and once after the application accepted the server's certificate. Each remedy is used once, so a
// server that keeps refusing cannot make this loop.
int32_t CWinINetHttp::SendWithRetries() {
  HttpError error = connection_->SendRequest();
  if (error != HttpError::kNone && UseHttps()) {
    if (error == HttpError::kClientCertificateNeeded &&
        ClientCertificateStore::Instance().SetOn(*connection_, error)) {
      error = connection_->SendRequest();
    }
    // Tests the error of the latest attempt, so a server certificate problem that shows only after
    // the client certificate was set is still put to the application.
    if (IsServerCertificateError(error) && AskServerCertificateCallback(*connection_)) {
      connection_->AcceptServerCertificate();
      error = connection_->SendRequest();
    }
  }
  if (error == HttpError::kNone) return 0;
  WLLog(u"HttpSendRequestEx failed: %d\n", platform::ErrorNumber(error));
  ClientCertificateStore::Instance().ReleaseClientCertificate();
  // A name that does not resolve has its own result; the other errors share one.
  return error == HttpError::kNameNotResolved ? CMERR_NoServer : CMERR_HttpFailed;
}

// Writes the body as HTTP chunks of 4096 bytes, the last one shorter. A body of 5000 bytes goes
// out as a chunk headed "1000", one of 904 bytes headed "0388", and the terminator. A failing
// reader's negative result is passed on before the terminator is written, so a broken body is
// never marked as complete.
int32_t CWinINetHttp::WriteBody(HeldBody& body) {
  // One buffer: the chunk head, up to 4096 bytes and the chunk end, written in one piece.
  constexpr size_t kHeadSize = 6;
  constexpr size_t kEndSize = 2;
  std::vector<std::byte> chunk(kHeadSize + kPieceSize + kEndSize);
  for (int32_t piece = 0;; ++piece) {
    int32_t got = 0;
    // The reader may give less than asked, so the piece is filled until it is full or the body
    // ends. The test after the write relies on this: a short piece means the end.
    while (got < kPieceSize) {
      const int32_t n = body.Read(chunk.data() + kHeadSize + got, kPieceSize - got);
      if (n < 0) return n;
      if (n == 0) break;
      got += n;
    }
    WLLog(u"Chunk[%d] data len:\n%d\n", piece, got);
    // When the body's length is a multiple of 4096, the last pass gets nothing. It must write no
    // chunk, because a chunk of size 0 ends the body and the terminator after the loop already
    // does that.
    if (got > 0) {
      // Four upper-case hex digits: pieces never exceed 4096 bytes.
      static constexpr char kHex[] = "0123456789ABCDEF";
      const char head[kHeadSize] = {kHex[(got >> 12) & 0xF],
                                    kHex[(got >> 8) & 0xF],
                                    kHex[(got >> 4) & 0xF],
                                    kHex[got & 0xF],
                                    '\r',
                                    '\n'};
      std::memcpy(chunk.data(), head, kHeadSize);
      std::memcpy(chunk.data() + kHeadSize + got, "\r\n", kEndSize);
      const HttpError error = connection_->Write(std::span<const std::byte>(
          chunk.data(), kHeadSize + static_cast<size_t>(got) + kEndSize));
      if (error != HttpError::kNone) {
        WLLog(u"InternetWriteFile failed: %d\n", platform::ErrorNumber(error));
        return CMERR_HttpFailed;
      }
    }
    if (got < kPieceSize) break;
  }
  // A chunk of size zero and the empty line after it. The size passed on leaves out the literal's
  // own null byte, so 8 bytes go out.
  static constexpr char kTerminator[] = "0000\r\n\r\n";
  const HttpError error = connection_->Write(std::span<const std::byte>(
      reinterpret_cast<const std::byte*>(kTerminator), sizeof(kTerminator) - 1));
  if (error != HttpError::kNone) {
    WLLog(u"InternetWriteFile failed: %d\n", platform::ErrorNumber(error));
    return CMERR_HttpFailed;
  }
  return 0;
}

int32_t CWinINetHttp::EndRequest() {
  const HttpError error = connection_->EndRequest();
  if (error == HttpError::kNone) return ReadResponseHeaders();
  // A timeout gives 0 with the reason in outcome_, so Send does not take it for a failed attempt
  // and does not send the request again.
  if (error == HttpError::kTimeout) {
    WLLog(u"HttpEndRequest result: %d\n", platform::ErrorNumber(error));
    outcome_ = CMERR_Timeout;
    return 0;
  }
  if (UseHttps() && error == HttpError::kClientCertificateNeeded) {
    // The next request carries the certificate.
    if (ClientCertificateStore::Instance().SetOn(*connection_, error)) return CMERR_HttpFailed;
    // With no certificate set, whatever answer came is taken; if there are no headers, this fails
    // in turn.
    return ReadResponseHeaders();
  }
  WLLog(u"HttpEndRequest failed: %d\n", platform::ErrorNumber(error));
  return CMERR_HttpFailed;
}

// Takes in the answer's status and headers. An error status changes outcome_ but not the result:
// cookies are still stored, and Read can still be called for the answer's body.
int32_t CWinINetHttp::ReadResponseHeaders() {
  const std::string& headers = connection_->RawHeaders();
  const int32_t status = connection_->StatusCode();
  if (headers.empty() || status <= 0) {
    WLLog(u"Query response status failed: %d\n", status);
    return CMERR_HttpFailed;
  }
  SetLastHttpStatus(status);
  WLLog(u"Response headers: %s\n", MaskResponseHeaders(headers).c_str());
  if (status != kStatusOk) {
    // Done before the relay cookie lines are read below, so that it cannot wipe out what this same
    // answer sets.
    if (status == kStatusBadRequest) HomingCookie::Instance().Clear();
    BasicAuthState::Instance().ClearSuppressUnless404(status);
    if (status == kStatusUnauthorized)
      BasicAuthState::Instance().BasicAuthChallenge(server_, headers);
    BasicAuthState::Instance().DispatchHttpError(headers);
    outcome_ = CMERR_HttpFailed;
    WLLog(u"Received HTTP error response code: %d\n", status);
  }
  // Cookies are filed under the server's address, so that each server gets its own back.
  saveResponseCookies(base_url_, headers);
  // Looks through the lines for the relay cookie. When several carry it, the last one stays in
  // relay_cookie_.
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    const std::string_view line(headers.data() + start, end - start);
    const size_t found = line.find(kRelayCookieHeader);
    if (found != std::string_view::npos) {
      // The name with its colon takes 18 characters and the separator one, so the value begins at
      // 19 when the line starts with the name. A line that ends at the colon has size 18; substr
      // would throw for 19, so the size is tested first and the cookie becomes empty.
      const size_t value = found + sizeof(kRelayCookieHeader) - 1 + 1;  // one separator skipped
      relay_cookie_ = value <= line.size() ? std::string(line.substr(value)) : std::string();
      HomingCookie::Instance().SetFromRelayCookie(relay_cookie_);
    }
    start = end + 2;
  }
  return 0;
}

int32_t CWinINetHttp::Send(std::u16string_view path, BodyReader& body) {
  outcome_ = kReady;
  if (connection_ == nullptr) return CMERR_NotConnected;
  request_path_ = path;
  WLLog(u"Sending request to %s:%i%s\n", base_url_.c_str(), static_cast<int32_t>(port_),
        request_path_.c_str());
  CloseRequest();
  HeldBody held(body);
  // Runs before the request is opened, so a reader that fails within the held part fails the call
  // with nothing sent.
  if (const int32_t failed = held.Hold(); failed < 0) return failed;
  // Only a body held whole can go out again, so a longer one never rides a kept connection.
  if (!held.Whole() && connection_->HasKeptConnection()) connection_->CloseConnection();
  int32_t result = SendOnce(held);
  // Three things must hold for a second attempt: the first failed, all of its bytes are still
  // held, and the connection reports that the failure came from a kept connection being closed.
  // The second result is final.
  if (result != 0 && held.Whole() && connection_->FailedOnClosedKeptConnection()) {
    // The server closed the kept connection before any of its answer came, as a server does
    // with a connection that it let idle: the same bytes go out once more on a new connection.
    WLLog(u"Kept connection closed by the server, sending again\n");
    // The first attempt may have read part or all of the held bytes; without this the second would
    // send only the rest.
    held.Rewind();
    result = SendOnce(held);
  }
  return result;
}

// One full attempt, stopping at the first step that fails. It closes the request of an earlier
// attempt and builds the headers anew, so Send can call it twice in a row.
int32_t CWinINetHttp::SendOnce(HeldBody& body) {
  CloseRequest();
  if (const HttpError error = connection_->OpenRequest("POST", Utf16ToUtf8(request_path_));
      error != HttpError::kNone) {
    WLLog(u"HttpOpenRequest failed: %d\n", platform::ErrorNumber(error));
    return CMERR_RequestSetup;
  }
  // Set as soon as the request is open, so that after any return below the next CloseRequest
  // closes it.
  request_open_ = true;
  const std::u16string headers = BuildRequestHeaders();
  if (const HttpError error = connection_->AddRequestHeaders(Utf16ToUtf8(headers));
      error != HttpError::kNone) {
    WLLog(u"HttpAddRequestHeaders failed: %d\n", platform::ErrorNumber(error));
    WLLog(u"Headers:\n%s\n", MaskHeaders(headers).c_str());
    return CMERR_HttpFailed;
  }
  int32_t milliseconds = timeout_ * kMillisecondsPerSecond;
  // A timeout of 0 stands for the default of 240 seconds, not for waiting without end.
  if (milliseconds == 0) {
    milliseconds = kDefaultTimeoutMs;
    WLLog(u"Using default timeout %d\n", milliseconds);
  }
  const std::chrono::milliseconds limit(milliseconds);
  connection_->SetTimeouts(platform::HttpTimeouts{limit, limit, limit});
  if (int32_t result = SendWithRetries(); result != 0) return result;
  if (int32_t result = WriteBody(body); result != 0) return result;
  return EndRequest();
}

// Gives the next bytes of the answer's body. The end is reported as WLERR_EndOfData with a count
// of 0, so a nonzero result is not always a failure.
int32_t CWinINetHttp::Read(void* buffer, int32_t size, int32_t* count) {
  if (count != nullptr) *count = 0;
  if (connection_ == nullptr) return CMERR_ReadFailed;
  size_t got = 0;
  const HttpError error = connection_->Read(
      std::span<std::byte>(static_cast<std::byte*>(buffer), static_cast<size_t>(size)), got);
  if (error != HttpError::kNone) {
    WLLog(u"InternetReadFile failed: %d\n", platform::ErrorNumber(error));
    return CMERR_ReadFailed;
  }
  if (count != nullptr) *count = static_cast<int32_t>(got);
  WLLog(u"Read response length: %d\n", static_cast<int32_t>(got));
  return got == 0 ? WLERR_EndOfData : 0;
}

// The flag makes repeated calls harmless: Send, SendOnce and CloseHandles all call this without
// knowing whether a request is open.
void CWinINetHttp::CloseRequest() {
  if (connection_ != nullptr && request_open_) connection_->CloseRequest();
  request_open_ = false;
}

void CWinINetHttp::CloseHandles() {
  CloseRequest();
  // The move leaves connection_ null whether the connection is parked or closed. Until the next
  // Connect, Send gives CMERR_NotConnected and Read gives CMERR_ReadFailed.
  ParkIdleConnection(std::move(connection_));
  connection_.reset();
}

void CWinINetHttp::StopOutstanding() {
  // Another thread may be inside a send or read: wake it, free nothing it uses.
  if (connection_ != nullptr) connection_->Cancel();
}

}  // namespace wayline
