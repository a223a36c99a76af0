#pragma once

#include <cryptopp/rsa.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The key blobs inside the library: one marker byte, then the PKCS#1 DER of the key. Loading
// throws CryptoPP::Exception for a blob that does not decode; callers turn that into a code.

// kCryptoOk, or kCryptoMissing for a null blob, or kCryptoBadInput for an empty blob or one
// that does not start with `marker`.
int CheckKeyBlob(const uint8_t* blob, size_t length, uint8_t marker);

CryptoPP::RSA::PublicKey LoadPublicKey(std::span<const uint8_t> blob);
CryptoPP::RSA::PrivateKey LoadPrivateKey(std::span<const uint8_t> blob);

// The public DER with a one-byte public exponent re-encoded with three content bytes (two
// zeros, then the exponent byte) and the outer length grown to match: peers read the exponent
// from a three-byte field. Other DER comes back unchanged; none when it does not parse.
std::optional<std::vector<uint8_t>> WidenPublicExponent(std::span<const uint8_t> der);
