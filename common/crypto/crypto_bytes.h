#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Blocks that the primitives hand out (key blobs, envelopes, signatures, plaintexts) are
// allocated with new[] and released by the caller with ReleaseCryptoBytes, or owned at once
// through CryptoBytes. Empty results are a null pointer with length 0.
using CryptoBytes = std::unique_ptr<uint8_t[]>;

void ReleaseCryptoBytes(uint8_t* bytes);

// Sizes of the digests, keys and markers that the formats share.
inline constexpr size_t kSha1DigestSize = 20;
inline constexpr size_t kSessionKeySize = 16;
inline constexpr size_t kSessionIvSize = 16;

// Marker bytes: the first byte of every blob says what it holds.
enum BlobMarker : uint8_t {
  kMarkerOaepEnvelope = 0x80,   // RSA-OAEP with SHA-1, with header
  kMarkerPrivateKey = 0x81,     // PKCS#1 RSAPrivateKey DER
  kMarkerPublicKey = 0x82,      // PKCS#1 RSAPublicKey DER, exponent widened
  kMarkerFingerprint = 0x83,    // SHA-1 of a blob, only inside fingerprint text
  kMarkerSignature = 0x84,      // RSASSA-PKCS1-v1_5 with SHA-1
  kMarkerExport = 0x85,         // an exported key set
  kMarkerProtectedPart = 0x86,  // a stored private part under the store key
  kMarkerPkcs1Plain = 0x87,     // RSA PKCS#1 v1.5, no header
  kMarkerPkcs1Envelope = 0x88,  // RSA PKCS#1 v1.5, with header
};

// Markers below this value belong to the older key scheme 1.
inline constexpr uint8_t kFirstScheme3Marker = 0x08;

// A span over a pointer and a length that may be null and zero.
inline std::span<const uint8_t> BytesOf(const uint8_t* bytes, size_t length) {
  return bytes == nullptr ? std::span<const uint8_t>() : std::span<const uint8_t>(bytes, length);
}

// Hands `bytes` out as a new block: *out and *length, or null and 0 when empty. False when
// memory runs out (the outputs are then null and 0).
template <typename Length>
bool HandOut(std::span<const uint8_t> bytes, uint8_t** out, Length* length);
