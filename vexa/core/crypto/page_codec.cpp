#include "vexa/core/crypto/page_codec.h"

#include <openssl/evp.h>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/arc4.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace vo {
namespace {

constexpr std::string_view kAes128Prefix = "aes128:";
constexpr std::string_view kAes256Prefix = "aes256:";
constexpr std::string_view kRc4Prefix = "rc4:";
constexpr size_t kTweakBytes = 16;
constexpr size_t kPlaceBytes = 8;
constexpr size_t kDomainByte = 8;
constexpr int kBitsPerByte = 8;

bool HasPrefix(std::span<const uint8_t> key, std::string_view prefix) {
  return key.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), key.begin(),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// The tweak: the place as a little-endian number, then the domain.
std::array<uint8_t, kTweakBytes> Tweak(PageDomain domain, uint64_t place) {
  std::array<uint8_t, kTweakBytes> tweak{};
  for (size_t i = 0; i < kPlaceBytes; ++i) {
    tweak[i] = static_cast<uint8_t>(place >> (kBitsPerByte * i));
  }
  tweak[kDomainByte] = static_cast<uint8_t>(domain);
  return tweak;
}

class XtsCodec final : public PageCodec {
 public:
  XtsCodec(const EVP_CIPHER* cipher, std::vector<uint8_t> key)
      : cipher_(cipher), key_(std::move(key)) {}
  ~XtsCodec() override {
    EVP_CIPHER_CTX_free(encrypt_);
    EVP_CIPHER_CTX_free(decrypt_);
    std::fill(key_.begin(), key_.end(), uint8_t{0});
  }
  XtsCodec(const XtsCodec&) = delete;
  XtsCodec& operator=(const XtsCodec&) = delete;

  bool Transform(std::span<uint8_t> data, PageDomain domain, uint64_t place,
                 bool encrypt) override {
    if (data.size() < kTweakBytes || data.size() > static_cast<size_t>(kMaxCodecPageSize)) {
      return false;
    }
    EVP_CIPHER_CTX*& context = encrypt ? encrypt_ : decrypt_;
    // The key schedule is set up once; each unit only sets its tweak.
    const bool first = context == nullptr;
    if (first && (context = EVP_CIPHER_CTX_new()) == nullptr) return false;
    const std::array<uint8_t, kTweakBytes> tweak = Tweak(domain, place);
    if (EVP_CipherInit_ex(context, first ? cipher_ : nullptr, nullptr,
                          first ? key_.data() : nullptr, tweak.data(), encrypt ? 1 : 0) != 1) {
      return false;
    }
    int written = 0;
    return EVP_CipherUpdate(context, data.data(), &written, data.data(),
                            static_cast<int>(data.size())) == 1 &&
           static_cast<size_t>(written) == data.size();
  }

 private:
  const EVP_CIPHER* cipher_;
  std::vector<uint8_t> key_;
  EVP_CIPHER_CTX* encrypt_ = nullptr;
  EVP_CIPHER_CTX* decrypt_ = nullptr;
};

// RC4 has no tweak: each unit gets a key of its own, SHA-256 of the key, the place and the
// domain.
class Rc4Codec final : public PageCodec {
 public:
  explicit Rc4Codec(std::vector<uint8_t> key) : key_(std::move(key)) {}
  ~Rc4Codec() override { std::fill(key_.begin(), key_.end(), uint8_t{0}); }

  bool Transform(std::span<uint8_t> data, PageDomain domain, uint64_t place,
                 bool /*encrypt*/) override {
    const std::array<uint8_t, kTweakBytes> tweak = Tweak(domain, place);
    std::array<uint8_t, CryptoPP::SHA256::DIGESTSIZE> unit_key{};
    CryptoPP::SHA256 digest;
    digest.Update(key_.data(), key_.size());
    digest.Update(tweak.data(), kDomainByte + 1);
    digest.Final(unit_key.data());
    CryptoPP::Weak::ARC4 stream(unit_key.data(), unit_key.size());
    stream.ProcessData(data.data(), data.data(), data.size());
    return true;
  }

 private:
  std::vector<uint8_t> key_;
};

template <typename Digest>
std::vector<uint8_t> DigestOf(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out(Digest::DIGESTSIZE);
  Digest().CalculateDigest(out.data(), bytes.data(), bytes.size());
  return out;
}

}  // namespace

bool IsCodecPageSize(int64_t size) {
  return size >= kMinCodecPageSize && size <= kMaxCodecPageSize && (size & (size - 1)) == 0;
}

std::unique_ptr<PageCodec> PageCodec::Create(std::span<const uint8_t> key) {
  if (key.empty()) return nullptr;
  try {
    if (HasPrefix(key, kRc4Prefix)) {
      return std::make_unique<Rc4Codec>(DigestOf<CryptoPP::SHA256>(key.subspan(kRc4Prefix.size())));
    }
    if (HasPrefix(key, kAes256Prefix)) {
      return std::make_unique<XtsCodec>(
          EVP_aes_256_xts(), DigestOf<CryptoPP::SHA512>(key.subspan(kAes256Prefix.size())));
    }
    const size_t skip = HasPrefix(key, kAes128Prefix) ? kAes128Prefix.size() : 0;
    return std::make_unique<XtsCodec>(EVP_aes_128_xts(),
                                      DigestOf<CryptoPP::SHA256>(key.subspan(skip)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool PageCodec::EncryptPage(std::span<uint8_t> page, uint32_t page_number) {
  const size_t skip = page_number == 1 ? kPageClearHeaderBytes : 0;
  if (page.size() < skip) return false;
  return Transform(page.subspan(skip), PageDomain::kDatabase, page_number, true);
}

bool PageCodec::DecryptPage(std::span<uint8_t> page, uint32_t page_number) {
  const size_t skip = page_number == 1 ? kPageClearHeaderBytes : 0;
  if (page.size() < skip) return false;
  return Transform(page.subspan(skip), PageDomain::kDatabase, page_number, false);
}

}  // namespace vo
