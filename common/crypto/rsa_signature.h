#pragma once

#include <cstdint>

#include "common/crypto/asym_context.h"

// RSASSA-PKCS1-v1_5 signatures with SHA-1. A signature blob is 0x84 followed by the signature
// (128 bytes for a 1,024-bit key). Both take the crypto lock.

// Signs `data` with the private blob (0x81 ...) into a new signature blob that the caller
// releases with ReleaseCryptoBytes. kCryptoOk; kCryptoMissing for a null blob, data or output
// pointer; kCryptoBadInput for an empty blob or one without the 0x81 marker; kCryptoFailed on
// a failure (the outputs are then null and 0).
int RsaSignSha1(const uint8_t* private_blob, uint16_t private_length, const uint8_t* data,
                uint16_t data_length, uint8_t** signature, uint16_t* signature_length);

// kCryptoOk when the signature blob (its first byte is skipped unread) is valid for `data`
// under the public blob (0x82 ...), else kCryptoFailed; kCryptoMissing and kCryptoBadInput as
// for signing.
int RsaVerifySha1(const uint8_t* public_blob, uint16_t public_length, const uint8_t* data,
                  uint16_t data_length, const uint8_t* signature, uint16_t signature_length);

// The key store's forms: kCryptoBadInput for no context and kCryptoUnsupported for a context
// whose type is not 2 or 3, then as above; the message may be longer than 65,535 bytes.
int SignMessage(const AsymSystemContext* context, const uint8_t* private_blob,
                int32_t private_length, const uint8_t* message, int32_t message_length,
                uint8_t** signature, int32_t* signature_length);
int VerifySignature(const AsymSystemContext* context, const uint8_t* public_blob,
                    int32_t public_length, const uint8_t* message, int32_t message_length,
                    const uint8_t* signature, int32_t signature_length);
