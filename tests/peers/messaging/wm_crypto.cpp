#include "tests/peers/messaging/wm_crypto.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <mutex>

namespace qv_peers {
namespace {

constexpr size_t kAesKeySize = 16;
constexpr unsigned kModulusBits = 1024;
constexpr unsigned kPublicExponent = 17;
constexpr uint8_t kPublicBlobMarker = 0x82;
constexpr uint8_t kEnvelopeOaep = 0x80;
constexpr uint8_t kEnvelopePkcsBare = 0x87;
constexpr uint8_t kEnvelopePkcsWithHeader = 0x88;
constexpr size_t kEnvelopeHead = 3;
constexpr size_t kCountSize = 4;
constexpr size_t kKeyHead = 2;  // key length byte and a zero byte
constexpr size_t kEnvelopeSessionKeySize = 20;

const CryptoPP::byte* Raw(std::string_view bytes) {
  return reinterpret_cast<const CryptoPP::byte*>(bytes.data());
}

CryptoPP::AutoSeededRandomPool& Random() {
  static CryptoPP::AutoSeededRandomPool pool;
  return pool;
}

std::mutex& RandomLock() {
  static std::mutex lock;
  return lock;
}

uint32_t LoadBig32(std::string_view bytes) {
  return (uint32_t{static_cast<uint8_t>(bytes[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(bytes[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(bytes[2])} << 8) | uint32_t{static_cast<uint8_t>(bytes[3])};
}

void StoreBig32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

std::string RandomBytes(size_t count) {
  std::string out(count, '\0');
  const std::lock_guard<std::mutex> guard(RandomLock());
  Random().GenerateBlock(reinterpret_cast<CryptoPP::byte*>(out.data()), count);
  return out;
}

struct SessionStream::Impl {
  std::unique_ptr<CryptoPP::StreamTransformation> cipher;
};

SessionStream::SessionStream(std::string_view key, bool encrypting)
    : impl_(std::make_unique<Impl>()) {
  std::string material("\x00\x00\x00\x01", 4);
  material += key;
  CryptoPP::byte digest[CryptoPP::SHA1::DIGESTSIZE];
  CryptoPP::SHA1().CalculateDigest(digest, Raw(material), material.size());
  const CryptoPP::byte iv[CryptoPP::AES::BLOCKSIZE] = {};
  if (encrypting) {
    impl_->cipher =
        std::make_unique<CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption>(digest, kAesKeySize, iv);
  } else {
    impl_->cipher =
        std::make_unique<CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption>(digest, kAesKeySize, iv);
  }
}

SessionStream::~SessionStream() = default;

void SessionStream::Process(std::string& bytes) { Process(bytes.data(), bytes.size()); }

void SessionStream::Process(char* bytes, size_t size) {
  if (size == 0) return;
  auto* raw = reinterpret_cast<CryptoPP::byte*>(bytes);
  impl_->cipher->ProcessData(raw, raw, size);
}

struct ServerKeyPair::Impl {
  CryptoPP::RSA::PrivateKey private_key;
};

ServerKeyPair::ServerKeyPair() : impl_(std::make_unique<Impl>()) {
  CryptoPP::InvertibleRSAFunction params;
  {
    const std::lock_guard<std::mutex> guard(RandomLock());
    params.Initialize(Random(), kModulusBits, CryptoPP::Integer(kPublicExponent));
  }
  impl_->private_key = CryptoPP::RSA::PrivateKey(params);
  const CryptoPP::RSA::PublicKey public_key(params);
  std::string der;
  CryptoPP::StringSink sink(der);
  public_key.DEREncodePublicKey(sink);
  // Peers read the exponent from a three-byte field: 02 01 11 becomes 02 03 00 00 11, and the
  // outer length (the third byte of 30 81 LL) grows by two.
  const std::string narrow("\x02\x01\x11", 3);
  if (der.size() > narrow.size() && der.compare(der.size() - 3, 3, narrow) == 0) {
    der.replace(der.size() - 3, 3, std::string("\x02\x03\x00\x00\x11", 5));
    der[2] = static_cast<char>(static_cast<uint8_t>(der[2]) + 2);
  }
  public_blob_ = static_cast<char>(kPublicBlobMarker) + der;
}

ServerKeyPair::~ServerKeyPair() = default;

std::optional<std::string> ServerKeyPair::OpenEnvelope(std::string_view envelope) const {
  if (envelope.size() < kEnvelopeHead) return std::nullopt;
  const auto kind = static_cast<uint8_t>(envelope[0]);
  const size_t block_size =
      (size_t{static_cast<uint8_t>(envelope[1])} << 8) | static_cast<uint8_t>(envelope[2]);
  if (envelope.size() < kEnvelopeHead + block_size) return std::nullopt;
  const std::string_view block = envelope.substr(kEnvelopeHead, block_size);
  const bool pkcs = kind == kEnvelopePkcsBare || kind == kEnvelopePkcsWithHeader;
  std::string plain;
  try {
    std::unique_ptr<CryptoPP::PK_Decryptor> decryptor;
    if (pkcs) {
      decryptor = std::make_unique<CryptoPP::RSAES_PKCS1v15_Decryptor>(impl_->private_key);
    } else {
      decryptor = std::make_unique<CryptoPP::RSAES_OAEP_SHA_Decryptor>(impl_->private_key);
    }
    plain.resize(decryptor->MaxPlaintextLength(block.size()));
    CryptoPP::DecodingResult result;
    {
      const std::lock_guard<std::mutex> guard(RandomLock());
      result = decryptor->Decrypt(Random(), Raw(block), block.size(),
                                  reinterpret_cast<CryptoPP::byte*>(plain.data()));
    }
    if (!result.isValidCoding) return std::nullopt;
    plain.resize(result.messageLength);
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;
  }
  if (kind == kEnvelopePkcsBare) return plain;
  if (plain.size() < kCountSize) return std::nullopt;
  const uint32_t rest = LoadBig32(plain);
  if (rest == 0) return plain.substr(kCountSize);
  if (plain.size() < kCountSize + kKeyHead) return std::nullopt;
  const size_t key_size = static_cast<uint8_t>(plain[kCountSize]);
  const size_t key_at = kCountSize + kKeyHead;
  if (key_size == 0 || rest < key_size || plain.size() < key_at + key_size) return std::nullopt;
  if (envelope.size() < kEnvelopeHead + block_size + rest) return std::nullopt;
  std::string data = plain.substr(key_at + key_size);
  std::string tail(envelope.substr(kEnvelopeHead + block_size, rest));
  SessionStream(std::string_view(plain).substr(key_at, key_size), false).Process(tail);
  return data + tail;
}

std::optional<std::string> ServerKeyPair::SealEnvelope(std::string_view public_blob,
                                                       std::string_view data) {
  if (public_blob.empty() || static_cast<uint8_t>(public_blob[0]) != kPublicBlobMarker) {
    return std::nullopt;
  }
  try {
    CryptoPP::RSA::PublicKey key;
    CryptoPP::ArraySource der(Raw(public_blob.substr(1)), public_blob.size() - 1, true);
    key.BERDecodePublicKey(der, false, public_blob.size() - 1);
    CryptoPP::RSAES_OAEP_SHA_Encryptor encryptor(key);
    const size_t most = encryptor.FixedMaxPlaintextLength();
    std::string block;
    std::string tail;
    if (data.size() + kCountSize <= most) {
      StoreBig32(block, 0);
      block += data;
    } else {
      const size_t first = most - kCountSize - kKeyHead - kEnvelopeSessionKeySize;
      const std::string session_key = RandomBytes(kEnvelopeSessionKeySize);
      StoreBig32(block, static_cast<uint32_t>(data.size() - first));
      block += static_cast<char>(kEnvelopeSessionKeySize);
      block += '\0';
      block += session_key;
      block += data.substr(0, first);
      tail = std::string(data.substr(first));
      SessionStream(session_key, true).Process(tail);
    }
    std::string sealed(encryptor.FixedCiphertextLength(), '\0');
    {
      const std::lock_guard<std::mutex> guard(RandomLock());
      encryptor.Encrypt(Random(), Raw(block), block.size(),
                        reinterpret_cast<CryptoPP::byte*>(sealed.data()));
    }
    std::string envelope;
    envelope += static_cast<char>(kEnvelopeOaep);
    envelope += static_cast<char>((sealed.size() >> 8) & 0xFF);
    envelope += static_cast<char>(sealed.size() & 0xFF);
    return envelope + sealed + tail;
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;
  }
}

}  // namespace qv_peers
