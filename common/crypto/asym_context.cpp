#include "common/crypto/asym_context.h"

#include <new>

#include "common/crypto/crypto_status.h"
#include "common/crypto/random_digest.h"

int CreateAsymSystemContext(AsymSystemContext** context, int32_t type) {
  if (context == nullptr) return kCryptoBadInput;
  *context = nullptr;
  if (type != kSchemeRsa) return kCryptoFailed;
  auto* made = new (std::nothrow) AsymSystemContext();
  if (made == nullptr) return kCryptoOutOfMemory;
  made->type = type;
  *context = made;
  return kCryptoOk;
}

int DestroyAsymSystemContext(AsymSystemContext* context) {
  if (context == nullptr) return kCryptoBadInput;
  if (context->type != kSchemeRsa) return kCryptoUnsupported;
  delete context;
  return kCryptoOk;
}

int DeriveStoreKey(StoreCipher* cipher, const uint8_t* material, int32_t length,
                   const uint8_t* iv) {
  if (cipher == nullptr) return kCryptoMissing;
  return SetSessionCipherKey(&cipher->cipher, material, length, 0, iv);
}

int CreateStoreCipher(const uint8_t* material, int32_t length, StoreCipher** cipher, int32_t type) {
  if (cipher == nullptr) return kCryptoBadInput;
  *cipher = nullptr;
  if (!IsWorkingScheme(type)) return kCryptoUnsupported;
  auto* made = new (std::nothrow) StoreCipher();
  if (made == nullptr) return kCryptoOutOfMemory;
  made->type = type;
  if (int status = DeriveStoreKey(made, material, length, nullptr); status != kCryptoOk) {
    delete made;
    return status;
  }
  *cipher = made;
  return kCryptoOk;
}

int DestroyStoreCipher(StoreCipher* cipher) {
  delete cipher;
  return kCryptoOk;
}

int RekeyStoreCipher(const uint8_t* material, int32_t length, StoreCipher* cipher) {
  if (cipher == nullptr || !IsWorkingScheme(cipher->type)) return kCryptoUnsupported;
  return DeriveStoreKey(cipher, material, length, nullptr);
}

int StoreEncrypt(StoreCipher* cipher, const uint8_t* input, int32_t length, uint8_t* output) {
  if (cipher == nullptr || !IsWorkingScheme(cipher->type)) return kCryptoUnsupported;
  return SessionCipherEncrypt(&cipher->cipher, input, length, output);
}

int StoreDecrypt(StoreCipher* cipher, const uint8_t* input, int32_t length, uint8_t* output) {
  if (cipher == nullptr || !IsWorkingScheme(cipher->type)) return kCryptoBadInput;
  return SessionCipherDecrypt(&cipher->cipher, input, length, output);
}

int KeyStoreSha1Digest(const uint8_t* data, uint16_t length, uint8_t* digest, int32_t type) {
  if (type != kSchemeRsa) return kCryptoUnsupported;
  return ComputeSha1(data, length, digest);
}

int KeyStoreRandomBytes(uint8_t* output, int32_t count) {
  return GenerateRandomBytes(output, count);
}
