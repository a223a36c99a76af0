#include "common/crypto/server_string.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/key_store_crypt.h"
#include "common/crypto/key_text.h"

int EncryptStringForServer(const char16_t* public_key_text, const char16_t* plain_text,
                           char16_t* output, int32_t* length) {
  if (length == nullptr) return kCryptoMissing;
  const std::u16string_view plain = plain_text == nullptr ? u"" : plain_text;
  const auto blob = BytesOfLetters(public_key_text);
  if (!blob) return kCryptoBadInput;
  std::vector<uint8_t> bytes;
  try {
    bytes = Utf16LeBytes(plain, false);
  } catch (...) {
    return kCryptoOutOfMemory;
  }
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return kCryptoBadInput;
  }

  AsymSystemContext* context = nullptr;
  if (int status = CreateAsymSystemContext(&context, kSchemeRsa); status != kCryptoOk) {
    return status;
  }
  uint8_t* envelope = nullptr;
  int32_t envelope_length = 0;
  const int status = EncryptWithPubKey(
      context, blob->empty() ? nullptr : blob->data(), static_cast<int32_t>(blob->size()),
      bytes.data(), static_cast<int32_t>(bytes.size()), &envelope, &envelope_length);
  DestroyAsymSystemContext(context);
  const CryptoBytes owned(envelope);
  if (status != kCryptoOk) return status;

  const auto letters = LettersOf(BytesOf(envelope, static_cast<size_t>(envelope_length)));
  if (!letters) return kCryptoOutOfMemory;
  if (letters->size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return kCryptoBadInput;
  }
  const auto needed = static_cast<int32_t>(letters->size());
  // The copy needs room for the terminator too.
  if (output == nullptr || *length <= needed) {
    *length = needed;
    return kServerStringBufferTooSmall;
  }
  std::copy(letters->begin(), letters->end(), output);
  output[needed] = u'\0';
  *length = needed;
  return kCryptoOk;
}
