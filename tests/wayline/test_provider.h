#pragma once

#include <cstdint>
#include <vector>

#include "quorvane/wayline.h"

namespace wayline_test {

// A crypto provider for tests whose every output can be worked out by hand:
// - random bytes are 0x10, 0x11, ... counting on across calls (reset with ResetTestRandom);
// - the cipher XORs each byte with (key[i % key length] + i) mod 256, i counting from 0 over
//   the whole stream, so that successive calls continue one stream;
// - public-key encryption prefixes the data with 0xEE;
// - text forms are the letter text: "A" plus each nibble.
CryptoProviderTable* TestProvider();  // malloc'ed, as WLFree expects; the caller frees it
void ResetTestRandom();

// The same cipher, for building server answers.
class TestKeystream {
 public:
  explicit TestKeystream(std::vector<uint8_t> key) : key_(std::move(key)) {}
  void Apply(uint8_t* bytes, size_t length);

 private:
  std::vector<uint8_t> key_;
  size_t position_ = 0;
};

}  // namespace wayline_test
