#include "wayline/http/headers_manager.h"

#include <cstring>
#include <new>
#include <vector>

#include "quorvane/wayline.h"
#include "wayline/http/cookie_jar.h"
#include "wayline/support/header_masking.h"
#include "wayline/support/log.h"
#include "wayline/support/utf8.h"

namespace wayline {
namespace {

constexpr char16_t kMask[] = u"XXXXX";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::vector<std::u16string_view> Lines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Header lines for the log, with the values of the lines that `hide` picks replaced.
template <typename Hide>
std::u16string Masked(std::u16string_view text, Hide hide) {
  std::u16string masked;
  for (std::u16string_view line : Lines(text)) {
    if (!masked.empty()) masked += u"\r\n";
    const size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos || !hide(line.substr(0, colon))) {
      masked += line;
    } else {
      masked += std::u16string(line.substr(0, colon + 1)) + kMask;
    }
  }
  return masked;
}

bool IsSecretHeader(std::u16string_view name) { return IsCredentialHeader(name); }

}  // namespace

HomingCookie& HomingCookie::Instance() {
  static HomingCookie cookie;
  return cookie;
}

void HomingCookie::SetFromRelayCookie(std::string_view utf8) {
  std::lock_guard<std::mutex> guard(lock_);
  const size_t semicolon = utf8.find(';');
  if (semicolon != std::string_view::npos) utf8 = utf8.substr(0, semicolon + 1);
  while (!utf8.empty() && IsBlank(utf8.front())) utf8.remove_prefix(1);
  while (!utf8.empty() && IsBlank(utf8.back())) utf8.remove_suffix(1);
  value_ = utf8;
}

void HomingCookie::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  value_.clear();
}

std::u16string HomingCookie::Get() {
  std::lock_guard<std::mutex> guard(lock_);
  return Utf8ToUtf16(value_);
}

HTTPHeadersManager& HTTPHeadersManager::Instance() {
  static HTTPHeadersManager manager;
  return manager;
}

void HTTPHeadersManager::setHeaders(std::u16string_view text) {
  std::lock_guard<std::mutex> guard(lock_);
  // Header lines may carry credentials; the log shows their names only.
  WLLog(u"HTTPHeadersManager::setHeaders: %s", Masked(text, &IsSecretHeader).c_str());
  headers_ = text;
}

void HTTPHeadersManager::setCookies(std::u16string_view text) {
  std::lock_guard<std::mutex> guard(lock_);
  WLLog(u"HTTPHeadersManager::setCookies: %s",
        Masked(text, [](std::u16string_view) { return true; }).c_str());
  for (std::u16string_view line : Lines(text)) {
    const size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos || colon == 0 || colon + 1 == line.size() ||
        line.find(u':', colon + 1) != std::u16string_view::npos) {
      continue;
    }
    cookies_[std::u16string(line.substr(0, colon))] = std::u16string(line.substr(colon + 1));
  }
  if (!cookies_.empty()) CookieJar::Instance().AddGlobalCookies(cookies_);
}

void HTTPHeadersManager::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  WLLog(u"HTTPHeadersManager::reset");
  headers_.clear();
  cookies_.clear();
}

std::u16string HTTPHeadersManager::getHeaders() {
  std::lock_guard<std::mutex> guard(lock_);
  return headers_;
}

bool HTTPHeadersManager::hasHeaders() {
  std::lock_guard<std::mutex> guard(lock_);
  return !headers_.empty();
}

std::u16string HTTPHeadersManager::getCookieByDomainPath(std::u16string_view host,
                                                         std::u16string_view path) {
  std::u16string text;
  for (const auto& [name, value] : CookieJar::Instance().GetCookiesForDomainPath(host, path)) {
    if (!text.empty()) text += u",";
    text.append(name).append(u":").append(value);
  }
  return text;
}

}  // namespace wayline

extern "C" {

void WLSetHeaders(const char16_t* headers) {
  if (headers != nullptr) wayline::HTTPHeadersManager::Instance().setHeaders(headers);
}

void WLSetCookies(const char16_t* cookies) {
  if (cookies != nullptr) wayline::HTTPHeadersManager::Instance().setCookies(cookies);
}

void WLResetHTTPHeadersManager(void) { wayline::HTTPHeadersManager::Instance().reset(); }
void WLResetCookies(void) { wayline::CookieJar::Instance().Clear(); }
void WLResetRsHomingCookie(void) { wayline::HomingCookie::Instance().Clear(); }

char16_t* WLGetCookieByDomainPath(const char16_t* host, const char16_t* path) {
  const std::u16string text = wayline::HTTPHeadersManager::Instance().getCookieByDomainPath(
      host != nullptr ? host : u"", path != nullptr ? path : u"");
  auto* copy = new (std::nothrow) char16_t[text.size() + 1];
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  copy[text.size()] = u'\0';
  return copy;
}

void WLFreeCookieText(char16_t* text) { delete[] text; }

}  // extern "C"
