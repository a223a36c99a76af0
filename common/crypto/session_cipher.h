#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "common/crypto/crypto_bytes.h"

// One direction of an AES-128 stream in CFB mode with 128-bit feedback; defined in the source.
class CfbStream;
struct CfbStreamDeleter {
  void operator()(CfbStream* stream) const;
};

// A session cipher: AES-128 in CFB mode with full-block feedback, keyed from SHA-1 of the key
// material. The two stream objects are made on first use from key and IV and then kept, so
// successive calls continue one CFB stream in each direction until the key is set again.
// The caller owns the object; one thread at a time may use it (the streams would interleave).
// Calls on different objects never contend.
struct SessionCipher {
  std::array<uint8_t, kSessionKeySize> key{};
  std::array<uint8_t, kSessionIvSize> iv{};
  std::unique_ptr<CfbStream, CfbStreamDeleter> decryptor;
  std::unique_ptr<CfbStream, CfbStreamDeleter> encryptor;
};

// The counter that opens the key derivation's digest input, big-endian.
inline constexpr std::array<uint8_t, 4> kKeyDerivationCounter = {0x00, 0x00, 0x00, 0x01};

// Key := the first 16 bytes of SHA-1 over 00 00 00 01 followed by the key bytes; IV := the 16
// bytes at `iv`, or zeros when it is null; both streams are dropped. `flag` is not used.
// kCryptoOk; kCryptoMissing for a null cipher, or null key bytes with a positive length;
// kCryptoFailed for a negative length.
int SetSessionCipherKey(SessionCipher* cipher, const uint8_t* key, int32_t key_length, int32_t flag,
                        const uint8_t* iv);

// Drops both streams. kCryptoOk (also for a null cipher).
int FreeSessionCipher(SessionCipher* cipher);

// Encrypts (decrypts) `length` bytes, continuing the cipher's stream; input and output may be
// the same buffer. kCryptoOk; kCryptoFailed for a null cipher or output, null input with a
// positive length, a negative length, or a failure of the cipher.
int SessionCipherEncrypt(SessionCipher* cipher, const uint8_t* input, int32_t length,
                         uint8_t* output);
int SessionCipherDecrypt(SessionCipher* cipher, const uint8_t* input, int32_t length,
                         uint8_t* output);
