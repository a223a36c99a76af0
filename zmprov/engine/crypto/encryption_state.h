#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zmprov/engine/crypto/aes_cbc_cipher.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/file/storage_header.h"
#include "zmprov/engine/provider/hdci_interface.h"
#include "zmprov/engine/storage/page_header.h"

namespace zm {

enum class ProviderKind : uint8_t {
  kNone = 0,
  kObfuscation = 1,
  kBuiltinAes = 2,
  kFips = 3,
  kExternal = 4,
};

inline constexpr size_t kKeyCheckSize = StorageHeader::kKeyCheckSize;
inline constexpr size_t kSha256Size = 32;
inline constexpr uint32_t kMinKdfThousands = 1;
inline constexpr uint32_t kMaxKdfThousands = 1000;
inline constexpr uint32_t kIterationsPerUnit = 1000;

// The page encryption of one started database: which provider seals its pages, its key and
// its two sessions (during a key change the encrypting one has the new key and the decrypting
// one the old), and the hasher of user passwords. While an external provider with a block
// encrypter is bound, every database uses it; the state keeps copies of the provider's records.
// The database object owns it from start to stop, within the provider's lifetime.
class EncryptionState final : public PageCipher {
 public:
  ~EncryptionState() override { Release(); }

  // Chooses the provider from the header flags and the key, and derives the key. header null
  // and no key: no encryption. False with the status recorded.
  bool Setup(const StorageHeader* header, const char* key, const std::string& path);
  void Release();

  ProviderKind Kind() const { return kind_; }
  bool Active() const override { return kind_ != ProviderKind::kNone; }
  bool CryptPage(bool encrypt, std::span<std::byte> page) override;

  // The known block encrypted with the encrypting session and a zero IV.
  bool EncryptKeyCheckBlock(std::span<std::byte, kKeyCheckSize> out);
  bool VerifyKeyCheckBlock(std::span<const std::byte, kKeyCheckSize> block);
  static bool KeyCheckBlockDiffers(std::span<const std::byte, kKeyCheckSize> block);
  static void PlainKeyCheckBlock(std::span<std::byte, kKeyCheckSize> out);

  // Obfuscated databases cannot be re-keyed.
  bool IsChangeable() const { return kind_ != ProviderKind::kObfuscation; }
  // Encrypts with a key from the password from now on; still decrypts with the old one.
  bool SetNewKey(const char* key);
  // Decrypts with the new key too.
  bool FinishKeyChange();

  // The digest of the two strings joined (user passwords): the external provider's hasher when
  // it has one, else SHA-256.
  bool Hash(std::span<const std::byte> first, std::span<const std::byte> second,
            std::span<std::byte, kSha256Size> out);

 private:
  struct Session {
    ProviderKind kind = ProviderKind::kNone;
    std::array<std::byte, AesCbcCipher::kKeySize> key{};
    std::unique_ptr<AesCbcCipher> aes;
    void* external = nullptr;
  };

  bool MakeSession(Session& session, const char* key);
  bool SetupExternal(const char* key);
  bool SetupFips(const char* key);
  // Keys and sessions of a provider's block encrypter (the external or the FIPS library).
  bool SetupBlockProvider(ProviderKind kind, const HdciBlockEncrypterIface& block,
                          const HdciBlockEncrypterSessionIface& session, void* environment,
                          const char* key);
  bool UsesBlockProvider() const {
    return kind_ == ProviderKind::kExternal || kind_ == ProviderKind::kFips;
  }
  bool SetupHasher();
  void* MakeExternalKey(const char* key);
  bool MakeExternalSession(Session& session, void* key);
  void DestroyExternalSession(Session& session);
  void DestroyExternalKey(void*& key);
  bool ExternalFailure(SqlCode code, const HdciErrorRecord* error);
  bool CryptExternal(Session& session, bool encrypt, std::span<const std::byte, 16> iv,
                     std::span<std::byte> data);
  bool Crypt(Session& session, bool encrypt, std::span<const std::byte, 16> iv,
             std::span<std::byte> data);

  ProviderKind kind_ = ProviderKind::kNone;
  std::array<std::byte, StorageHeader::kUuidSize> uuid_{};
  uint32_t iterations_ = 0;
  uint32_t kdf_thousands_ = 0;
  Session encrypt_;
  Session decrypt_;
  Session pending_;
  // The block provider's records and objects (kinds 3 and 4), and the external hasher.
  HdciBlockEncrypterIface block_{};
  HdciBlockEncrypterSessionIface session_iface_{};
  HdciPasswordHasherIface hasher_iface_{};
  HdciErrorIface error_iface_{};
  void* environment_ = nullptr;
  void* external_key_ = nullptr;
  void* pending_external_key_ = nullptr;
  void* hasher_ = nullptr;
  std::string library_;
  // The provider's last failure, kept until the state is released.
  HdciErrorRecord last_error_{};
  std::string last_error_text_;
};

// UUIDs: random, first three fields stored most significant byte first.
bool NewUuid(std::span<std::byte, 16> out);
void UuidSwapByteOrder(std::span<std::byte, 16> uuid);
// 36 lower-case characters, terminated when room is left; returns 36.
size_t UuidToText(std::span<const std::byte, 16> uuid, std::span<char> out);
// 36 characters with "-" at 8, 13, 18, 23, or the same in braces; a character that is not a
// hexadecimal digit counts as 0. False when the form does not fit.
bool TextToUuidBytes(std::string_view text, std::span<std::byte, 16> out);

}  // namespace zm
