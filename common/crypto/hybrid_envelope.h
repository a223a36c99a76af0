#pragma once

#include <cstdint>

#include "common/crypto/session_cipher.h"

// The hybrid RSA envelope. An envelope is
//   kind (1 byte) | L (16 bits, big-endian) | RSA block (L bytes) | tail (n bytes)
// where the RSA block carries n (32 bits), and, when n > 0, the session key length K, a zero
// byte, the K-byte session key and the first data bytes; the n tail bytes are the rest of the
// data under the session cipher (SetSessionCipherKey with that key, zero IV). Kind 0x80 is
// RSA-OAEP with SHA-1 and is what RsaHybridEncrypt writes; on input 0x87 is PKCS#1 v1.5
// without header (the whole block is the data), 0x88 PKCS#1 v1.5 with header, and any other
// kind is read as 0x80. Both take the crypto lock.

// Encrypts `data` for the public blob (0x82 ...) into a new envelope that the caller releases
// with ReleaseCryptoBytes. Data that fits the RSA block less its 4-byte header goes whole into
// the block; longer data keys `cipher` with a fresh 20-byte session key. kCryptoOk;
// kCryptoMissing for a null cipher, blob or output pointer, or null data with a positive
// length; kCryptoBadInput for an empty blob or one without the 0x82 marker; kCryptoFailed when
// the key does not load or an encryption step fails. The outputs are null and 0 on failure.
int RsaHybridEncrypt(SessionCipher* cipher, const uint8_t* public_blob, uint16_t public_length,
                     const uint8_t* data, int32_t data_length, uint8_t** envelope,
                     int32_t* envelope_length);

// Opens an envelope with the private blob (0x81 ...) into new data that the caller releases
// with ReleaseCryptoBytes (an empty result is null and 0). Every length in the envelope is
// checked against the bytes present. kCryptoOk; kCryptoMissing for null arguments;
// kCryptoBadInput for an empty blob or one without the 0x81 marker; kCryptoFailed for an
// envelope that is short, does not decrypt or whose header is inconsistent, or a failure of
// the session cipher. The outputs are null and 0 on failure.
int RsaHybridDecrypt(SessionCipher* cipher, const uint8_t* private_blob, uint16_t private_length,
                     const uint8_t* envelope, int32_t envelope_length, uint8_t** data,
                     int32_t* data_length);

// The largest data that goes whole into the RSA block of a 1,024-bit key's envelope.
inline constexpr int32_t kRsa1024WholeDataLimit = 82;
