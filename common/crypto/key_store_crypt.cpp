/*
 * Puts the key store's argument checks and status codes in front of the hybrid RSA envelope. Both
 * entry points clear their outputs, check context, pointers and blob length, then pass the
 * context's own cipher down as the session cipher. That cipher is shared state, since an operation
 * with a session key sets a new key on it.
 */
#include "common/crypto/key_store_crypt.h"

#include <limits>

#include "common/crypto/crypto_status.h"
#include "common/crypto/hybrid_envelope.h"

namespace {

constexpr int32_t kMaxBlobLength = std::numeric_limits<uint16_t>::max();

template <typename Out, typename Length>
void Clear(Out** out, Length* length) {
  // Each output is tested on its own, because this runs before the callers' null checks.
  if (out != nullptr) *out = nullptr;
  if (length != nullptr) *length = 0;
}

}  // namespace

int EncryptWithPubKey(AsymSystemContext* context, const uint8_t* public_blob, int32_t public_length,
                      const uint8_t* plaintext, int32_t plaintext_length, uint8_t** ciphertext,
                      int32_t* ciphertext_length) {
  Clear(ciphertext, ciphertext_length);
  if (context == nullptr || ciphertext == nullptr || ciphertext_length == nullptr) {
    return kCryptoBadInput;
  }
  if (!IsWorkingScheme(context->type)) return kCryptoUnsupported;
  if (public_blob == nullptr) return kCryptoMissing;
  // Must precede the cast below: a length of 65,536 would otherwise turn into 0.
  if (public_length <= 0 || public_length > kMaxBlobLength) return kCryptoBadInput;
  return RsaHybridEncrypt(&context->cipher, public_blob, static_cast<uint16_t>(public_length),
                          plaintext, plaintext_length, ciphertext, ciphertext_length);
}

int DecryptWithPrivKey(AsymSystemContext* context, const uint8_t* private_blob,
                       int32_t private_length, const uint8_t* ciphertext, int32_t ciphertext_length,
                       uint8_t** plaintext, int32_t* plaintext_length) {
  Clear(plaintext, plaintext_length);
  // The order of the checks decides the code when several arguments are wrong. An unsupported
  // scheme gives kCryptoFailed here but kCryptoUnsupported when encrypting.
  if (context == nullptr) return kCryptoBadInput;
  if (private_blob == nullptr || ciphertext == nullptr || plaintext == nullptr ||
      plaintext_length == nullptr) {
    return kCryptoMissing;
  }
  if (!IsWorkingScheme(context->type)) return kCryptoFailed;
  if (private_length <= 0 || private_length > kMaxBlobLength) return kCryptoBadInput;
  return RsaHybridDecrypt(&context->cipher, private_blob, static_cast<uint16_t>(private_length),
                          ciphertext, ciphertext_length, plaintext, plaintext_length);
}
