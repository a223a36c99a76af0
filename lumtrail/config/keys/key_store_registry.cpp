#include "lumtrail/config/keys/key_store_registry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/random_digest.h"
#include "common/registry/server_settings.h"
#include "platform/system_error.h"

namespace {

using platform::Registry;
using platform::RegistryHive;
using platform::RegistryType;
using platform::RegistryValue;
using platform::SystemError;

// The store key of machines that set none. Every program that reads or writes stored parts
// must use the same bytes.
constexpr std::array<uint8_t, 20> kDefaultStoreKey = {0x5D, 0x17, 0xA3, 0x0C, 0x9E, 0x42, 0xF8,
                                                      0x61, 0x2B, 0xD4, 0x73, 0x8A, 0x06, 0xCF,
                                                      0x39, 0xB5, 0xE0, 0x14, 0x6E, 0x97};

constexpr uint8_t kFirstOldProtectedMarker = 0x90;
constexpr uint8_t kLastOldProtectedMarker = 0x9F;
constexpr size_t kProtectedHeader = 1 + kSha1DigestSize;

constexpr int kReadOk = 0;

// A store cipher keyed with the store key, freed on every path.
struct StoreKeyCipher {
  StoreCipher* cipher = nullptr;
  int status = kCryptoOk;
  StoreKeyCipher() {
    const auto material = StoreKeyMaterial();
    status = CreateStoreCipher(material.data(), static_cast<int32_t>(material.size()), &cipher,
                               kSchemeRsa);
  }
  ~StoreKeyCipher() { DestroyStoreCipher(cipher); }
  StoreKeyCipher(const StoreKeyCipher&) = delete;
  StoreKeyCipher& operator=(const StoreKeyCipher&) = delete;
};

bool WriteToRegistry(const KeyStoreKey& key, const char16_t* name, std::span<const uint8_t> bytes) {
  return Registry(key.root).SetBinary(key.path, name, bytes) == SystemError::kSuccess;
}

std::atomic<KeyStoreWriter> writer{&WriteToRegistry};

int WriteValue(const KeyStoreKey& key, const char16_t* name, std::span<const uint8_t> bytes) {
  return writer.load()(key, name, bytes) ? kCryptoOk : kCryptoFailed;
}

}  // namespace

KeyStoreWriter ReplaceKeyStoreWriter(KeyStoreWriter replacement) {
  return writer.exchange(replacement != nullptr ? replacement : &WriteToRegistry);
}

std::u16string KeyStorePath(const char16_t* name) {
  std::u16string path = kServerSettingsKey;
  path += u'\\';
  path += (name == nullptr || name[0] == u'\0') ? kDefaultKeyStore : name;
  return path;
}

std::optional<KeyStoreKey> KeyStoreOpenKey(const char16_t* name, KeyStoreAccess access) {
  try {
    KeyStoreKey key{RegistryHive::kLocalMachine, KeyStorePath(name), access};
    const Registry registry(key.root);
    SystemError exists = registry.KeyExists(key.path);
    if (exists == SystemError::kFileNotFound) {
      if (CreateProtectedRegistryKey(key.root, key.path) != kCryptoOk) return std::nullopt;
      exists = registry.KeyExists(key.path);
    }
    if (exists != SystemError::kSuccess) return std::nullopt;
    return key;
  } catch (...) {
    return std::nullopt;
  }
}

int CreateProtectedRegistryKey(RegistryHive root, std::u16string_view path) {
  return Registry(root).CreateKey(path) == SystemError::kSuccess ? kCryptoOk : kCryptoFailed;
}

std::vector<uint8_t> StoreKeyMaterial() {
  std::vector<uint8_t> setting;
  if (Registry(RegistryHive::kLocalMachine)
              .GetBinary(kServerSettingsKey, kStoreKeySetting, &setting) == SystemError::kSuccess &&
      !setting.empty()) {
    return setting;
  }
  return {kDefaultStoreKey.begin(), kDefaultStoreKey.end()};
}

