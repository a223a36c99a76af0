#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumtrail/config/keys/key_set.h"
#include "platform/registry/registry.h"

// Where the machine's key parts live: the local machine's key
// "software\Quorvane\Quorvane Messaging Server\Server\<store>", with the values "rp" (the RSA
// public blob, plain), "rs" (the RSA private blob, protected), "p" and "s" (the older scheme's
// parts), all REG_BINARY. The hive is a file that only its owner may read,
// which is the access the server's account needs. A protected part is 0x86 followed by the
// AES-CFB stream (store cipher, zero IV) of the part's SHA-1 and then the part; the cipher is
// keyed with the store key, the machine setting "KeyStoreKey" (REG_BINARY) in the Server key,
// or a fixed 20-byte default when that is absent or empty.

inline constexpr char16_t kDefaultKeyStore[] = u"identinfo";
inline constexpr char16_t kAlternateKeyStore[] = u"wmainfo";
inline constexpr char16_t kRsaPublicValue[] = u"rp";
inline constexpr char16_t kRsaPrivateValue[] = u"rs";
inline constexpr char16_t kOldPublicValue[] = u"p";
inline constexpr char16_t kOldPrivateValue[] = u"s";
inline constexpr char16_t kStoreKeySetting[] = u"KeyStoreKey";

enum class KeyStoreAccess { kRead, kReadWrite };

// An open store key: a view of one registry key with the access it was opened for.
struct KeyStoreKey {
  platform::RegistryHive root = platform::RegistryHive::kLocalMachine;
  std::u16string path;
  KeyStoreAccess access = KeyStoreAccess::kRead;
};

// Writes one REG_BINARY value of a store key; true when stored. Tests replace it to make
// writes fail; ReplaceKeyStoreWriter returns the writer it replaced (null restores the
// registry's own).
using KeyStoreWriter = bool (*)(const KeyStoreKey& key, const char16_t* name,
                                std::span<const uint8_t> bytes);
KeyStoreWriter ReplaceKeyStoreWriter(KeyStoreWriter writer);

// The path of a store's key; a null or empty name is the default store.
std::u16string KeyStorePath(const char16_t* name);

// Opens the store key; when it does not exist, creates it with CreateProtectedRegistryKey and
// opens it again. None on any other failure.
std::optional<KeyStoreKey> KeyStoreOpenKey(const char16_t* name, KeyStoreAccess access);

// Creates the key (and the keys above it) in the owner-only hive. kCryptoOk or kCryptoFailed.
int CreateProtectedRegistryKey(platform::RegistryHive root, std::u16string_view path);

// The store key material: the machine setting, or the built-in default.
std::vector<uint8_t> StoreKeyMaterial();

// The protected form of a private part. kCryptoOk, or the store cipher's code.
int ProtectKeyPart(std::span<const uint8_t> part, std::vector<uint8_t>* out);
// The part inside a protected form: kCryptoOk; kCryptoBadInput for a wrong marker, fewer than
// 21 bytes or a digest mismatch (the part is then left empty); kCryptoUnsupported for a part of
// the older scheme (0x90 to 0x9F).
int UnprotectKeyPart(std::span<const uint8_t> data, std::vector<uint8_t>* part);

// Reads one value: 0, or a Windows error code (2 when the value does not exist, 13 when it is
// not REG_BINARY or longer than 65,535 bytes, 8 when memory runs out, or the read's own code);
// with `unprotect`, the status of UnprotectKeyPart.
int ReadKeyPart(const KeyStoreKey& key, const char16_t* value_name, bool unprotect,
                std::vector<uint8_t>* out);

// Writes a scheme's parts from the set: the protected private part first, then the public part
// in plain. kCryptoOk; kCryptoFailed when a write fails or the key was opened for reading;
// kCryptoMissing when a part to write is empty (nothing is written); a cipher status.
int WriteKeyParts(const KeyStoreKey& key, const char16_t* public_value,
                  const char16_t* private_value, bool write_public, bool write_private,
                  int32_t scheme, const KeySet& set);
