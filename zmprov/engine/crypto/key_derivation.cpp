/*
 * Turns a password into key bytes and data into a digest, both through Crypto++ and into buffers
 * the caller supplies.
 */
#include "zmprov/engine/crypto/key_derivation.h"

#include <cryptopp/hmac.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include <algorithm>

namespace zm {
namespace {

const CryptoPP::byte* Raw(std::span<const std::byte> s) {
  return reinterpret_cast<const CryptoPP::byte*>(s.data());
}

}  // namespace

void DeriveKeyPbkdf2(std::span<const std::byte> password, std::span<const std::byte> salt,
                     uint32_t iterations, std::span<std::byte> out) {
  CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA1> kdf;
  // PBKDF2 ignores the purpose byte, passed here as 0. Raising the count to at least 1 makes 0
  // iterations derive the same key as 1.
  kdf.DeriveKey(reinterpret_cast<CryptoPP::byte*>(out.data()), out.size(), 0, Raw(password),
                password.size(), Raw(salt), salt.size(), std::max(iterations, 1u));
}

void Sha256(std::span<const std::byte> data, std::span<std::byte, 32> digest) {
  CryptoPP::SHA256 sha;
  sha.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()), Raw(data), data.size());
}

}  // namespace zm
