#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zm {

// PBKDF2 with HMAC-SHA1 (RFC 8018); 0 and 1 iterations both give the first block alone.
// Shared by the page encryption (salt: the database UUID) and the deploy files.
void DeriveKeyPbkdf2(std::span<const std::byte> password, std::span<const std::byte> salt,
                     uint32_t iterations, std::span<std::byte> out);

// SHA-256 of data into a 32-byte digest.
void Sha256(std::span<const std::byte> data, std::span<std::byte, 32> digest);

}  // namespace zm
