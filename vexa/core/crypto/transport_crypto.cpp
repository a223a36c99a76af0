#include "vexa/core/crypto/transport_crypto.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/codec/letter_nibble.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/hybrid_envelope.h"
#include "common/crypto/random_digest.h"
#include "common/text/result_code.h"
#include "platform/text/wide_chars.h"

namespace {

TransportCryptoRecord* RecordOf(void* pointer) {
  return static_cast<TransportCryptoRecord*>(pointer);
}

bool HasWorkingCipher(const TransportCryptoRecord* record) {
  return record != nullptr && record->kind == kTransportCipherKind;
}

// Copies a block that the letter codec made (new[]) into one from malloc, which is what the
// transport frees.
template <typename T>
int32_t ToHeap(std::unique_ptr<T[]> made, size_t count, T** out) {
  auto* copy = static_cast<T*>(std::malloc(count * sizeof(T)));
  if (copy == nullptr) return kTransportCryptoNoMemory;
  std::memcpy(copy, made.get(), count * sizeof(T));
  *out = copy;
  return kTransportCryptoOk;
}

int32_t CodecResult(int result) {
  return result == kCommonOutOfMemory ? kTransportCryptoNoMemory : result;
}

int32_t TextToBytes(uint8_t** bytes, uint16_t* length, char16_t** text) {
  if (text == nullptr || *text == nullptr) return kTransportCryptoBadRequest;
  uint8_t* made = nullptr;
  if (int result = LetterNibbleCodec(&made, length, text, kLettersToBytes); result != 0) {
    return CodecResult(result);
  }
  std::unique_ptr<uint8_t[]> owned(made);
  *bytes = nullptr;
  if (*length == 0) return kTransportCryptoOk;
  return ToHeap(std::move(owned), *length, bytes);
}

int32_t BytesToText(uint8_t** bytes, uint16_t* length, char16_t** text, int mode) {
  if (text == nullptr) return kTransportCryptoBadRequest;
  char16_t* made = nullptr;
  if (int result = LetterNibbleCodec(bytes, length, &made, mode); result != 0) {
    return CodecResult(result);
  }
  std::unique_ptr<char16_t[]> owned(made);
  return ToHeap(std::move(owned), platform::WideLength(made) + 1, text);
}

}  // namespace

int32_t TransportCryptoCallbacks(CryptoProviderTable** table) {
  if (table == nullptr) return kTransportCryptoBadRequest;
  *table = nullptr;
  auto* made = static_cast<CryptoProviderTable*>(std::malloc(sizeof(CryptoProviderTable)));
  if (made == nullptr) return kTransportCryptoNoMemory;
  *made = CryptoProviderTable{&CryptoRandomBytes,     &CryptoCipherCreate,  &CryptoCipherFree,
                              &CryptoCipherSetKey,    &CryptoEncrypt,       &CryptoDecrypt,
                              &CryptoPublicKeyCreate, &CryptoPublicKeyFree, &CryptoPublicKeyEncrypt,
                              &CryptoConvert,         &CryptoFingerprint,   &CryptoFreeBytes};
  *table = made;
  return kTransportCryptoOk;
}

int32_t CryptoInit() { return kTransportCryptoOk; }
int32_t CryptoShutdown() { return kTransportCryptoOk; }

int32_t CryptoRandomBytes(int32_t /*handle*/, uint8_t* buffer, int32_t length) {
  return GenerateRandomBytes(buffer, length);
}

int32_t CryptoCipherCreate(int32_t /*handle*/, const uint8_t* key, int32_t key_length,
                           void** cipher, int32_t kind) {
  if (cipher == nullptr) return kTransportCryptoBadRequest;
  *cipher = nullptr;
  auto record = std::unique_ptr<TransportCryptoRecord>(new (std::nothrow) TransportCryptoRecord());
  if (!record) return kTransportCryptoNoMemory;
  record->kind = kind;
  if (kind == kTransportCipherKind) {
    if (int result = SetSessionCipherKey(&record->cipher, key, key_length, 0, nullptr);
        result != 0) {
      return result;
    }
  }
  *cipher = record.release();
  return kTransportCryptoOk;
}

int32_t CryptoCipherFree(void* cipher) {
  TransportCryptoRecord* record = RecordOf(cipher);
  if (record == nullptr) return kTransportCryptoOk;
  if (record->kind == kTransportCipherKind) FreeSessionCipher(&record->cipher);
  record->kind = 0;
  delete record;
  return kTransportCryptoOk;
}

