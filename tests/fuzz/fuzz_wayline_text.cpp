// Feeds arbitrary bytes to the transport's readers of texts from outside: response headers
// (cookies, relay realm, status line), addresses and its UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorvane/wayline.h"
#include "wayline/http/basic_auth.h"
#include "wayline/http/cookie_jar.h"
#include "wayline/http/headers_manager.h"
#include "wayline/support/url.h"
#include "wayline/support/utf8.h"

namespace {

// Answers with user u and an empty password, as the two bytes u: and their length, with no
// terminating zero.
void Credentials(const char16_t*, const char16_t*, const char16_t*, char* buffer, int32_t* size) {
  buffer[0] = 'u';
  buffer[1] = ':';
  *size = 2;
}

void HttpError(int32_t, const char16_t*, const char16_t*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser registers the callbacks once, before the first input reaches the
  // readers.
  static const bool installed = [] {
    SetBasicAuthCallback(&Credentials);
    SetHttpErrorCallback(&HttpError);
    return true;
  }();
  (void)installed;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = wayline::Utf8ToUtf16(bytes);

  // Cookies are stored first, so that the two look-ups below search a jar this input may have
  // filled. Cookies of earlier inputs can still be in it.
  wayline::saveResponseCookies(u"http://fuzz", bytes);
  wayline::CookieJar::Instance().BuildCookieHeader(u"http://fuzz/path");
  wayline::CookieJar::Instance().GetCookiesForDomainPath(u"", u"/");
  wayline::ParseCookieExpiry(text);
  wayline::HomingCookie::Instance().SetFromRelayCookie(bytes);
  wayline::HTTPHeadersManager::Instance().setCookies(text);

  wayline::BasicAuthState::Instance().BasicAuthChallenge(u"fuzz", bytes);
  wayline::BasicAuthState::Instance().DispatchHttpError(bytes);

  wayline::WLUrl url;
  if (wayline::ParseWLUrl(text, &url) == wayline::kUrlOk) wayline::BuildWLUrl(url);
  wayline::Utf16ToUtf8(text);

  // The jar is shared by all inputs and could keep growing; here only an input of more than 4096
  // bytes empties it.
  if (size > 4096) wayline::CookieJar::Instance().Clear();
  return 0;
}
