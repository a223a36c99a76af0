/*
 * Supplies random bytes from a generator kept per thread and SHA-1 digests from a hash object made
 * per call, turning exceptions into status codes.
 */
#include "common/crypto/random_digest.h"

#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <memory>

#include "common/crypto/crypto_status.h"
#include "platform/process.h"

namespace {
constexpr bool kBlockingSeed = false;
constexpr unsigned int kSeedSize = 32;
constexpr uint64_t kBytesPerSeed = uint64_t{64} * 1024;

// Seeding from the system is most of what a key's few bytes cost, so a thread keeps its pool.
class ThreadPool {
 public:
  void Generate(uint8_t* buffer, size_t length) {
    const uint32_t process = platform::CurrentProcessId();
    // The count is tested before the request is served, so one request may run past the limit:
    // after 65,000 bytes a request for 1,000 still uses the old seed, and the next call reseeds.
    // The process check matters after a fork, which copies the pool's state.
    if (pool_ == nullptr || process != process_ || given_ >= kBytesPerSeed) {
      pool_ = std::make_unique<CryptoPP::AutoSeededRandomPool>(kBlockingSeed, kSeedSize);
      // Updated only once the new pool exists, so if seeding throws, the next call tries again.
      process_ = process;
      given_ = 0;
    }
    pool_->GenerateBlock(buffer, length);
    given_ += length;
  }

 private:
  std::unique_ptr<CryptoPP::AutoSeededRandomPool> pool_;
  uint32_t process_ = 0;
  uint64_t given_ = 0;
};

}  // namespace

int GenerateRandomBytes(uint8_t* buffer, int32_t length) {
  // Comes before the null check, so a null buffer with length 0 succeeds.
  if (length <= 0) return kCryptoOk;
  if (buffer == nullptr) return kCryptoFailed;
  try {
    thread_local ThreadPool pool;
    pool.Generate(buffer, static_cast<size_t>(length));
    return kCryptoOk;
  } catch (...) {
    return kCryptoFailed;
  }
}

int ComputeSha1(const uint8_t* data, int32_t length, uint8_t* digest) {
  if (digest == nullptr || length < 0 || (data == nullptr && length > 0)) return kCryptoFailed;
  try {
    CryptoPP::SHA1 sha;
    sha.CalculateDigest(digest, data, static_cast<size_t>(length));
    return kCryptoOk;
  } catch (...) {
    return kCryptoFailed;
  }
}
