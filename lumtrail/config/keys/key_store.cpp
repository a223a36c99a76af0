#include "lumtrail/config/keys/key_store.h"

#include <vector>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/key_store_crypt.h"
#include "common/crypto/key_text.h"
#include "common/crypto/rsa_key_pair.h"
#include "platform/system_error.h"

namespace {

constexpr int kRead = 0;
constexpr int kMissing = static_cast<int>(platform::SystemError::kFileNotFound);

// Reads one value into the set's part; the read's code.
int ReadInto(const KeyStoreKey& key, const char16_t* value, bool unprotect, uint32_t flag,
             KeySet* set) {
  std::vector<uint8_t> bytes;
  const int read = ReadKeyPart(key, value, unprotect, &bytes);
  if (read != kRead) return read;
  return set->SetPart(flag, bytes) == kCryptoOk
             ? kRead
             : static_cast<int>(platform::SystemError::kNotEnoughMemory);
}

int GeneratePair(int32_t scheme, uint32_t public_flag, uint32_t private_flag, KeySet* set) {
  AsymSystemContext* context = nullptr;
  if (CreateAsymSystemContext(&context, scheme) != kCryptoOk) return kCryptoFailed;
  uint8_t* public_blob = nullptr;
  uint8_t* private_blob = nullptr;
  uint16_t public_length = 0;
  uint16_t private_length = 0;
  const int status =
      GenerateKeyPair(context, &public_blob, &public_length, &private_blob, &private_length);
  DestroyAsymSystemContext(context);
  const CryptoBytes public_owned(public_blob);
  const CryptoBytes private_owned(private_blob);
  if (status != kCryptoOk) return kCryptoFailed;
  if (set->SetPart(public_flag, public_blob, public_length) != kCryptoOk ||
      set->SetPart(private_flag, private_blob, private_length) != kCryptoOk) {
    set->Clear(public_flag | private_flag);
    return kCryptoFailed;
  }
  return kCryptoOk;
}

// A context of the scheme for one operation, destroyed on every path.
struct SchemeContext {
  AsymSystemContext* context = nullptr;
  int status = kCryptoOk;
  explicit SchemeContext(int32_t scheme) { status = CreateAsymSystemContext(&context, scheme); }
  ~SchemeContext() {
    if (context != nullptr) DestroyAsymSystemContext(context);
  }
  SchemeContext(const SchemeContext&) = delete;
  SchemeContext& operator=(const SchemeContext&) = delete;
};

}  // namespace

int LoadKeyPair(const KeyStoreKey& key, const char16_t* public_value, const char16_t* private_value,
                bool read_public, bool read_private, bool may_generate, int32_t scheme, KeySet* set,
                bool* generated) {
  *generated = false;
  const uint32_t public_flag = PartFlagOf(scheme, true);
  const uint32_t private_flag = PartFlagOf(scheme, false);
  if (public_flag == 0) return kCryptoFailed;

  int e = read_public ? ReadInto(key, public_value, false, public_flag, set) : kRead;
  int f = (read_private || (may_generate && e == kMissing))
              ? ReadInto(key, private_value, true, private_flag, set)
              : kRead;
  if (!read_public && may_generate && f == kMissing) {
    e = ReadInto(key, public_value, false, public_flag, set);
  }
  if (e == kRead && f == kRead) return kCryptoOk;
  if (!(may_generate && e == kMissing && f == kMissing)) {
    set->Clear(public_flag | private_flag);
    return kCryptoFailed;
  }
  if (GeneratePair(scheme, public_flag, private_flag, set) != kCryptoOk) return kCryptoFailed;
  *generated = true;
  return kCryptoOk;
}

int LoadKeys(const char16_t* store, KeySet* set, uint32_t flags) {
  if (set == nullptr) return kCryptoBadInput;
  set->Clear();
  const auto key = KeyStoreOpenKey(store, KeyStoreAccess::kRead);
  if (!key) return kCryptoFailed;

  int result = kCryptoOk;
  bool generated = false;
  if ((flags & kRsaKeyParts) != 0) {
    result = LoadKeyPair(*key, kRsaPublicValue, kRsaPrivateValue, (flags & kRsaPublicPart) != 0,
                         (flags & kRsaPrivatePart) != 0, (flags & kGenerateRsaPair) != 0,
                         kSchemeRsa, set, &generated);
    if ((flags & kIgnoreRsaResult) != 0) result = kCryptoOk;
  }
  if (result == kCryptoOk && (flags & kOldKeyParts) != 0) {
    result = (flags & kIgnoreOldResult) != 0 ? kCryptoOk : kCryptoUnsupported;
  }
  // A pair that cannot be kept would encrypt values that nobody could read again.
  if (generated && SaveKeys(store, *set, kRsaKeyParts) != kCryptoOk) {
    set->Clear();
    if ((flags & kIgnoreRsaResult) == 0) result = kCryptoFailed;
  }
  return result;
}

