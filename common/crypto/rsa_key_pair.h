#pragma once

#include <cstdint>

#include "common/crypto/asym_context.h"

// The size of the keys generated here and their public exponent.
inline constexpr unsigned int kRsaModulusBits = 1024;
inline constexpr unsigned int kRsaPublicExponent = 17;

// A new 1,024-bit RSA pair with exponent 17 from a freshly seeded pool, as a public blob (0x82,
// then the RSAPublicKey DER with the exponent widened to three bytes, so it ends 02 03 00 00
// 11) and a private blob (0x81, then the RSAPrivateKey DER). The outputs are cleared first;
// the caller releases both blobs with ReleaseCryptoBytes. Takes the crypto lock.
// kCryptoOk; kCryptoBadInput for a null context or output pointer; kCryptoFailed when
// generation fails (nothing is handed out).
int GenerateRsaKeyPair(const AsymSystemContext* context, uint8_t** public_blob,
                       uint16_t* public_length, uint8_t** private_blob, uint16_t* private_length);

// The key store's form: the same, and kCryptoFailed for a context whose type is not 2 or 3.
int GenerateKeyPair(const AsymSystemContext* context, uint8_t** public_blob,
                    uint16_t* public_length, uint8_t** private_blob, uint16_t* private_length);
