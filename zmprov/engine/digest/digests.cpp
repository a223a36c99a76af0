#include "zmprov/engine/digest/digests.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/hmac.h>
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

namespace zm {

template <>
struct DigestContext<DigestKind::kMd5>::State {
  CryptoPP::Weak::MD5 hash;
};

template <>
struct DigestContext<DigestKind::kSha1>::State {
  CryptoPP::SHA1 hash;
};

template <DigestKind kKind>
DigestContext<kKind>::DigestContext() : state_(std::make_unique<State>()) {}

template <DigestKind kKind>
DigestContext<kKind>::~DigestContext() = default;

template <DigestKind kKind>
void DigestContext<kKind>::Update(const uint8_t* bytes, size_t n) {
  state_->hash.Update(bytes, n);
}

template <DigestKind kKind>
void DigestContext<kKind>::Final(uint8_t* digest) {
  state_->hash.Final(digest);
}

template <DigestKind kKind>
void DigestContext<kKind>::Restart() {
  state_->hash.Restart();
}

template class DigestContext<DigestKind::kMd5>;
template class DigestContext<DigestKind::kSha1>;

void Md5Init(Md5Context& context) { context.Restart(); }
void Md5Update(Md5Context& context, const uint8_t* bytes, size_t n) { context.Update(bytes, n); }
void Md5Final(Md5Context& context, uint8_t* digest) { context.Final(digest); }

void Sha1Init(Sha1Context& context) { context.Restart(); }
void Sha1Update(Sha1Context& context, const uint8_t* bytes, size_t n) { context.Update(bytes, n); }
void Sha1Final(Sha1Context& context, uint8_t* digest) { context.Final(digest); }

void Sha1Digest(const uint8_t* bytes, size_t n, uint8_t* digest) {
  CryptoPP::SHA1().CalculateDigest(digest, bytes, n);
}

void HmacSha1(const uint8_t* key, size_t key_length, const uint8_t* data, size_t data_length,
              uint8_t* out) {
  CryptoPP::HMAC<CryptoPP::SHA1> hmac(key, key_length);
  hmac.Update(data, data_length);
  hmac.Final(out);
}

}  // namespace zm
