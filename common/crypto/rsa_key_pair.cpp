#include "common/crypto/rsa_key_pair.h"

#include <cryptopp/osrng.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>

#include <limits>
#include <vector>

#include "common/crypto/crypto_lock.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/rsa_key_blob.h"

namespace {

std::vector<uint8_t> Drain(CryptoPP::ByteQueue& queue) {
  std::vector<uint8_t> bytes(static_cast<size_t>(queue.MaxRetrievable()));
  queue.Get(bytes.data(), bytes.size());
  return bytes;
}

std::vector<uint8_t> Blob(uint8_t marker, const std::vector<uint8_t>& der) {
  std::vector<uint8_t> blob;
  blob.reserve(der.size() + 1);
  blob.push_back(marker);
  blob.insert(blob.end(), der.begin(), der.end());
  return blob;
}

void ClearOutputs(uint8_t** public_blob, uint16_t* public_length, uint8_t** private_blob,
                  uint16_t* private_length) {
  if (public_blob != nullptr) *public_blob = nullptr;
  if (public_length != nullptr) *public_length = 0;
  if (private_blob != nullptr) *private_blob = nullptr;
  if (private_length != nullptr) *private_length = 0;
}

}  // namespace

int GenerateRsaKeyPair(const AsymSystemContext* context, uint8_t** public_blob,
                       uint16_t* public_length, uint8_t** private_blob, uint16_t* private_length) {
  ClearOutputs(public_blob, public_length, private_blob, private_length);
  if (context == nullptr || public_blob == nullptr || public_length == nullptr ||
      private_blob == nullptr || private_length == nullptr) {
    return kCryptoBadInput;
  }
  CScopeLock lock(CryptoLock());
  try {
    CryptoPP::AutoSeededRandomPool pool;
    CryptoPP::InvertibleRSAFunction private_key;
    private_key.Initialize(pool, kRsaModulusBits, kRsaPublicExponent);
    CryptoPP::ByteQueue private_der;
    private_key.DEREncodePrivateKey(private_der);
    CryptoPP::RSAFunction public_key(private_key);
    CryptoPP::ByteQueue public_der;
    public_key.DEREncodePublicKey(public_der);

    const auto widened = WidenPublicExponent(Drain(public_der));
    if (!widened) return kCryptoFailed;
    const auto public_bytes = Blob(kMarkerPublicKey, *widened);
    const auto private_bytes = Blob(kMarkerPrivateKey, Drain(private_der));
    constexpr size_t kMaxBlob = std::numeric_limits<uint16_t>::max();
    if (public_bytes.size() > kMaxBlob || private_bytes.size() > kMaxBlob) return kCryptoFailed;
    if (!HandOut(public_bytes, public_blob, public_length)) return kCryptoFailed;
    if (!HandOut(private_bytes, private_blob, private_length)) {
      ReleaseCryptoBytes(*public_blob);
      ClearOutputs(public_blob, public_length, private_blob, private_length);
      return kCryptoFailed;
    }
    return kCryptoOk;
  } catch (...) {
    ReleaseCryptoBytes(*public_blob);
    ReleaseCryptoBytes(*private_blob);
    ClearOutputs(public_blob, public_length, private_blob, private_length);
    return kCryptoFailed;
  }
}

int GenerateKeyPair(const AsymSystemContext* context, uint8_t** public_blob,
                    uint16_t* public_length, uint8_t** private_blob, uint16_t* private_length) {
  const bool outputs = public_blob != nullptr && public_length != nullptr &&
                       private_blob != nullptr && private_length != nullptr;
  if (context != nullptr && outputs && !IsWorkingScheme(context->type)) {
    ClearOutputs(public_blob, public_length, private_blob, private_length);
    return kCryptoFailed;
  }
  return GenerateRsaKeyPair(context, public_blob, public_length, private_blob, private_length);
}