int32_t CryptoCipherSetKey(int32_t /*handle*/, const uint8_t* key, int32_t key_length,
                           void* cipher) {
  TransportCryptoRecord* record = RecordOf(cipher);
  if (!HasWorkingCipher(record)) return kTransportCryptoWrongKind;
  return SetSessionCipherKey(&record->cipher, key, key_length, 0, nullptr);
}

int32_t CryptoEncrypt(void* cipher, const uint8_t* input, int32_t length, uint8_t* output,
                      int32_t /*output_length*/) {
  TransportCryptoRecord* record = RecordOf(cipher);
  if (!HasWorkingCipher(record)) return kTransportCryptoWrongKind;
  return SessionCipherEncrypt(&record->cipher, input, length, output);
}

int32_t CryptoDecrypt(void* cipher, const uint8_t* input, int32_t length, uint8_t* output,
                      int32_t /*output_length*/) {
  TransportCryptoRecord* record = RecordOf(cipher);
  if (!HasWorkingCipher(record)) return kTransportCryptoWrongKind;
  return SessionCipherDecrypt(&record->cipher, input, length, output);
}

int32_t CryptoPublicKeyCreate(int32_t /*handle*/, void** key_object, int32_t kind) {
  if (key_object == nullptr) return kTransportCryptoBadRequest;
  *key_object = nullptr;
  if (kind != kTransportCipherKind && kind != kTransportLegacyKeyKind) {
    return kTransportCryptoBadRequest;
  }
  auto* record = new (std::nothrow) TransportCryptoRecord();
  if (record == nullptr) return kTransportCryptoNoMemory;
  record->kind = kind;
  *key_object = record;
  return kTransportCryptoOk;
}

int32_t CryptoPublicKeyFree(void* key_object) {
  TransportCryptoRecord* record = RecordOf(key_object);
  if (record == nullptr) return kTransportCryptoOk;
  if (record->kind != kTransportCipherKind) return kTransportCryptoForeignKey;
  delete record;
  return kTransportCryptoOk;
}

int32_t CryptoPublicKeyEncrypt(int32_t /*handle*/, void* key_object, const uint8_t* public_key,
                               uint16_t public_key_length, const uint8_t* data, int32_t data_length,
                               uint8_t** output, int32_t* output_length) {
  if (output != nullptr) *output = nullptr;
  if (output_length != nullptr) *output_length = 0;
  TransportCryptoRecord* record = RecordOf(key_object);
  if (!HasWorkingCipher(record)) return kTransportCryptoWrongKind;
  return RsaHybridEncrypt(&record->cipher, public_key, public_key_length, data, data_length, output,
                          output_length);
}

int32_t CryptoConvert(int32_t /*handle*/, uint8_t** bytes, uint16_t* length, char16_t** text,
                      int32_t direction) {
  if (bytes == nullptr || length == nullptr) return kTransportCryptoBadRequest;
  switch (direction) {
    case WLCONVERT_TextToBytes:
      return TextToBytes(bytes, length, text);
    case WLCONVERT_BytesToText:
      return BytesToText(bytes, length, text, kBytesToLetters);
    case WLCONVERT_DigestText:
      return BytesToText(bytes, length, text, kBytesToFingerprint);
    default:
      return kTransportCryptoBadRequest;
  }
}

int32_t CryptoFingerprint(int32_t handle, const char16_t* text, char16_t** out_text,
                          int32_t minimum) {
  if (text == nullptr) return kTransportCryptoOk;
  const size_t letters = platform::WideLength(text);
  if (minimum >= 0 && letters <= static_cast<size_t>(minimum)) return kTransportCryptoOk;
  if (out_text == nullptr) return kTransportCryptoBadRequest;
  uint8_t* bytes = nullptr;
  uint16_t length = 0;
  char16_t* in = const_cast<char16_t*>(text);
  if (int32_t result = CryptoConvert(handle, &bytes, &length, &in, WLCONVERT_TextToBytes);
      result != kTransportCryptoOk) {
    return result;
  }
  const int32_t result = CryptoConvert(handle, &bytes, &length, out_text, WLCONVERT_DigestText);
  std::free(bytes);
  return result;
}

int32_t CryptoFreeBytes(uint8_t* bytes) {
  ReleaseCryptoBytes(bytes);
  return kTransportCryptoOk;
}
