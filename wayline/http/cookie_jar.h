#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wayline {

// The cookies that servers set, filed per host, and the cookies that the application sets for
// every request. One per process; every operation takes the jar's lock.
class CookieJar {
 public:
  using Attributes = std::map<std::u16string, std::u16string>;
  using NameValues = std::map<std::u16string, std::u16string>;

  static CookieJar& Instance();

  // Files the cookies of Set-Cookie values under the URL's host.
  void SaveSetCookies(std::u16string_view url, const std::vector<std::u16string>& values);
  // The Cookie header for the URL: application cookies, then the host's unexpired cookies
  // whose path matches; empty when there is none.
  std::u16string BuildCookieHeader(std::u16string_view url);
  // Application cookies replace server cookies of the same name on every host.
  void AddGlobalCookies(const NameValues& cookies);
  // The host's cookies whose path matches, unexpired or not; the empty host means every host.
  NameValues GetCookiesForDomainPath(std::u16string_view host, std::u16string_view path);
  void Clear();

 private:
  std::mutex lock_;
  std::map<std::u16string, std::map<std::u16string, Attributes>> hosts_;
  NameValues global_;
};

// The host of a URL: after the first "://" up to "/", "?", "#" or ":". Empty without "://".
std::u16string UrlHostOf(std::u16string_view url);
// The path: from the first "/" after the host up to "?", "#" or ":". Empty without one.
std::u16string UrlPathOf(std::u16string_view url);

// A cookie's "expires" text of the form "EEE, dd-MMM-yyyy hh:mm:ss GMT", as seconds since
// 1970 UTC. An empty text fails without a message; any other failure gives its message.
struct CookieExpiry {
  std::optional<int64_t> seconds;
  std::u16string message;
};
CookieExpiry ParseCookieExpiry(std::u16string_view text);

// Files the cookies of a response, whose header text is UTF-8, under the server's URL.
void saveResponseCookies(std::u16string_view server_url, std::string_view headers);

}  // namespace wayline
