/*
 * Turns marker-prefixed key blobs into Crypto++ RSA keys and rewrites public keys whose exponent
 * takes a single byte. CheckKeyBlob has to run before the loaders, which skip the marker without
 * looking at it and throw on a malformed key. WidenPublicExponent works on the bare DER without
 * the marker, walks it with ReadItem and returns none when the structure does not fit.
 */
#include "common/crypto/rsa_key_blob.h"

#include <cryptopp/queue.h>

#include "common/crypto/crypto_status.h"

namespace {

constexpr uint8_t kDerSequence = 0x30;
constexpr uint8_t kDerInteger = 0x02;
constexpr uint8_t kDerLongFormFlag = 0x80;
constexpr uint8_t kDerLengthCountMask = 0x7F;
constexpr size_t kDerMaxLengthBytes = 2;
constexpr size_t kDerShortHeader = 2;  // tag and one length byte
constexpr size_t kByteBits = 8;
constexpr uint8_t kByteMask = 0xFF;
constexpr size_t kWidenedExponentPadding = 2;
constexpr size_t kShortExponentLength = 1;

// One tag-length header of DER, read from a bounds-checked position.
struct DerItem {
  uint8_t tag = 0;
  size_t header = 0;  // bytes of tag and length
  size_t length = 0;  // bytes of content
};

// Reads the header at `at` and succeeds only if the whole content lies inside `der`;
// WidenPublicExponent relies on this for its offsets and subspans. The bytes 30 81 89 give a
// header of 3 and a length of 137.
std::optional<DerItem> ReadItem(std::span<const uint8_t> der, size_t at) {
  if (at + kDerShortHeader > der.size()) return std::nullopt;
  DerItem item;
  item.tag = der[at];
  const uint8_t first = der[at + 1];
  size_t pos = at + kDerShortHeader;
  if ((first & kDerLongFormFlag) == 0) {
    item.length = first;
  } else {
    const size_t count = first & kDerLengthCountMask;
    // A count of 0 is the indefinite form, which DER does not allow. Two length bytes cover
    // contents of up to 65,535 bytes.
    if (count == 0 || count > kDerMaxLengthBytes || pos + count > der.size()) return std::nullopt;
    for (size_t i = 0; i < count; ++i) item.length = (item.length << kByteBits) | der[pos++];
  }
  item.header = pos - at;
  if (pos + item.length > der.size()) return std::nullopt;
  return item;
}

// Writes the shortest form, as DER requires: 127 becomes 7F, 200 becomes 81 C8 and 300 becomes 82
// 01 2C.
void AppendLength(std::vector<uint8_t>* out, size_t length) {
  if (length < kDerLongFormFlag) {
    out->push_back(static_cast<uint8_t>(length));
  } else if (length <= kByteMask) {
    out->push_back(kDerLongFormFlag | uint8_t{1});  // one length byte
    out->push_back(static_cast<uint8_t>(length));
  } else {
    out->push_back(kDerLongFormFlag | uint8_t{2});  // two length bytes
    out->push_back(static_cast<uint8_t>(length >> kByteBits));
    out->push_back(static_cast<uint8_t>(length & kByteMask));
  }
}

template <typename Key>
Key Load(std::span<const uint8_t> blob,
         void (Key::*decode)(CryptoPP::BufferedTransformation&, bool, size_t)) {
  // Drops the marker byte, so the blob must not be empty.
  const auto der = blob.subspan(1);
  CryptoPP::ByteQueue source;
  source.Put(der.data(), der.size());
  source.MessageEnd();
  Key key;
  (key.*decode)(source, false, der.size());
  // Level 0 checks only the numbers' shape (odd modulus, exponent in range, for a private key
  // p q = n), which is cheap and keeps a malformed key from the arithmetic.
  if (!key.Validate(CryptoPP::NullRNG(), 0)) throw CryptoPP::InvalidDataFormat("malformed RSA key");
  return key;
}

}  // namespace

int CheckKeyBlob(const uint8_t* blob, size_t length, uint8_t marker) {
  if (blob == nullptr) return kCryptoMissing;
  if (length == 0 || blob[0] != marker) return kCryptoBadInput;
  return kCryptoOk;
}

CryptoPP::RSA::PublicKey LoadPublicKey(std::span<const uint8_t> blob) {
  return Load<CryptoPP::RSAFunction>(blob, &CryptoPP::RSAFunction::BERDecodePublicKey);
}

CryptoPP::RSA::PrivateKey LoadPrivateKey(std::span<const uint8_t> blob) {
  return Load<CryptoPP::InvertibleRSAFunction>(
      blob, &CryptoPP::InvertibleRSAFunction::BERDecodePrivateKey);
}

std::optional<std::vector<uint8_t>> WidenPublicExponent(std::span<const uint8_t> der) {
  const auto outer = ReadItem(der, 0);
  if (!outer || outer->tag != kDerSequence) return std::nullopt;
  const auto modulus = ReadItem(der, outer->header);
  if (!modulus || modulus->tag != kDerInteger) return std::nullopt;
  // The modulus lies within `der`, so this is at most its size; if nothing follows, the next
  // ReadItem returns none.
  const size_t exponent_at = outer->header + modulus->header + modulus->length;
  const auto exponent = ReadItem(der, exponent_at);
  if (!exponent || exponent->tag != kDerInteger) return std::nullopt;
  std::vector<uint8_t> out(der.begin(), der.end());
  // Other lengths come back unchanged, such as 65,537 with its three bytes 01 00 01.
  if (exponent->length != kShortExponentLength) return out;

  out.clear();
  out.push_back(kDerSequence);
  // The outer length grows by the two padding bytes and is encoded anew, because its header can
  // grow too: 127 fits in one byte, but 129 needs 81 81.
  AppendLength(&out, outer->length + kWidenedExponentPadding);
  const auto modulus_item = der.subspan(outer->header, modulus->header + modulus->length);
  out.insert(out.end(), modulus_item.begin(), modulus_item.end());
  out.push_back(kDerInteger);
  out.push_back(static_cast<uint8_t>(kShortExponentLength + kWidenedExponentPadding));
  // The zeros go in front of the value, so the big-endian number stays the same: 02 01 03 becomes
  // 02 03 00 00 03.
  out.insert(out.end(), kWidenedExponentPadding, 0);
  out.push_back(der[exponent_at + exponent->header]);
  // Whatever follows the exponent is kept; for a plain public key this is empty.
  const auto rest = der.subspan(exponent_at + exponent->header + exponent->length);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}
