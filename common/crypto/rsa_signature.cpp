// Crypto++ orders its singletons with fences, which g++ reports under ThreadSanitizer. The
// singletons are first made under the crypto lock, so the fences are not what orders them.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "common/crypto/rsa_signature.h"

#include <cryptopp/osrng.h>
#include <cryptopp/pssr.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <limits>
#include <span>
#include <vector>

#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_lock.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/rsa_key_blob.h"

namespace {

using Scheme = CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>;
constexpr size_t kMaxBlob = std::numeric_limits<uint16_t>::max();

// Clears the outputs, then checks the arguments; kCryptoOk when signing may go ahead.
template <typename Length>
int CheckSign(const uint8_t* blob, size_t blob_length, const uint8_t* message, uint8_t** out,
              Length* out_length) {
  if (out != nullptr) *out = nullptr;
  if (out_length != nullptr) *out_length = 0;
  if (blob == nullptr || message == nullptr || out == nullptr || out_length == nullptr) {
    return kCryptoMissing;
  }
  return CheckKeyBlob(blob, blob_length, kMarkerPrivateKey);
}

template <typename Length>
int Sign(std::span<const uint8_t> blob, std::span<const uint8_t> message, uint8_t** out,
         Length* out_length) {
  CScopeLock lock(CryptoLock());
  try {
    CryptoPP::AutoSeededRandomPool pool;
    const Scheme::Signer signer(LoadPrivateKey(blob));
    std::vector<uint8_t> signed_blob(1 + signer.MaxSignatureLength());
    signed_blob[0] = kMarkerSignature;
    const size_t length =
        signer.SignMessage(pool, message.data(), message.size(), signed_blob.data() + 1);
    signed_blob.resize(1 + length);
    if (signed_blob.size() > static_cast<size_t>(std::numeric_limits<Length>::max())) {
      return kCryptoFailed;
    }
    return HandOut(signed_blob, out, out_length) ? kCryptoOk : kCryptoFailed;
  } catch (...) {
    return kCryptoFailed;
  }
}

int Verify(std::span<const uint8_t> blob, std::span<const uint8_t> message,
           std::span<const uint8_t> signature) {
  if (signature.empty()) return kCryptoFailed;
  CScopeLock lock(CryptoLock());
  try {
    const Scheme::Verifier verifier(LoadPublicKey(blob));
    const auto bytes = signature.subspan(1);
    if (bytes.size() != verifier.SignatureLength()) return kCryptoFailed;
    return verifier.VerifyMessage(message.data(), message.size(), bytes.data(), bytes.size())
               ? kCryptoOk
               : kCryptoFailed;
  } catch (...) {
    return kCryptoFailed;
  }
}

int CheckVerify(const uint8_t* blob, size_t blob_length, const uint8_t* message,
                const uint8_t* signature) {
  if (blob == nullptr || message == nullptr || signature == nullptr) return kCryptoMissing;
  return CheckKeyBlob(blob, blob_length, kMarkerPublicKey);
}

int CheckContext(const AsymSystemContext* context) {
  if (context == nullptr) return kCryptoBadInput;
  if (!IsWorkingScheme(context->type)) return kCryptoUnsupported;
  return kCryptoOk;
}

}  // namespace

int RsaSignSha1(const uint8_t* private_blob, uint16_t private_length, const uint8_t* data,
                uint16_t data_length, uint8_t** signature, uint16_t* signature_length) {
  if (int status = CheckSign(private_blob, private_length, data, signature, signature_length);
      status != kCryptoOk) {
    return status;
  }
  return Sign(BytesOf(private_blob, private_length), BytesOf(data, data_length), signature,
              signature_length);
}

int RsaVerifySha1(const uint8_t* public_blob, uint16_t public_length, const uint8_t* data,
                  uint16_t data_length, const uint8_t* signature, uint16_t signature_length) {
  if (int status = CheckVerify(public_blob, public_length, data, signature); status != kCryptoOk) {
    return status;
  }
  return Verify(BytesOf(public_blob, public_length), BytesOf(data, data_length),
                BytesOf(signature, signature_length));
}

int SignMessage(const AsymSystemContext* context, const uint8_t* private_blob,
                int32_t private_length, const uint8_t* message, int32_t message_length,
                uint8_t** signature, int32_t* signature_length) {
  if (signature != nullptr) *signature = nullptr;
  if (signature_length != nullptr) *signature_length = 0;
  if (int status = CheckContext(context); status != kCryptoOk) return status;
  if (private_length < 0 || static_cast<size_t>(private_length) > kMaxBlob || message_length < 0) {
    return kCryptoBadInput;
  }
  if (int status = CheckSign(private_blob, static_cast<size_t>(private_length), message, signature,
                             signature_length);
      status != kCryptoOk) {
    return status;
  }
  return Sign(BytesOf(private_blob, static_cast<size_t>(private_length)),
              BytesOf(message, static_cast<size_t>(message_length)), signature, signature_length);
}

int VerifySignature(const AsymSystemContext* context, const uint8_t* public_blob,
                    int32_t public_length, const uint8_t* message, int32_t message_length,
                    const uint8_t* signature, int32_t signature_length) {
  if (int status = CheckContext(context); status != kCryptoOk) return status;
  if (public_length < 0 || static_cast<size_t>(public_length) > kMaxBlob || message_length < 0 ||
      signature_length < 0) {
    return kCryptoBadInput;
  }
  if (int status = CheckVerify(public_blob, static_cast<size_t>(public_length), message, signature);
      status != kCryptoOk) {
    return status;
  }
  return Verify(BytesOf(public_blob, static_cast<size_t>(public_length)),
                BytesOf(message, static_cast<size_t>(message_length)),
                BytesOf(signature, static_cast<size_t>(signature_length)));
}