int ProtectKeyPart(std::span<const uint8_t> part, std::vector<uint8_t>* out) {
  StoreKeyCipher store;
  if (store.status != kCryptoOk) return store.status;
  std::vector<uint8_t> sealed(kProtectedHeader + part.size());
  sealed[0] = kMarkerProtectedPart;
  if (ComputeSha1(part.data(), static_cast<int32_t>(part.size()), sealed.data() + 1) != kCryptoOk) {
    return kCryptoFailed;
  }
  std::copy(part.begin(), part.end(), sealed.begin() + kProtectedHeader);
  const int status = StoreEncrypt(store.cipher, sealed.data() + 1,
                                  static_cast<int32_t>(sealed.size() - 1), sealed.data() + 1);
  if (status != kCryptoOk) return status;
  *out = std::move(sealed);
  return kCryptoOk;
}

int UnprotectKeyPart(std::span<const uint8_t> data, std::vector<uint8_t>* part) {
  part->clear();
  if (data.empty()) return kCryptoBadInput;
  if (data[0] >= kFirstOldProtectedMarker && data[0] <= kLastOldProtectedMarker) {
    return kCryptoUnsupported;
  }
  if (data[0] != kMarkerProtectedPart || data.size() < kProtectedHeader) return kCryptoBadInput;
  StoreKeyCipher store;
  if (store.status != kCryptoOk) return store.status;
  std::array<uint8_t, kSha1DigestSize> expected{};
  std::vector<uint8_t> plain(data.size() - kProtectedHeader);
  if (StoreDecrypt(store.cipher, data.data() + 1, kSha1DigestSize, expected.data()) != kCryptoOk ||
      StoreDecrypt(store.cipher, data.data() + kProtectedHeader, static_cast<int32_t>(plain.size()),
                   plain.data()) != kCryptoOk) {
    return kCryptoFailed;
  }
  std::array<uint8_t, kSha1DigestSize> actual{};
  if (ComputeSha1(plain.data(), static_cast<int32_t>(plain.size()), actual.data()) != kCryptoOk ||
      actual != expected) {
    return kCryptoBadInput;
  }
  *part = std::move(plain);
  return kCryptoOk;
}

int ReadKeyPart(const KeyStoreKey& key, const char16_t* value_name, bool unprotect,
                std::vector<uint8_t>* out) {
  out->clear();
  RegistryValue value;
  try {
    const SystemError read = Registry(key.root).QueryValue(key.path, value_name, &value);
    if (read != SystemError::kSuccess) return static_cast<int>(read);
  } catch (const std::bad_alloc&) {
    return static_cast<int>(SystemError::kNotEnoughMemory);
  }
  if (value.type != RegistryType::kBinary || value.data.size() > kMaxKeyPartSize) {
    return static_cast<int>(SystemError::kInvalidData);
  }
  if (!unprotect) {
    *out = std::move(value.data);
    return kReadOk;
  }
  try {
    return UnprotectKeyPart(value.data, out);
  } catch (const std::bad_alloc&) {
    return static_cast<int>(SystemError::kNotEnoughMemory);
  }
}

int WriteKeyParts(const KeyStoreKey& key, const char16_t* public_value,
                  const char16_t* private_value, bool write_public, bool write_private,
                  int32_t scheme, const KeySet& set) {
  if (key.access != KeyStoreAccess::kReadWrite) return kCryptoFailed;
  const auto public_part = set.GetPart(PartFlagOf(scheme, true));
  const auto private_part = set.GetPart(PartFlagOf(scheme, false));
  // An empty part would replace a stored key with nothing, so nothing is written.
  if ((write_public && public_part.empty()) || (write_private && private_part.empty())) {
    return kCryptoMissing;
  }
  try {
    if (write_private) {
      std::vector<uint8_t> sealed;
      if (int status = ProtectKeyPart(private_part, &sealed); status != kCryptoOk) return status;
      if (int status = WriteValue(key, private_value, sealed); status != kCryptoOk) return status;
    }
    if (write_public) return WriteValue(key, public_value, public_part);
    return kCryptoOk;
  } catch (...) {
    return kCryptoFailed;
  }
}
