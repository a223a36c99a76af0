#include "common/crypto/random_digest.h"

#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include "common/crypto/crypto_status.h"

namespace {
constexpr bool kBlockingSeed = false;
constexpr unsigned int kSeedSize = 32;
}  // namespace

int GenerateRandomBytes(uint8_t* buffer, int32_t length) {
  if (length <= 0) return kCryptoOk;
  if (buffer == nullptr) return kCryptoFailed;
  try {
    CryptoPP::AutoSeededRandomPool pool(kBlockingSeed, kSeedSize);
    pool.GenerateBlock(buffer, static_cast<size_t>(length));
    return kCryptoOk;
  } catch (...) {
    return kCryptoFailed;
  }
}

int ComputeSha1(const uint8_t* data, int32_t length, uint8_t* digest) {
  if (digest == nullptr || length < 0 || (data == nullptr && length > 0)) return kCryptoFailed;
  try {
    CryptoPP::SHA1 sha;
    sha.CalculateDigest(digest, data, static_cast<size_t>(length));
    return kCryptoOk;
  } catch (...) {
    return kCryptoFailed;
  }
}
