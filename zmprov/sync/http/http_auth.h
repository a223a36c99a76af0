#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zmprov/sync/stream/stream_error.h"

namespace zm::sync {

// Basic or Digest authentication towards the server or a proxy: the credentials, the last
// challenge and what follows from it. One per direction, owned by the HTTP layer.
class HttpAuthState {
 public:
  enum class Scheme : uint8_t { kBasic = 0, kDigest = 1 };
  enum class Algorithm : uint8_t { kMd5 = 0, kMd5Sess = 1 };

  std::string user;
  std::string password;
  bool has_user = false;
  bool has_password = false;

  // A challenge that is not Digest leaves the state as it is (Basic).
  bool ParseChallenge(std::string_view value, StreamErrorInfo& error);
  // The value of an Authorization header for method and the URL suffix as URI.
  std::string BuildAuthorization(std::string_view method, std::string_view uri, bool slash);
  bool CheckAuthenticationInfo(std::string_view value, std::string_view uri,
                               StreamErrorInfo& error);
  void Reset();

  Scheme scheme() const { return scheme_; }
  uint32_t nonce_count() const { return nonce_count_; }
  const std::string& nonce() const { return nonce_; }
  void SetClientNonce(std::string cnonce) { client_nonce_ = std::move(cnonce); }

 private:
  std::string Response(std::string_view method, std::string_view uri);

  Scheme scheme_ = Scheme::kBasic;
  Algorithm algorithm_ = Algorithm::kMd5;
  bool qop_ = false;
  std::optional<std::string> ha1_;
  std::string nonce_;
  uint32_t nonce_count_ = 0;
  std::optional<std::string> opaque_;
  std::string realm_;
  std::string client_nonce_;
  std::optional<std::string> basic_;
};

// 32 random lowercase hexadecimal digits.
std::string NewClientNonce();
// MD5 of text as 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view text);

}  // namespace zm::sync
