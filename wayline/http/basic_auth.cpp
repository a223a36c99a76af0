#include "wayline/http/basic_auth.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/text/ascii.h"
#include "platform/text/base64.h"
#include "wayline/support/log.h"
#include "wayline/support/utf8.h"

namespace wayline {
namespace {

constexpr int32_t kCredentialBufferSize = 1024;
constexpr int32_t kStatusOk = 200;
constexpr int32_t kStatusNotFound = 404;
// A status has three digits; a longer run of digits is no status at all.
constexpr int32_t kLargestStatus = 999;
constexpr std::string_view kAuthenticateHeader = "www-authenticate:";
constexpr std::string_view kBasicRealm = "basic realm";

std::atomic<BasicAuthCallbackFn> basic_auth_callback{nullptr};
std::atomic<HttpErrorCallbackFn> http_error_callback{nullptr};
std::atomic<ClientCertCallbackFn> client_cert_callback{nullptr};

std::vector<std::string_view> HeaderLines(std::string_view headers) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find('\n', start);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The leading digits of the status line's second word, or 0 when they are none or too many.
int32_t StatusCode(std::string_view word) {
  int32_t code = 0;
  for (char c : word) {
    if (c < '0' || c > '9') break;
    code = code * 10 + (c - '0');
    if (code > kLargestStatus) return 0;
  }
  return code;
}

// Trims white space, then '"', at both ends.
std::u16string TrimQuoted(std::u16string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  size_t first = 0;
  while (first < text.size() && IsSpace(text[first])) ++first;
  text.erase(0, first);
  while (!text.empty() && text.back() == u'"') text.pop_back();
  first = 0;
  while (first < text.size() && text[first] == u'"') ++first;
  text.erase(0, first);
  return text;
}

std::u16string RealmOf(std::string_view headers) {
  std::u16string realm;
  for (std::string_view line : HeaderLines(headers)) {
    const std::string lower = platform::AsciiLowerText(line);
    if (lower.compare(0, kAuthenticateHeader.size(), kAuthenticateHeader) != 0) continue;
    const size_t basic = lower.find(kBasicRealm);
    if (basic == std::string::npos) continue;
    const size_t equals = line.find('=', basic + kBasicRealm.size());
    if (equals == std::string_view::npos) continue;
    realm = TrimQuoted(Utf8ToUtf16(line.substr(equals + 1)));
  }
  return realm;
}

}  // namespace

BasicAuthState& BasicAuthState::Instance() {
  static BasicAuthState state;
  return state;
}

void BasicAuthState::Reset() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  has_credentials_ = false;
  user_.clear();
  password_.clear();
  host_.clear();
}

void BasicAuthState::SetSuppressHttpErrors(bool suppress) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  WLLog(suppress ? u"SetSuppressHttpErrors TRUE\n" : u"SetSuppressHttpErrors FALSE\n");
  suppress_http_errors_ = suppress;
}

void BasicAuthState::ClearSuppressUnless404(int32_t status) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (status != kStatusNotFound) suppress_http_errors_ = false;
}

std::optional<std::u16string> BasicAuthState::TokenFor(std::u16string_view host) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!has_credentials_ || host != host_) return std::nullopt;
  return MakeBasicAuthToken(user_, password_);
}

void BasicAuthState::BasicAuthChallenge(std::u16string_view host, std::string_view headers) {
  const std::vector<std::string_view> lines = HeaderLines(headers);
  if (lines.empty() || lines.front().find("401") == std::string_view::npos) return;
  if (basic_auth_callback.load() == nullptr) return;
  BasicAuthCallback(host, headers);
}

void BasicAuthState::BasicAuthCallback(std::u16string_view host, std::string_view headers) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const BasicAuthCallbackFn callback = basic_auth_callback.load();
  if (callback == nullptr) return;
  const std::u16string realm = RealmOf(headers);
  std::vector<char> buffer(kCredentialBufferSize + 1, '\0');
  int32_t size = kCredentialBufferSize;
  const std::u16string host_text(host);
  WLLog(u"BasicAuthCallback: host: %s, realm: %s", host_text.c_str(), realm.c_str());
  try {
    callback(host_text.c_str(), has_credentials_ ? user_.c_str() : u"", realm.c_str(),
             buffer.data(), &size);
  } catch (...) {
    return;  // a failing listener leaves the state as it was
  }
  if (size == 0) {
    WLLog(u"BasicAuthCallback: cancelled");
    has_credentials_ = false;
    user_.clear();
    password_.clear();
    return;
  }
  if (size < 0) {
    WLLog(u"BasicAuthCallback: no listener registered");
    return;
  }
  WLLog(u"BasicAuthCallback: received credentials");
  if (size > kCredentialBufferSize) size = kCredentialBufferSize;
  const std::u16string text =
      Utf8ToUtf16(std::string_view(buffer.data(), static_cast<size_t>(size)));
  const size_t colon = text.find(u':');
  if (colon == std::u16string::npos) {
    has_credentials_ = false;
    user_.clear();
    password_.clear();
    return;
  }
  user_ = text.substr(0, colon);
  password_ = text.substr(colon + 1);
  host_ = host;
  has_credentials_ = true;
}

void BasicAuthState::DispatchHttpError(std::string_view headers) {
  const HttpErrorCallbackFn callback = http_error_callback.load();
  if (callback == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  int32_t code = 0;
  std::u16string reason;
  const std::vector<std::string_view> lines = HeaderLines(headers);
  if (!lines.empty()) {
    const std::string_view status_line = lines.front();
    const size_t first = status_line.find(' ');
    const size_t second =
        first == std::string_view::npos ? first : status_line.find(' ', first + 1);
    if (second != std::string_view::npos) {
      code = StatusCode(status_line.substr(first + 1, second - first - 1));
      reason = TrimQuoted(Utf8ToUtf16(status_line.substr(second + 1)));
    }
  }
  if (code == kStatusOk) return;
  const std::u16string text = TrimQuoted(Utf8ToUtf16(headers));
  if (suppress_http_errors_) return;
  try {
    callback(code, reason.c_str(), text.c_str());
  } catch (...) {
  }
}

std::u16string MakeBasicAuthToken(std::u16string_view user, std::u16string_view password) {
  std::string plain;
  for (char16_t c : user) plain += static_cast<char>(c & 0xFF);
  plain += ':';
  for (char16_t c : password) plain += static_cast<char>(c & 0xFF);
  const std::string encoded = platform::Base64Encode(plain);
  return std::u16string(encoded.begin(), encoded.end());
}

ClientCertCallbackFn CurrentClientCertCallback() { return client_cert_callback.load(); }

}  // namespace wayline

extern "C" {

BasicAuthCallbackFn SetBasicAuthCallback(BasicAuthCallbackFn callback) {
  wayline::basic_auth_callback.store(callback);
  return callback;
}

ClientCertCallbackFn SetClientCertCallback(ClientCertCallbackFn callback) {
  wayline::client_cert_callback.store(callback);
  return callback;
}

HttpErrorCallbackFn SetHttpErrorCallback(HttpErrorCallbackFn callback) {
  wayline::http_error_callback.store(callback);
  return callback;
}

void ResetBasicAuthState(void) { wayline::BasicAuthState::Instance().Reset(); }

void WLSetSuppressHttpErrors(void*, int32_t suppress) {
  wayline::BasicAuthState::Instance().SetSuppressHttpErrors(suppress != 0);
}

}  // extern "C"
