// Crypto++ orders its singletons with fences, which g++ reports under ThreadSanitizer. The
// singletons are first made under the crypto lock, so the fences are not what orders them.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "common/crypto/hybrid_envelope.h"

#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>

#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_lock.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/random_digest.h"
#include "common/crypto/rsa_key_blob.h"

namespace {

constexpr size_t kEnvelopeHeader = 3;  // kind and L
constexpr size_t kCountSize = 4;       // n
// Inside the RSA block n takes bytes 0 to 3, K byte 4 and the reserved byte 5, so the session key
// starts at byte 6.
constexpr size_t kKeyedHeader = 6;     // n, K and the reserved byte
constexpr size_t kKeyLengthOffset = 4;
constexpr uint8_t kSessionKeyLength = 20;
constexpr size_t kKeyedOverhead = kKeyedHeader + kSessionKeyLength;  // 26
constexpr unsigned kByteBits = 8;
constexpr int kTopByteShift = 24;  // of a 32-bit big-endian number
constexpr uint32_t kByteMask = 0xFF;

void PutBig32(std::vector<uint8_t>* out, uint32_t value) {
  // Shifts of 24, 16, 8 and 0 put the top byte first; the signed counter then falls to -8 and ends
  // the loop. The value 23 becomes 00 00 00 17.
  for (int shift = kTopByteShift; shift >= 0; shift -= static_cast<int>(kByteBits)) {
    out->push_back(static_cast<uint8_t>((value >> shift) & kByteMask));
  }
}

// Reads four bytes without a size check, so the caller must first make sure they are there, as
// OpenWithHeader does.
uint32_t GetBig32(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < kCountSize; ++i) value = (value << kByteBits) | bytes[i];
  return value;
}

// The RSA step and the tail of an envelope. Throws CryptoPP::Exception for a bad key.
int Seal(SessionCipher* cipher, std::span<const uint8_t> blob, std::span<const uint8_t> data,
         std::vector<uint8_t>* envelope) {
  CryptoPP::AutoSeededRandomPool pool;
  const CryptoPP::RSAES_OAEP_SHA_Encryptor encryptor(LoadPublicKey(blob));
  const size_t max_plain = encryptor.FixedMaxPlaintextLength();
  const size_t block_length = encryptor.FixedCiphertextLength();
  // The lower bound keeps the two subtractions from max_plain below from wrapping; the upper one
  // keeps the block length within the 16-bit L field. A 1,024-bit key gives a block of 128 bytes
  // and, less the 42 bytes that OAEP with SHA-1 takes, a max_plain of 86.
  if (max_plain < kKeyedOverhead || block_length > std::numeric_limits<uint16_t>::max()) {
    return kCryptoFailed;
  }

  std::vector<uint8_t> plain;
  std::span<const uint8_t> tail;
  // With max_plain at 86, up to 82 bytes go whole into the block behind a zero n, and the cipher
  // is not used. Empty data still gives a block, holding just the four zero bytes.
  if (data.size() <= max_plain - kCountSize) {
    PutBig32(&plain, 0);
    plain.insert(plain.end(), data.begin(), data.end());
  } else {
    // With max_plain at 86, data of 83 bytes splits into a head of 86 - 26 = 60 and a tail of 23.
    // For any key size the shortest tail is 23 bytes, so it passes the check in OpenWithHeader
    // that n is not below K.
    const size_t head = max_plain - kKeyedOverhead;
    tail = data.subspan(head);
    std::array<uint8_t, kSessionKeyLength> session_key{};
    // Keys the cipher now for the tail, which is encrypted as the last step below. The same key
    // bytes travel in the RSA block, from where OpenWithHeader takes them.
    if (GenerateRandomBytes(session_key.data(), kSessionKeyLength) != kCryptoOk ||
        SetSessionCipherKey(cipher, session_key.data(), kSessionKeyLength, 0, nullptr) !=
            kCryptoOk) {
      return kCryptoFailed;
    }
    PutBig32(&plain, static_cast<uint32_t>(tail.size()));
    plain.push_back(kSessionKeyLength);
    plain.push_back(0);
    plain.insert(plain.end(), session_key.begin(), session_key.end());
    plain.insert(plain.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(head));
  }

  // The tail is as long under the cipher as in the clear, so the total is known before anything is
  // encrypted. It must fit the int32_t length that RsaHybridEncrypt reports.
  const size_t total = kEnvelopeHeader + block_length + tail.size();
  if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return kCryptoFailed;
  // The full size is set once, because the RSA block and the tail are both written in place
  // through pointers into this buffer.
  envelope->assign(total, 0);
  (*envelope)[0] = kMarkerOaepEnvelope;
  (*envelope)[1] = static_cast<uint8_t>(block_length >> kByteBits);
  (*envelope)[2] = static_cast<uint8_t>(block_length & kByteMask);
  encryptor.Encrypt(pool, plain.data(), plain.size(), envelope->data() + kEnvelopeHeader);
  if (tail.empty()) return kCryptoOk;
  return SessionCipherEncrypt(cipher, tail.data(), static_cast<int32_t>(tail.size()),
                              envelope->data() + kEnvelopeHeader + block_length) == kCryptoOk
             ? kCryptoOk
             : kCryptoFailed;
}