int SaveKeys(const char16_t* store, const KeySet& set, uint32_t flags) {
  const auto key = KeyStoreOpenKey(store, KeyStoreAccess::kReadWrite);
  if (!key) return kCryptoFailed;
  int rsa_result = kCryptoOk;
  if ((flags & kRsaKeyParts) != 0) {
    rsa_result =
        WriteKeyParts(*key, kRsaPublicValue, kRsaPrivateValue, (flags & kRsaPublicPart) != 0,
                      (flags & kRsaPrivatePart) != 0, kSchemeRsa, set);
    if ((flags & kIgnoreRsaResult) != 0) rsa_result = kCryptoOk;
  }
  int old_result = kCryptoOk;
  if ((flags & kOldKeyParts) != 0) {
    if (!set.GetPart(kOldPublicPart).empty() || !set.GetPart(kOldPrivatePart).empty()) {
      old_result = kCryptoUnsupported;
    }
    if ((flags & kIgnoreOldResult) != 0) old_result = kCryptoOk;
  }
  return rsa_result != kCryptoOk ? rsa_result : old_result;
}

int KeySetPartText(KeySet* set, uint32_t flag, CWideString& text, bool encode) {
  if (set == nullptr) return kCryptoBadInput;
  if (flag != kOldPrivatePart && flag != kOldPublicPart && flag != kRsaPrivatePart &&
      flag != kRsaPublicPart) {
    return kCryptoBadInput;
  }
  if (encode) {
    const auto part = set->GetPart(flag);
    if (part.empty()) return kCryptoMissing;
    const auto letters = LettersOf(part);
    if (!letters) return kCryptoOutOfMemory;
    text = CWideString(std::u16string_view(*letters));
    return kCryptoOk;
  }
  const auto bytes = BytesOfLetters(text.c_str());
  if (!bytes) return kCryptoFailed;
  return set->SetPart(flag, *bytes);
}

int EncryptWithKeySet(const KeySet& set, const uint8_t* plaintext, int32_t length,
                      uint8_t** ciphertext, int32_t* ciphertext_length, int32_t scheme) {
  if (ciphertext != nullptr) *ciphertext = nullptr;
  if (ciphertext_length != nullptr) *ciphertext_length = 0;
  if (scheme != kSchemeOld && scheme != kSchemeCompatible && scheme != kSchemeRsa) {
    return kCryptoBadInput;
  }
  const auto part = set.GetPart(PartFlagOf(scheme, true));
  if (part.empty()) return kCryptoMissing;
  SchemeContext context(scheme);
  if (context.status != kCryptoOk) return context.status;
  return EncryptWithPubKey(context.context, part.data(), static_cast<int32_t>(part.size()),
                           plaintext, length, ciphertext, ciphertext_length);
}

int DecryptWithKeySet(const KeySet& set, const uint8_t* ciphertext, int32_t length,
                      uint8_t** plaintext, int32_t* plaintext_length) {
  if (plaintext != nullptr) *plaintext = nullptr;
  if (plaintext_length != nullptr) *plaintext_length = 0;
  const int scheme = length > 0 ? CiphertextBlobType(ciphertext, static_cast<size_t>(length)) : 0;
  if (scheme == 0) return kCryptoFailed;
  const auto part = set.GetPart(PartFlagOf(scheme, false));
  if (part.empty()) return kCryptoFailed;
  SchemeContext context(scheme);
  if (context.status != kCryptoOk) return context.status;
  return DecryptWithPrivKey(context.context, part.data(), static_cast<int32_t>(part.size()),
                            ciphertext, length, plaintext, plaintext_length);
}

int DecryptWithStoredKeys(const char16_t* store, const uint8_t* ciphertext, int32_t length,
                          uint8_t** plaintext, int32_t* plaintext_length) {
  if (plaintext != nullptr) *plaintext = nullptr;
  if (plaintext_length != nullptr) *plaintext_length = 0;
  const int scheme = length > 0 ? CiphertextBlobType(ciphertext, static_cast<size_t>(length)) : 0;
  if (scheme == 0) return kCryptoFailed;
  KeySet set;
  const int loaded =
      LoadKeys(store, &set, scheme == kSchemeRsa ? kRsaPrivatePart : kOldPrivatePart);
  if (loaded != kCryptoOk) return loaded;
  const int status = DecryptWithKeySet(set, ciphertext, length, plaintext, plaintext_length);
  set.Clear();
  return status;
}
