#include "zmprov/sync/http/http_auth.h"

#include <array>
#include <cstddef>
#include <vector>

#include "platform/random.h"
#include "platform/text/base64.h"
#include "zmprov/engine/digest/digests.h"
#include "zmprov/engine/digest/encoding.h"
#include "zmprov/sync/stream/same_word.h"

namespace zm::sync {
namespace {

constexpr size_t kClientNonceBytes = 16;
constexpr size_t kNonceCountDigits = 8;

struct Parameter {
  std::string_view name;
  std::string_view value;
};

// Splits "a=1, b="x y", c=z" into its parameters; false when the text cannot be split.
bool SplitParameters(std::string_view text, std::vector<Parameter>& out) {
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
    if (at == text.size()) break;
    const size_t equals = text.find('=', at);
    if (equals == std::string_view::npos) return false;
    Parameter parameter{text.substr(at, equals - at), {}};
    at = equals + 1;
    if (at < text.size() && text[at] == '"') {
      const size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) return false;
      parameter.value = text.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      const size_t end = text.find(',', at);
      const size_t stop = end == std::string_view::npos ? text.size() : end;
      parameter.value = text.substr(at, stop - at);
      at = stop;
    }
    while (!parameter.value.empty() && parameter.value.back() == ' ') {
      parameter.value.remove_suffix(1);
    }
    out.push_back(parameter);
  }
  return true;
}

std::string NonceCountText(uint32_t count) {
  std::array<char, kNonceCountDigits + 1> text{};
  HexText32(text.data(), static_cast<int>(kNonceCountDigits), count);
  return std::string(text.data(), kNonceCountDigits);
}

std::string WithSlash(std::string_view uri, bool slash) {
  if (slash && (uri.empty() || uri.front() != '/')) return "/" + std::string(uri);
  return std::string(uri);
}

}  // namespace

std::string Md5Hex(std::string_view text) {
  Md5Context md5;
  md5.Update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::array<uint8_t, kMd5DigestSize> digest;
  md5.Final(digest.data());
  std::array<char, 2 * kMd5DigestSize + 1> hex{};
  HexBytes16(digest.data(), hex.data());
  return std::string(hex.data(), 2 * kMd5DigestSize);
}

std::string NewClientNonce() {
  std::array<std::byte, kClientNonceBytes> random{};
  platform::FillRandom(random);
  std::array<char, 2 * kClientNonceBytes + 1> nonce{};
  HexBytes(nonce.data(), reinterpret_cast<const uint8_t*>(random.data()), random.size());
  return std::string(nonce.data(), 2 * kClientNonceBytes);
}

void HttpAuthState::Reset() {
  scheme_ = Scheme::kBasic;
  algorithm_ = Algorithm::kMd5;
  qop_ = false;
  ha1_.reset();
  nonce_.clear();
  nonce_count_ = 0;
  opaque_.reset();
  realm_.clear();
  client_nonce_.clear();
  basic_.reset();
}

bool HttpAuthState::ParseChallenge(std::string_view value, StreamErrorInfo& error) {
  constexpr std::string_view kDigest = "Digest";
  if (value.size() < kDigest.size() || !SameWord(value.substr(0, kDigest.size()), kDigest)) {
    return true;
  }
  Reset();
  scheme_ = Scheme::kDigest;
  std::vector<Parameter> parameters;
  const size_t space = value.find(' ');
  if (space == std::string_view::npos || !SplitParameters(value.substr(space + 1), parameters)) {
    error.SetText(StreamCode::kBadHeader, 0, value);
    return false;
  }
  for (const Parameter& p : parameters) {
    const bool known = SameWord(p.name, "nonce") || SameWord(p.name, "opaque") ||
                       SameWord(p.name, "algorithm") || SameWord(p.name, "qop") ||
                       SameWord(p.name, "realm");
    if (!known) continue;
    if (p.value.empty()) {
      error.SetText(StreamCode::kBadHeader, 0, value);
      return false;
    }
    if (SameWord(p.name, "nonce")) {
      nonce_ = p.value;
    } else if (SameWord(p.name, "opaque")) {
      opaque_ = std::string(p.value);
    } else if (SameWord(p.name, "algorithm")) {
      if (SameWord(p.value, "MD5")) {
        algorithm_ = Algorithm::kMd5;
      } else if (SameWord(p.value, "MD5-sess")) {
        algorithm_ = Algorithm::kMd5Sess;
      } else {
        error.SetText(StreamCode::kDigestAlgorithm, 0, p.value);
        return false;
      }
    } else if (SameWord(p.name, "qop")) {
      qop_ = true;
    } else {
      realm_ = p.value;
    }
  }
  if (nonce_.empty()) {
    error.SetText(StreamCode::kBadHeader, 0, value);
    return false;
  }
  client_nonce_ = NewClientNonce();
  return true;
}

