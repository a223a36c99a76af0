#pragma once

#include <string>
#include <string_view>

namespace qv_peers {

// Digest authentication as the loopback peers check it, with their own MD5 (OpenSSL's).
inline constexpr const char* kDigestRealm = "sync";

std::string Md5Hex(std::string_view text);

// Checks a Digest (qop auth) answer to nonce for "user:password"; on success gives the
// authentication information the server sends back (without its nextnonce).
bool DigestMatches(const std::string& header, const std::string& user_password,
                   const std::string& method, const std::string& nonce, std::string& rspauth);

}  // namespace qv_peers