// The RSA block decrypted with the scheme that the kind names; none when it does not decrypt.
template <typename Decryptor>
bool DecryptBlock(std::span<const uint8_t> blob, std::span<const uint8_t> block,
                  std::vector<uint8_t>* plain) {
  CryptoPP::AutoSeededRandomPool pool;
  const Decryptor decryptor(LoadPrivateKey(blob));
  // The block must be exactly as long as the key's modulus, so an envelope made for a key of
  // another size, or one with L = 0, ends here.
  if (block.size() != decryptor.FixedCiphertextLength()) return false;
  // The buffer has to hold the longest plaintext the key allows, since the real length is known
  // only after decryption; the resize below then trims it.
  plain->assign(decryptor.FixedMaxPlaintextLength(), 0);
  const CryptoPP::DecodingResult result =
      decryptor.Decrypt(pool, block.data(), block.size(), plain->data());
  if (!result.isValidCoding) return false;
  plain->resize(result.messageLength);
  return true;
}

// The data of a decrypted envelope whose block has the header; `after` is what follows the
// RSA block in the envelope.
int OpenWithHeader(SessionCipher* cipher, std::span<const uint8_t> plain,
                   std::span<const uint8_t> after, std::vector<uint8_t>* data) {
  if (plain.size() < kCountSize) return kCryptoFailed;
  const uint32_t tail_length = GetBig32(plain);
  // Without a tail, everything behind n is data, and neither the cipher nor `after` is used.
  if (tail_length == 0) {
    data->assign(plain.begin() + kCountSize, plain.end());
    return kCryptoOk;
  }
  if (plain.size() < kKeyedHeader) return kCryptoFailed;
  const uint8_t key_length = plain[kKeyLengthOffset];
  // Refuses a missing key and an n below K. These checks and the next come before the subspans and
  // the cipher call, which rely on the lengths being present.
  if (key_length == 0 || tail_length < key_length) return kCryptoFailed;
  if (plain.size() < kKeyedHeader + key_length || after.size() < tail_length) {
    return kCryptoFailed;
  }
  const auto key = plain.subspan(kKeyedHeader, key_length);
  const auto head = plain.subspan(kKeyedHeader + key_length);
  // The head is copied first and the buffer then grown by n, so that the tail decrypts straight
  // into its place behind the head. The key span points into `plain`, so the resize does not
  // disturb it.
  data->assign(head.begin(), head.end());
  data->resize(head.size() + tail_length);
  if (SetSessionCipherKey(cipher, key.data(), key_length, 0, nullptr) != kCryptoOk ||
      SessionCipherDecrypt(cipher, after.data(), static_cast<int32_t>(tail_length),
                           data->data() + head.size()) != kCryptoOk) {
    return kCryptoFailed;
  }
  return kCryptoOk;
}

