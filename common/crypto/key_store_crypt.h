#pragma once

#include <cstdint>

#include "common/crypto/asym_context.h"

// The key store's hybrid encryption: the envelope of hybrid_envelope.h, with the context's
// cipher as the session cipher. Blob lengths above 65,535 bytes are refused as malformed.

// Outputs cleared first. kCryptoBadInput for a missing context or output pointer;
// kCryptoUnsupported for a context whose type is not 2 or 3; then RsaHybridEncrypt's codes.
int EncryptWithPubKey(AsymSystemContext* context, const uint8_t* public_blob, int32_t public_length,
                      const uint8_t* plaintext, int32_t plaintext_length, uint8_t** ciphertext,
                      int32_t* ciphertext_length);

// Outputs cleared first, and null and 0 on every failure. kCryptoBadInput for no context;
// kCryptoMissing for a missing blob, ciphertext or output pointer; kCryptoFailed for a context
// whose type is not 2 or 3; then RsaHybridDecrypt's codes.
int DecryptWithPrivKey(AsymSystemContext* context, const uint8_t* private_blob,
                       int32_t private_length, const uint8_t* ciphertext, int32_t ciphertext_length,
                       uint8_t** plaintext, int32_t* plaintext_length);