std::string HttpAuthState::Response(std::string_view method, std::string_view uri) {
  if (!ha1_) {
    std::string ha1 = Md5Hex(user + ":" + realm_ + ":" + password);
    if (algorithm_ == Algorithm::kMd5Sess) ha1 = Md5Hex(ha1 + ":" + nonce_ + ":" + client_nonce_);
    ha1_ = ha1;
  }
  const std::string ha2 = Md5Hex(std::string(method) + ":" + std::string(uri));
  if (qop_) {
    return Md5Hex(*ha1_ + ":" + nonce_ + ":" + NonceCountText(nonce_count_) + ":" + client_nonce_ +
                  ":auth:" + ha2);
  }
  return Md5Hex(*ha1_ + ":" + nonce_ + ":" + ha2);
}

std::string HttpAuthState::BuildAuthorization(std::string_view method, std::string_view uri,
                                              bool slash) {
  if (scheme_ == Scheme::kBasic) {
    if (!basic_) {
      basic_ = platform::Base64Encode(user + ":" + password);
    }
    return "Basic " + *basic_;
  }
  ++nonce_count_;
  const std::string full_uri = WithSlash(uri, slash);
  const std::string response = Response(method, full_uri);
  std::string value = "Digest username=\"" + user + "\", realm=\"" + realm_ + "\"";
  if (qop_) value += ", qop=\"auth\"";
  value += algorithm_ == Algorithm::kMd5 ? ", algorithm=\"MD5\"" : ", algorithm=\"MD5-Sess\"";
  value += ", uri=\"" + full_uri + "\", nonce=\"" + nonce_ + "\"";
  if (qop_) value += ", nc=" + NonceCountText(nonce_count_) + ", cnonce=\"" + client_nonce_ + "\"";
  value += ", response=\"" + response + "\"";
  if (opaque_) value += ", opaque=\"" + *opaque_ + "\"";
  return value;
}

bool HttpAuthState::CheckAuthenticationInfo(std::string_view value, std::string_view uri,
                                            StreamErrorInfo& error) {
  std::vector<Parameter> parameters;
  if (!SplitParameters(value, parameters)) {
    error.SetText(StreamCode::kBadHeader, 0, value);
    return false;
  }
  std::optional<std::string> next_nonce;
  for (const Parameter& p : parameters) {
    const bool known = SameWord(p.name, "cnonce") || SameWord(p.name, "nc") ||
                       SameWord(p.name, "qop") || SameWord(p.name, "rspauth") ||
                       SameWord(p.name, "nextnonce");
    if (!known) continue;
    if (p.value.empty()) {
      error.SetText(StreamCode::kBadHeader, 0, value);
      return false;
    }
    bool good = true;
    if (SameWord(p.name, "cnonce")) {
      good = p.value == client_nonce_;
    } else if (SameWord(p.name, "nc")) {
      good = p.value == NonceCountText(nonce_count_);
    } else if (SameWord(p.name, "qop")) {
      good = p.value.substr(0, 4) == "auth";
    } else if (SameWord(p.name, "rspauth")) {
      good = p.value == Response("", WithSlash(uri, true));
    } else if (p.value != nonce_) {
      next_nonce = std::string(p.value);
    }
    if (!good) {
      error.Set(StreamCode::kAuthInfoMismatch);
      return false;
    }
  }
  if (next_nonce) {
    nonce_ = *next_nonce;
    nonce_count_ = 0;
    if (algorithm_ == Algorithm::kMd5Sess) ha1_.reset();
  }
  return true;
}

}  // namespace zm::sync
