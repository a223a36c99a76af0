#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zm {

inline constexpr size_t kMd5DigestSize = 16;
inline constexpr size_t kSha1DigestSize = 20;

// MD5 of RFC 1321, for change checks only (never for security).
class Md5Context {
 public:
  Md5Context();
  ~Md5Context();
  Md5Context(const Md5Context&) = delete;
  Md5Context& operator=(const Md5Context&) = delete;

  void Update(const uint8_t* bytes, size_t n);
  // Writes the digest and starts over.
  void Final(uint8_t* digest);
  void Restart();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const uint8_t* bytes, size_t n);
void Md5Final(Md5Context& context, uint8_t* digest);

// SHA-1 of FIPS 180, incremental or over one buffer.
class Sha1Context {
 public:
  Sha1Context();
  ~Sha1Context();
  Sha1Context(const Sha1Context&) = delete;
  Sha1Context& operator=(const Sha1Context&) = delete;

  void Update(const uint8_t* bytes, size_t n);
  // Writes the 20-byte digest and starts over.
  void Final(uint8_t* digest);
  void Restart();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

void Sha1Init(Sha1Context& context);
void Sha1Update(Sha1Context& context, const uint8_t* bytes, size_t n);
void Sha1Final(Sha1Context& context, uint8_t* digest);
// The digest of one buffer.
void Sha1Digest(const uint8_t* bytes, size_t n, uint8_t* digest);

// HMAC (RFC 2104) with SHA-1; a key longer than 64 bytes is hashed first.
void HmacSha1(const uint8_t* key, size_t key_length, const uint8_t* data, size_t data_length,
              uint8_t* out);

}  // namespace zm