// Splits the envelope at L, decrypts the RSA block with the padding its kind selects, and leaves
// the header and tail to OpenWithHeader.
int Open(SessionCipher* cipher, std::span<const uint8_t> blob, std::span<const uint8_t> envelope,
         std::vector<uint8_t>* data) {
  if (envelope.size() < kEnvelopeHeader) return kCryptoFailed;
  const uint8_t kind = envelope[0];
  // Big-endian L: the bytes 00 80 give 128, the block length of a 1,024-bit key.
  const size_t block_length = (static_cast<size_t>(envelope[1]) << kByteBits) | envelope[2];
  // The size check above keeps this subtraction from wrapping, and this one makes both subspans
  // below valid.
  if (envelope.size() - kEnvelopeHeader < block_length) return kCryptoFailed;
  const auto block = envelope.subspan(kEnvelopeHeader, block_length);
  const auto after = envelope.subspan(kEnvelopeHeader + block_length);

  std::vector<uint8_t> plain;
  const bool pkcs1 = kind == kMarkerPkcs1Plain || kind == kMarkerPkcs1Envelope;
  const bool decrypted =
      pkcs1 ? DecryptBlock<CryptoPP::RSAES_PKCS1v15_Decryptor>(blob, block, &plain)
            : DecryptBlock<CryptoPP::RSAES_OAEP_SHA_Decryptor>(blob, block, &plain);
  if (!decrypted) return kCryptoFailed;
  // This kind has no n or session key, so the plaintext is the result and bytes after the block
  // are not looked at.
  if (kind == kMarkerPkcs1Plain) {
    *data = std::move(plain);
    return kCryptoOk;
  }
  return OpenWithHeader(cipher, plain, after, data);
}

}  // namespace

int RsaHybridEncrypt(SessionCipher* cipher, const uint8_t* public_blob, uint16_t public_length,
                     const uint8_t* data, int32_t data_length, uint8_t** envelope,
                     int32_t* envelope_length) {
  // The outputs are cleared before the checks, each behind its own null test, so that every early
  // return leaves them null and 0.
  if (envelope != nullptr) *envelope = nullptr;
  if (envelope_length != nullptr) *envelope_length = 0;
  if (cipher == nullptr || envelope == nullptr || envelope_length == nullptr || data_length < 0 ||
      (data == nullptr && data_length > 0)) {
    return kCryptoMissing;
  }
  // Also guarantees the non-empty blob that LoadPublicKey needs in order to skip the marker byte.
  if (int status = CheckKeyBlob(public_blob, public_length, kMarkerPublicKey);
      status != kCryptoOk) {
    return status;
  }
  // Taken only after the argument checks, so malformed calls return without waiting, and held
  // until the result has been handed out.
  CScopeLock lock(CryptoLock());
  try {
    std::vector<uint8_t> sealed;
    const int status = Seal(cipher, BytesOf(public_blob, public_length),
                            BytesOf(data, static_cast<size_t>(data_length)), &sealed);
    if (status != kCryptoOk) return status;
    return HandOut(sealed, envelope, envelope_length) ? kCryptoOk : kCryptoFailed;
  } catch (...) {
    return kCryptoFailed;
  }
}

int RsaHybridDecrypt(SessionCipher* cipher, const uint8_t* private_blob, uint16_t private_length,
                     const uint8_t* envelope, int32_t envelope_length, uint8_t** data,
                     int32_t* data_length) {
  if (data != nullptr) *data = nullptr;
  if (data_length != nullptr) *data_length = 0;
  if (cipher == nullptr || envelope == nullptr || data == nullptr || data_length == nullptr ||
      envelope_length < 0) {
    return kCryptoMissing;
  }
  // An envelope of length 0 passes the checks above and fails in Open as too short, so it gives
  // kCryptoFailed, not kCryptoMissing.
  if (int status = CheckKeyBlob(private_blob, private_length, kMarkerPrivateKey);
      status != kCryptoOk) {
    return status;
  }
  CScopeLock lock(CryptoLock());
  try {
    std::vector<uint8_t> opened;
    const int status = Open(cipher, BytesOf(private_blob, private_length),
                            BytesOf(envelope, static_cast<size_t>(envelope_length)), &opened);
    if (status != kCryptoOk) return status;
    // Empty data is a success here: HandOut then returns true with a null pointer and length 0.
    return HandOut(opened, data, data_length) ? kCryptoOk : kCryptoFailed;
  } catch (...) {
    return kCryptoFailed;
  }
}
