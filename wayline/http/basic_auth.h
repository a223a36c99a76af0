#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "quorvane/wayline.h"

namespace wayline {

// The credentials that the application gave for a server that answered 401, and the switch
// that keeps 404 answers from its error callback. One per process, under its own lock.
//
// Credentials are kept with the host they were given for and are only ever sent there: a
// password typed for one server must not travel to another.
class BasicAuthState {
 public:
  static BasicAuthState& Instance();

  void Reset();
  void SetSuppressHttpErrors(bool suppress);
  void ClearSuppressUnless404(int32_t status);

  // "Basic" token for a request to `host`, when credentials are stored for it.
  std::optional<std::u16string> TokenFor(std::u16string_view host);

  // A 401 answer: asks the application's callback for credentials.
  void BasicAuthChallenge(std::u16string_view host, std::string_view headers);
  // Every answer other than 200: tells the application's error callback, unless suppressed.
  void DispatchHttpError(std::string_view headers);

 private:
  void BasicAuthCallback(std::u16string_view host, std::string_view headers);

  std::recursive_mutex lock_;
  bool suppress_http_errors_ = false;
  bool has_credentials_ = false;
  std::u16string user_;
  std::u16string password_;
  std::u16string host_;
};

// The user, ":" and the password, each character narrowed to its low byte, in base64.
std::u16string MakeBasicAuthToken(std::u16string_view user, std::u16string_view password);

ClientCertCallbackFn CurrentClientCertCallback();

}  // namespace wayline
