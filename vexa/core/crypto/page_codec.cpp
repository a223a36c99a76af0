/*
 * Turns a key text into a cipher object and runs it over single pages or journal units in place.
 * Create picks the cipher by prefix and hashes the rest of the text into key bytes of fixed
 * length. EncryptPage and DecryptPage cut the clear header off page 1 and pass the remainder to
 * the virtual Transform. Each Transform derives its starting state afresh from domain and place,
 * so units can be handled in any order, but decryption must be given the same domain and place as
 * encryption.
 */
#include "vexa/core/crypto/page_codec.h"

// Must stand before the arc4 header, which offers the Weak namespace used below only when this is
// defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/arc4.h>
#include <cryptopp/sha.h>
#include <cryptopp/xts.h>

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

// The length is compared first so that a key shorter than the prefix is not read past its end.
// Case matters: a key starting "AES256:" matches no prefix and is hashed whole for the default
// cipher.
bool HasPrefix(std::span<const uint8_t> key, std::string_view prefix) {
  return key.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), key.begin(),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// The tweak: the place as a little-endian number, then the domain.
std::array<uint8_t, kTweakBytes> Tweak(PageDomain domain, uint64_t place) {
  // Place 258 gives bytes 2, 1 and then zeros. Bytes 9 to 15 stay zero for every unit.
  std::array<uint8_t, kTweakBytes> tweak{};
  for (size_t i = 0; i < kPlaceBytes; ++i) {
    tweak[i] = static_cast<uint8_t>(place >> (kBitsPerByte * i));
  }
  // Page 4096 and journal offset 4096 differ only in this byte.
  tweak[kDomainByte] = static_cast<uint8_t>(domain);
  return tweak;
}

// AES in XTS mode: the first half of the key for the data, the second for the tweak. A unit
// that is not a whole number of blocks ends in ciphertext stealing.
class XtsCodec final : public PageCodec {
 public:
  // Each unit sets its own tweak; the mode asks for one when the key is set.
  explicit XtsCodec(std::vector<uint8_t> key) {
    const std::array<uint8_t, kTweakBytes> unset{};
    encrypt_.SetKeyWithIV(key.data(), key.size(), unset.data(), unset.size());
    decrypt_.SetKeyWithIV(key.data(), key.size(), unset.data(), unset.size());
    std::fill(key.begin(), key.end(), uint8_t{0});
  }

  bool Transform(std::span<uint8_t> data, PageDomain domain, uint64_t place,
                 bool encrypt) override {
    // Stealing needs at least one whole block to borrow from, so shorter units are refused before
    // any byte changes.
    if (data.size() < kTweakBytes || data.size() > static_cast<size_t>(kMaxCodecPageSize)) {
      return false;
    }
    CryptoPP::XTS_ModeBase& mode = encrypt ? static_cast<CryptoPP::XTS_ModeBase&>(encrypt_)
                                           : static_cast<CryptoPP::XTS_ModeBase&>(decrypt_);
    const std::array<uint8_t, kTweakBytes> tweak = Tweak(domain, place);
    // The mode advances its tweak as it processes blocks, so without this a unit would carry on
    // from the one before.
    mode.Resynchronize(tweak.data(), static_cast<int>(tweak.size()));
    const size_t tail = data.size() % kBlockBytes;
    // Stealing takes the last whole block with the partial one.
    const size_t whole = tail == 0 ? data.size() : data.size() - tail - kBlockBytes;
    mode.ProcessData(data.data(), data.data(), whole);
    if (tail != 0) {
      // Holds the 17 to 31 closing bytes apart, so that the last step does not read from the place
      // it writes to.
      std::array<uint8_t, 2 * kBlockBytes> last{};
      const size_t count = data.size() - whole;
      std::copy_n(data.data() + whole, count, last.data());
      mode.ProcessLastBlock(data.data() + whole, count, last.data(), count);
      std::fill(last.begin(), last.end(), uint8_t{0});
    }
    return true;
  }

 private:
  static constexpr size_t kBlockBytes = CryptoPP::AES::BLOCKSIZE;

  CryptoPP::XTS_Mode<CryptoPP::AES>::Encryption encrypt_;
  CryptoPP::XTS_Mode<CryptoPP::AES>::Decryption decrypt_;
};

// RC4 has no tweak: each unit gets a key of its own, SHA-256 of the key, the place and the
// domain.
class Rc4Codec final : public PageCodec {
 public:
  explicit Rc4Codec(std::vector<uint8_t> key) : key_(std::move(key)) {}
  ~Rc4Codec() override { std::fill(key_.begin(), key_.end(), uint8_t{0}); }

  // RC4 combines data with its key stream by XOR, so the same call encrypts and decrypts and the
  // direction is ignored.
  bool Transform(std::span<uint8_t> data, PageDomain domain, uint64_t place,
                 bool /*encrypt*/) override {
    const std::array<uint8_t, kTweakBytes> tweak = Tweak(domain, place);
    std::array<uint8_t, CryptoPP::SHA256::DIGESTSIZE> unit_key{};
    CryptoPP::SHA256 digest;
    digest.Update(key_.data(), key_.size());
    // Nine bytes cover the place and the domain; the rest of the tweak is constant.
    digest.Update(tweak.data(), kDomainByte + 1);
    digest.Final(unit_key.data());
    // A new stream for each unit starts at the beginning of its key stream, which decryption
    // relies on.
    CryptoPP::Weak::ARC4 stream(unit_key.data(), unit_key.size());
    stream.ProcessData(data.data(), data.data(), data.size());
    return true;
  }

 private:
  std::vector<uint8_t> key_;
};

// The digest fixes the key length. For XTS, the 32 bytes of SHA-256 split into two AES-128 keys,
// and the 64 of SHA-512 into two AES-256 keys.
template <typename Digest>
std::vector<uint8_t> DigestOf(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out(Digest::DIGESTSIZE);
  Digest().CalculateDigest(out.data(), bytes.data(), bytes.size());
  return out;
}

}  // namespace

bool IsCodecPageSize(int64_t size) {
  // A power of two shares no bit with the number below it: 4096 passes, 4608 does not. Zero would
  // pass that test but falls below the minimum.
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
          DigestOf<CryptoPP::SHA512>(key.subspan(kAes256Prefix.size())));
    }
    // A key with the "aes128:" prefix and the same text without it produce the same cipher key.
    const size_t skip = HasPrefix(key, kAes128Prefix) ? kAes128Prefix.size() : 0;
    return std::make_unique<XtsCodec>(DigestOf<CryptoPP::SHA256>(key.subspan(skip)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool PageCodec::EncryptPage(std::span<uint8_t> page, uint32_t page_number) {
  // On page 1 of 4096 bytes, 4072 are encrypted. DecryptPage must skip the same amount, or the
  // tweaked blocks would no longer line up.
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
