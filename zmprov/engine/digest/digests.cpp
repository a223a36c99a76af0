/*
 * Wraps Crypto++'s MD5, SHA-1 and HMAC-SHA-1 behind plain pointer-and-size calls. The contexts
 * hold the library objects behind a pointer, so only this code needs the library's headers, and
 * the free functions just forward to them.
 */
#include "zmprov/engine/digest/digests.h"

// Must stand before the md5.h include: without it the library does not declare the CryptoPP::Weak
// namespace used below.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/hmac.h>
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

namespace zm {

struct Md5Context::State {
  CryptoPP::Weak::MD5 md5;
};

Md5Context::Md5Context() : state_(std::make_unique<State>()) {}
// Defaulted here rather than in the class because unique_ptr needs the complete State to delete
// it.
Md5Context::~Md5Context() = default;

void Md5Context::Update(const uint8_t* bytes, size_t n) { state_->md5.Update(bytes, n); }

void Md5Context::Final(uint8_t* digest) { state_->md5.Final(digest); }

void Md5Context::Restart() { state_->md5.Restart(); }

// Drops whatever input the context has gathered, so a half-fed context can be reused.
void Md5Init(Md5Context& context) { context.Restart(); }
void Md5Update(Md5Context& context, const uint8_t* bytes, size_t n) { context.Update(bytes, n); }
void Md5Final(Md5Context& context, uint8_t* digest) { context.Final(digest); }

struct Sha1Context::State {
  CryptoPP::SHA1 sha1;
};

Sha1Context::Sha1Context() : state_(std::make_unique<State>()) {}
Sha1Context::~Sha1Context() = default;

void Sha1Context::Update(const uint8_t* bytes, size_t n) { state_->sha1.Update(bytes, n); }

void Sha1Context::Final(uint8_t* digest) { state_->sha1.Final(digest); }

void Sha1Context::Restart() { state_->sha1.Restart(); }

void Sha1Init(Sha1Context& context) { context.Restart(); }
void Sha1Update(Sha1Context& context, const uint8_t* bytes, size_t n) { context.Update(bytes, n); }
void Sha1Final(Sha1Context& context, uint8_t* digest) { context.Final(digest); }

// One-shot form with no context; digest must hold 20 bytes.
void Sha1Digest(const uint8_t* bytes, size_t n, uint8_t* digest) {
  CryptoPP::SHA1().CalculateDigest(digest, bytes, n);
}

void HmacSha1(const uint8_t* key, size_t key_length, const uint8_t* data, size_t data_length,
              uint8_t* out) {
  // The object keys itself on construction; Final then writes the full 20 bytes, with no cut.
  CryptoPP::HMAC<CryptoPP::SHA1> hmac(key, key_length);
  hmac.Update(data, data_length);
  hmac.Final(out);
}

}  // namespace zm
