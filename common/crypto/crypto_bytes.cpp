/*
 * Copies results into new[] blocks that the caller owns and frees them again, with the copy
 * template instantiated here for 16-bit and 32-bit lengths.
 */
#include "common/crypto/crypto_bytes.h"

#include <algorithm>
#include <new>

void ReleaseCryptoBytes(uint8_t* bytes) { delete[] bytes; }

template <typename Length>
bool HandOut(std::span<const uint8_t> bytes, uint8_t** out, Length* length) {
  *out = nullptr;
  *length = 0;
  if (bytes.empty()) return true;
  // nothrow turns exhausted memory into false, while the outputs are still null and 0.
  auto* block = new (std::nothrow) uint8_t[bytes.size()];
  if (block == nullptr) return false;
  std::copy(bytes.begin(), bytes.end(), block);
  *out = block;
  *length = static_cast<Length>(bytes.size());
  return true;
}

template bool HandOut<uint16_t>(std::span<const uint8_t>, uint8_t**, uint16_t*);
template bool HandOut<int32_t>(std::span<const uint8_t>, uint8_t**, int32_t*);
