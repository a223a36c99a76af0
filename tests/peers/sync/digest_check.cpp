#include "tests/peers/sync/digest_check.h"

#include <openssl/evp.h>

#include <map>

namespace qv_peers {

std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

namespace {

// name=value pairs of a Digest header, quotes taken off.
std::map<std::string, std::string> DigestFields(std::string_view value) {
  std::map<std::string, std::string> fields;
  size_t at = value.find(' ');
  while (at != std::string_view::npos && at < value.size()) {
    while (at < value.size() && (value[at] == ' ' || value[at] == ',')) ++at;
    const size_t equals = value.find('=', at);
    if (equals == std::string_view::npos) break;
    const std::string name(value.substr(at, equals - at));
    at = equals + 1;
    std::string field;
    if (at < value.size() && value[at] == '"') {
      const size_t close = value.find('"', at + 1);
      field = std::string(value.substr(at + 1, close - at - 1));
      at = close == std::string_view::npos ? value.size() : close + 1;
    } else {
      const size_t end = value.find(',', at);
      field = std::string(value.substr(at, end == std::string_view::npos ? end : end - at));
      at = end;
    }
    fields[name] = field;
  }
  return fields;
}

}  // namespace

// Checks a Digest answer to the nonce; on success gives the rspauth the server sends back.
bool DigestMatches(const std::string& header, const std::string& user_password,
                   const std::string& method, const std::string& nonce, std::string& rspauth) {
  if (header.rfind("Digest ", 0) != 0) return false;
  auto fields = DigestFields(header);
  const size_t colon = user_password.find(':');
  const std::string user = user_password.substr(0, colon);
  const std::string password = user_password.substr(colon + 1);
  if (fields["username"] != user || fields["realm"] != kDigestRealm || fields["nonce"] != nonce) {
    return false;
  }
  const std::string ha1 = Md5Hex(user + ":" + kDigestRealm + ":" + password);
  const std::string tail = ":" + nonce + ":" + fields["nc"] + ":" + fields["cnonce"] + ":auth:";
  const std::string expected = Md5Hex(ha1 + tail + Md5Hex(method + ":" + fields["uri"]));
  if (fields["response"] != expected) return false;
  rspauth = "rspauth=\"" + Md5Hex(ha1 + tail + Md5Hex(":" + fields["uri"])) + "\", cnonce=\"" +
            fields["cnonce"] + "\", nc=" + fields["nc"] + ", qop=auth";
  return true;
}

}  // namespace qv_peers
