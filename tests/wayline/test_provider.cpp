#include "tests/wayline/test_provider.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace wayline_test {
namespace {

uint8_t next_random = 0x10;
constexpr uint8_t kPublicKeyMarker = 0xEE;

int32_t Random(int32_t, uint8_t* buffer, int32_t length) {
  for (int32_t i = 0; i < length; ++i) buffer[i] = next_random++;
  return 0;
}

int32_t CipherCreate(int32_t, const uint8_t* key, int32_t length, void** cipher, int32_t) {
  *cipher = new TestKeystream(std::vector<uint8_t>(key, key + length));
  return 0;
}

int32_t CipherFree(void* cipher) {
  delete static_cast<TestKeystream*>(cipher);
  return 0;
}

int32_t CipherSetKey(int32_t, const uint8_t*, int32_t, void*) { return -1; }

int32_t Crypt(void* cipher, const uint8_t* input, int32_t length, uint8_t* output, int32_t) {
  std::memmove(output, input, static_cast<size_t>(length));
  static_cast<TestKeystream*>(cipher)->Apply(output, static_cast<size_t>(length));
  return 0;
}

int32_t KeyCreate(int32_t, void** key, int32_t) {
  *key = std::malloc(1);
  return 0;
}

int32_t KeyFree(void* key) {
  std::free(key);
  return 0;
}

int32_t KeyEncrypt(int32_t, void*, const uint8_t*, uint16_t, const uint8_t* data, int32_t length,
                   uint8_t** out, int32_t* out_length) {
  *out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
  (*out)[0] = kPublicKeyMarker;
  std::memcpy(*out + 1, data, static_cast<size_t>(length));
  *out_length = length + 1;
  return 0;
}

int32_t Convert(int32_t, uint8_t** bytes, uint16_t* length, char16_t** text, int32_t direction) {
  if (direction == WLCONVERT_TextToBytes) {
    const size_t letters = std::char_traits<char16_t>::length(*text);
    *length = static_cast<uint16_t>(letters / 2);
    *bytes = *length == 0 ? nullptr : static_cast<uint8_t*>(std::malloc(*length));
    for (size_t i = 0; i < *length; ++i) {
      (*bytes)[i] =
          static_cast<uint8_t>((((*text)[2 * i] - u'A') << 4) | ((*text)[2 * i + 1] - u'A'));
    }
    return 0;
  }
  if (direction == WLCONVERT_BytesToText) {
    *text = static_cast<char16_t*>(std::malloc((2u * *length + 1) * sizeof(char16_t)));
    for (size_t i = 0; i < *length; ++i) {
      (*text)[2 * i] = static_cast<char16_t>(u'A' + ((*bytes)[i] >> 4));
      (*text)[2 * i + 1] = static_cast<char16_t>(u'A' + ((*bytes)[i] & 0xF));
    }
    (*text)[size_t{2} * *length] = u'\0';
    return 0;
  }
  return -9;
}

int32_t Fingerprint(int32_t, const char16_t*, char16_t**, int32_t) { return 0; }

int32_t FreeBytes(uint8_t* bytes) {
  std::free(bytes);
  return 0;
}

}  // namespace

void TestKeystream::Apply(uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i, ++position_) {
    bytes[i] ^= static_cast<uint8_t>(key_[position_ % key_.size()] + position_);
  }
}

CryptoProviderTable* TestProvider() {
  auto* table = static_cast<CryptoProviderTable*>(std::malloc(sizeof(CryptoProviderTable)));
  *table = CryptoProviderTable{&Random,     &CipherCreate, &CipherFree,  &CipherSetKey,
                               &Crypt,      &Crypt,        &KeyCreate,   &KeyFree,
                               &KeyEncrypt, &Convert,      &Fingerprint, &FreeBytes};
  return table;
}

void ResetTestRandom() { next_random = 0x10; }

}  // namespace wayline_test
