#pragma once

#include <cstdint>

#include "common/crypto/session_cipher.h"

// The key store's context and store cipher: a 32-bit type word followed by a session cipher.
// Type 3 (RSA with AES-CFB) is the one scheme built; type 2 is accepted where the formats
// accept it; scheme 1 is not supported. Both are made and destroyed only through the functions
// below; one thread at a time may use one.
enum KeySchemeType : int32_t {
  kSchemeOld = 1,  // the older scheme: refused wherever it is asked for
  kSchemeCompatible = 2,
  kSchemeRsa = 3,
};

struct AsymSystemContext {
  int32_t type = 0;
  SessionCipher cipher;
};

struct StoreCipher {
  int32_t type = 0;
  SessionCipher cipher;
};

// A new context of type 3 into *context (cleared first). kCryptoOk; kCryptoFailed for another
// type (nothing is allocated); kCryptoBadInput for a null out pointer; kCryptoOutOfMemory.
// The context's cipher is unkeyed: the operations that use it key it.
int CreateAsymSystemContext(AsymSystemContext** context, int32_t type);
// kCryptoOk; kCryptoBadInput for none; kCryptoUnsupported when its type is not 3 (it is then
// left alone).
int DestroyAsymSystemContext(AsymSystemContext* context);

// The store key derivation: under the store's key material, the key of the session cipher
// (SetSessionCipherKey) with the 16 bytes of `iv`, or a zero IV when it is null.
int DeriveStoreKey(StoreCipher* cipher, const uint8_t* material, int32_t length, const uint8_t* iv);

// A store cipher of type 2 or 3 keyed with `material` and a zero IV into *cipher (cleared
// first). kCryptoOk; kCryptoUnsupported for another type; kCryptoBadInput for a null out
// pointer; kCryptoOutOfMemory; the key derivation's code.
int CreateStoreCipher(const uint8_t* material, int32_t length, StoreCipher** cipher, int32_t type);
// Frees the cipher with its streams; kCryptoOk (also for none).
int DestroyStoreCipher(StoreCipher* cipher);
// Re-keys an existing store cipher of type 2 or 3 (kCryptoUnsupported otherwise).
int RekeyStoreCipher(const uint8_t* material, int32_t length, StoreCipher* cipher);

// AES-CFB over `length` bytes, continuing the cipher's stream. kCryptoOk; kCryptoFailed on a
// failure; a cipher of another type than 2 or 3 (or none): kCryptoUnsupported for
// StoreEncrypt, kCryptoBadInput for StoreDecrypt.
int StoreEncrypt(StoreCipher* cipher, const uint8_t* input, int32_t length, uint8_t* output);
int StoreDecrypt(StoreCipher* cipher, const uint8_t* input, int32_t length, uint8_t* output);

// SHA-1 of at most 65,535 bytes for type 3 (kCryptoUnsupported otherwise; kCryptoFailed on a
// failure).
int KeyStoreSha1Digest(const uint8_t* data, uint16_t length, uint8_t* digest, int32_t type);
// Bytes from a newly seeded random pool; kCryptoFailed on failure.
int KeyStoreRandomBytes(uint8_t* output, int32_t count);

// True for the types whose operations work (2 and 3).
inline bool IsWorkingScheme(int32_t type) {
  return type == kSchemeCompatible || type == kSchemeRsa;
}
