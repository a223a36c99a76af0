#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace wayline {

// The relay server's routing cookie, sent back with every request as "Zqv-Rs-Homing-Cookie".
class HomingCookie {
 public:
  static HomingCookie& Instance();
  // From the relay cookie: cut after its first ";" (kept), trimmed; empty clears it.
  void SetFromRelayCookie(std::string_view utf8);
  void Clear();
  std::u16string Get();

 private:
  std::mutex lock_;
  std::string value_;
};

// Custom header lines and cookies that the application sets.
class HTTPHeadersManager {
 public:
  static HTTPHeadersManager& Instance();
  void setHeaders(std::u16string_view text);
  // "name:value" lines; a line that splits into exactly two non-empty parts sets a cookie, and
  // the cookies then go to the jar as application cookies.
  void setCookies(std::u16string_view text);
  void reset();
  std::u16string getHeaders();
  bool hasHeaders();
  // "name:value,name:value" of the jar's cookies for the host and path.
  std::u16string getCookieByDomainPath(std::u16string_view host, std::u16string_view path);

 private:
  std::mutex lock_;
  std::u16string headers_;
  std::map<std::u16string, std::u16string> cookies_;
};

}  // namespace wayline
