#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zm {

inline constexpr size_t kMd5DigestSize = 16;
inline constexpr size_t kSha1DigestSize = 20;

enum class DigestKind { kMd5, kSha1 };

// An incremental digest: MD5 of RFC 1321, for change checks only (never for security), or SHA-1
// of FIPS 180.
template <DigestKind kKind>
class DigestContext {
 public:
  DigestContext();
  ~DigestContext();
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;

  void Update(const uint8_t* bytes, size_t n);
  // Writes the digest (16 or 20 bytes) and starts over.
  void Final(uint8_t* digest);
  void Restart();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

using Md5Context = DigestContext<DigestKind::kMd5>;
using Sha1Context = DigestContext<DigestKind::kSha1>;

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const uint8_t* bytes, size_t n);
void Md5Final(Md5Context& context, uint8_t* digest);

void Sha1Init(Sha1Context& context);
void Sha1Update(Sha1Context& context, const uint8_t* bytes, size_t n);
void Sha1Final(Sha1Context& context, uint8_t* digest);
// The digest of one buffer.
void Sha1Digest(const uint8_t* bytes, size_t n, uint8_t* digest);

// HMAC (RFC 2104) with SHA-1; a key longer than 64 bytes is hashed first.
void HmacSha1(const uint8_t* key, size_t key_length, const uint8_t* data, size_t data_length,
              uint8_t* out);

}  // namespace zm
