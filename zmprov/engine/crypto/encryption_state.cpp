#include "zmprov/engine/crypto/encryption_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/random.h"
#include "zmprov/engine/crypto/key_derivation.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/provider/external_provider.h"
#include "zmprov/engine/provider/fips_provider.h"

namespace zm {
namespace {

constexpr uint32_t kObfuscationAddend = 0x9E3779B9;
constexpr size_t kBannerChars = 28;
constexpr size_t kIvSize = 16;
constexpr size_t kWord = 4;
constexpr size_t kUuidTextSize = 36;
constexpr std::array<size_t, 4> kDashes{8, 13, 18, 23};
constexpr uint8_t kUuidVersionMask = 0x0F;
constexpr uint8_t kUuidVersion4 = 0x40;
constexpr uint8_t kUuidVariantMask = 0x3F;
constexpr uint8_t kUuidVariant = 0x80;
constexpr const char* kIterationCountParm = "IterationCount";
constexpr const char* kDatabaseUuidParm = "DatabaseUUID";

uint32_t ObfuscationSeed(std::span<const std::byte, kIvSize> iv) {
  uint32_t seed = 0;
  for (size_t i = 0; i < iv.size(); ++i) {
    seed ^= static_cast<uint32_t>(iv[i]) << (8 * (i % kWord));
  }
  return seed;
}

bool Obfuscate(std::span<const std::byte, kIvSize> iv, std::span<std::byte> data) {
  if (data.size() % kWord != 0) return false;
  uint32_t seed = ObfuscationSeed(iv);
  for (size_t at = 0; at < data.size(); at += kWord) {
    seed += kObfuscationAddend;
    for (size_t b = 0; b < kWord; ++b) {
      data[at + b] ^= static_cast<std::byte>((seed >> (8 * b)) & 0xFF);
    }
  }
  return true;
}

}  // namespace

void EncryptionState::PlainKeyCheckBlock(std::span<std::byte, kKeyCheckSize> out) {
  Sha256(std::as_bytes(std::span(StorageHeader::kBanner.data(), kBannerChars)), out);
}

bool EncryptionState::KeyCheckBlockDiffers(std::span<const std::byte, kKeyCheckSize> block) {
  std::array<std::byte, kKeyCheckSize> plain{};
  PlainKeyCheckBlock(plain);
  return !std::equal(block.begin(), block.end(), plain.begin());
}

void EncryptionState::Release() {
  if (last_error_.code != 0 && error_iface_.release != nullptr) {
    error_iface_.release(environment_, &last_error_);
  }
  last_error_ = HdciErrorRecord{};
  last_error_text_.clear();
  for (Session* s : {&encrypt_, &decrypt_, &pending_}) {
    DestroyExternalSession(*s);
    std::fill(s->key.begin(), s->key.end(), std::byte{0});
    s->aes.reset();
    s->kind = ProviderKind::kNone;
  }
  DestroyExternalKey(pending_external_key_);
  DestroyExternalKey(external_key_);
  if (hasher_ != nullptr && hasher_iface_.destroy != nullptr) hasher_iface_.destroy(hasher_);
  hasher_ = nullptr;
  hasher_iface_ = HdciPasswordHasherIface{};
  environment_ = nullptr;
  kind_ = ProviderKind::kNone;
}

void EncryptionState::DestroyExternalSession(Session& session) {
  if (session.external != nullptr && session_iface_.destroy != nullptr) {
    session_iface_.destroy(session.external);
  }
  session.external = nullptr;
}

void EncryptionState::DestroyExternalKey(void*& key) {
  if (key != nullptr && block_.destroy_key != nullptr) block_.destroy_key(key);
  key = nullptr;
}

bool EncryptionState::ExternalFailure(SqlCode code, const HdciErrorRecord* error) {
  if (error != nullptr && error->code != 0) {
    if (last_error_.code != 0 && error_iface_.release != nullptr) {
      error_iface_.release(environment_, &last_error_);
    }
    last_error_ = *error;
    last_error_text_ =
        error->text != nullptr && *error->text != nullptr ? *error->text : std::string();
  }
  SetErrorStr(code, library_.c_str());
  return false;
}

void* EncryptionState::MakeExternalKey(const char* key) {
  const std::string iterations = std::to_string(iterations_);
  std::array<char, 40> uuid_text{};
  UuidToText(uuid_, uuid_text);
  HdciParm uuid_parm{kDatabaseUuidParm, uuid_text.data(), 0, nullptr};
  HdciParm count_parm{kIterationCountParm, iterations.c_str(), 0, &uuid_parm};
  const std::string_view text = key != nullptr ? std::string_view(key) : std::string_view();
  HdciErrorRecord error{};
  void* made = block_.create_key(environment_, 0, reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size(), &count_parm, &error);
  if (made == nullptr) ExternalFailure(SqlCode::kEncryptionFailed, &error);
  return made;
}

bool EncryptionState::MakeExternalSession(Session& session, void* key) {
  session.kind = ProviderKind::kExternal;
  HdciErrorRecord error{};
  session.external = session_iface_.create(key, &error);
  if (session.external == nullptr) return ExternalFailure(SqlCode::kEncryptionFailed, &error);
  return true;
}

bool EncryptionState::SetupExternal(const char* key) {
  error_iface_ = ExternalErrorIface();
  library_ = ExternalProviderName();
  return SetupBlockProvider(ProviderKind::kExternal, ExternalBlockEncrypter(),
                            ExternalBlockSession(), ExternalEnvironment(), key);
}

bool EncryptionState::SetupFips(const char* key) {
  HdciBlockEncrypterIface block{};
  HdciBlockEncrypterSessionIface session{};
  if (!BindFipsProvider(block, session)) return false;
  error_iface_ = HdciErrorIface{};
  library_ = kFipsLibraryName;
  return SetupBlockProvider(ProviderKind::kFips, block, session, BuiltinCryptoContext(), key);
}

bool EncryptionState::SetupBlockProvider(ProviderKind kind, const HdciBlockEncrypterIface& block,
                                         const HdciBlockEncrypterSessionIface& session,
                                         void* environment, const char* key) {
  kind_ = kind;
  block_ = block;
  session_iface_ = session;
  environment_ = environment;
  if (environment_ == nullptr || block_.create_key == nullptr || session_iface_.create == nullptr) {
    if (!ErrorPending()) SetErrorStr(SqlCode::kEncryptionFailed, library_.c_str());
    Release();
    return false;
  }
  iterations_ = kdf_thousands_ * kIterationsPerUnit;
  external_key_ = MakeExternalKey(key);
  if (external_key_ == nullptr || !MakeExternalSession(encrypt_, external_key_) ||
      !MakeExternalSession(decrypt_, external_key_)) {
    Release();
    return false;
  }
  return true;
}

bool EncryptionState::SetupHasher() {
  if (!ExternalPasswordHasherAvailable()) return true;
  error_iface_ = ExternalErrorIface();
  library_ = ExternalProviderName();
  environment_ = ExternalEnvironment();
  hasher_iface_ = ExternalPasswordHasher();
  if (environment_ != nullptr && hasher_iface_.create != nullptr) {
    hasher_ = hasher_iface_.create(environment_);
  }
  if (hasher_ == nullptr) {
    if (!ErrorPending()) SetErrorStr(SqlCode::kEncryptionFailed, library_.c_str());
    Release();
    return false;
  }
  return true;
}

bool EncryptionState::MakeSession(Session& session, const char* key) {
  session.kind = kind_;
  if (kind_ != ProviderKind::kBuiltinAes) return true;
  const std::string_view text = key != nullptr ? std::string_view(key) : std::string_view();
  DeriveKeyPbkdf2(std::as_bytes(std::span(text.data(), text.size())), uuid_, iterations_,
                  session.key);
  session.aes = std::make_unique<AesCbcCipher>();
  session.aes->SetKey(AesCbcCipher::kEncrypt, session.key);
  session.aes->SetKey(AesCbcCipher::kDecrypt, session.key);
  return true;
}

bool EncryptionState::Setup(const StorageHeader* header, const char* key, const std::string& path) {
  Release();
  if (header == nullptr && key == nullptr) return true;
  const uint32_t flags = header != nullptr ? header->Flags() : 0;
  if (header != nullptr) {
    std::copy_n(header->Bytes().begin() + StorageHeader::kUuidOffset, uuid_.size(), uuid_.begin());
  }
  const uint32_t kdf = header != nullptr ? header->U32(StorageHeader::kKdfOffset) : 0;
  kdf_thousands_ = kdf;
  if (ExternalBlockEncrypterAvailable()) return SetupExternal(key) && SetupHasher();
  if (flags & StorageHeader::kFlagFips) {
    if (key == nullptr) {
      SetError(SqlCode::kEncryptionKeyInvalid);
      return false;
    }
    return SetupFips(key) && SetupHasher();
  }
  if (key != nullptr) {
    kind_ = ProviderKind::kBuiltinAes;
  } else if (flags & StorageHeader::kFlagObfuscate) {
    kind_ = ProviderKind::kObfuscation;
  } else {
    return SetupHasher();
  }
  if (kind_ == ProviderKind::kBuiltinAes) {
    // The value lies outside the header's CRC: a damaged one must not stall the open.
    if (kdf < kMinKdfThousands || kdf > kMaxKdfThousands) {
      SetErrorStr(SqlCode::kDatabaseDamaged, path.c_str());
      kind_ = ProviderKind::kNone;
      return false;
    }
    iterations_ = kdf * kIterationsPerUnit;
  }
  MakeSession(encrypt_, key);
  MakeSession(decrypt_, key);
  return SetupHasher();
}

bool EncryptionState::CryptExternal(Session& session, bool encrypt,
                                    std::span<const std::byte, kIvSize> iv,
                                    std::span<std::byte> data) {
  const SqlCode failure = encrypt ? SqlCode::kEncryptionFailed : SqlCode::kDecryptionFailed;
  if (session.external == nullptr) return true;
  const int direction = encrypt ? kHdciEncrypt : kHdciDecrypt;
  if (session_iface_.set_iv(session.external, direction,
                            reinterpret_cast<const uint8_t*>(iv.data()), iv.size()) != 0 ||
      session_iface_.process(session.external, reinterpret_cast<uint8_t*>(data.data()),
                             data.size()) != 0) {
    const HdciErrorRecord* error = session_iface_.error_info != nullptr
                                       ? session_iface_.error_info(session.external)
                                       : nullptr;
    return ExternalFailure(failure, error);
  }
  return true;
}

bool EncryptionState::Crypt(Session& session, bool encrypt, std::span<const std::byte, kIvSize> iv,
                            std::span<std::byte> data) {
  if (session.kind == ProviderKind::kObfuscation) return Obfuscate(iv, data);
  if (session.kind == ProviderKind::kExternal) return CryptExternal(session, encrypt, iv, data);
  if (session.kind != ProviderKind::kBuiltinAes || session.aes == nullptr) return true;
  const auto direction = encrypt ? AesCbcCipher::kEncrypt : AesCbcCipher::kDecrypt;
  session.aes->SetIv(direction, iv);
  return session.aes->Process(direction, data);
}

bool EncryptionState::CryptPage(bool encrypt, std::span<std::byte> page) {
  std::array<std::byte, kIvSize> iv{};
  for (size_t i = 0; i < kIvSize; ++i) iv[i] = uuid_[i] ^ page[i];
  Session& session = encrypt ? encrypt_ : decrypt_;
  if (!Crypt(session, encrypt, iv, page.subspan(PageHeader::kSize))) {
    if (!ErrorPending())
      SetError(encrypt ? SqlCode::kEncryptionFailed : SqlCode::kDecryptionFailed);
    return false;
  }
  return true;
}

bool EncryptionState::EncryptKeyCheckBlock(std::span<std::byte, kKeyCheckSize> out) {
  PlainKeyCheckBlock(out);
  const std::array<std::byte, kIvSize> zero{};
  if (!Crypt(encrypt_, true, zero, out)) {
    if (!ErrorPending()) SetError(SqlCode::kEncryptionFailed);
    return false;
  }
  return true;
}

bool EncryptionState::VerifyKeyCheckBlock(std::span<const std::byte, kKeyCheckSize> block) {
  std::array<std::byte, kKeyCheckSize> expected{};
  if (!EncryptKeyCheckBlock(expected)) return false;
  return std::equal(block.begin(), block.end(), expected.begin());
}

bool EncryptionState::SetNewKey(const char* key) {
  if (UsesBlockProvider()) {
    DestroyExternalKey(pending_external_key_);
    pending_external_key_ = MakeExternalKey(key);
    if (pending_external_key_ == nullptr) return false;
    DestroyExternalSession(encrypt_);
    return MakeExternalSession(encrypt_, pending_external_key_);
  }
  if (kdf_thousands_ < kMinKdfThousands || kdf_thousands_ > kMaxKdfThousands) {
    SetError(SqlCode::kDatabaseDamaged);
    return false;
  }
  iterations_ = kdf_thousands_ * kIterationsPerUnit;
  if (kind_ == ProviderKind::kNone) kind_ = ProviderKind::kBuiltinAes;
  if (!MakeSession(pending_, key)) return false;
  return MakeSession(encrypt_, key);
}

bool EncryptionState::FinishKeyChange() {
  if (UsesBlockProvider()) {
    DestroyExternalSession(decrypt_);
    if (!MakeExternalSession(decrypt_, pending_external_key_)) return false;
    DestroyExternalKey(external_key_);
    external_key_ = pending_external_key_;
    pending_external_key_ = nullptr;
    return true;
  }
  decrypt_ = std::move(pending_);
  pending_ = Session{};
  return true;
}

bool EncryptionState::Hash(std::span<const std::byte> first, std::span<const std::byte> second,
                           std::span<std::byte, kSha256Size> out) {
  std::vector<std::byte> joined(first.begin(), first.end());
  joined.insert(joined.end(), second.begin(), second.end());
  if (hasher_ != nullptr) {
    const int failed =
        hasher_iface_.hash(hasher_, reinterpret_cast<const uint8_t*>(joined.data()), joined.size(),
                           reinterpret_cast<uint8_t*>(out.data()), out.size());
    std::fill(joined.begin(), joined.end(), std::byte{0});
    if (failed != 0) {
      SetErrorStr(SqlCode::kEncryptionFailed, library_.c_str());
      return false;
    }
    return true;
  }
  Sha256(joined, out);
  std::fill(joined.begin(), joined.end(), std::byte{0});
  return true;
}

bool NewUuid(std::span<std::byte, 16> out) {
  if (platform::FillRandom(out) != platform::SystemError::kSuccess) return false;
  out[6] = (out[6] & std::byte{kUuidVersionMask}) | std::byte{kUuidVersion4};
  out[8] = (out[8] & std::byte{kUuidVariantMask}) | std::byte{kUuidVariant};
  return true;
}

void UuidSwapByteOrder(std::span<std::byte, 16> uuid) {
  std::reverse(uuid.begin(), uuid.begin() + 4);
  std::reverse(uuid.begin() + 4, uuid.begin() + 6);
  std::reverse(uuid.begin() + 6, uuid.begin() + 8);
}

size_t UuidToText(std::span<const std::byte, 16> uuid, std::span<char> out) {
  static constexpr char kHex[] = "0123456789abcdef";
  char text[kUuidTextSize];
  size_t at = 0;
  for (size_t i = 0; i < uuid.size(); ++i) {
    if (std::find(kDashes.begin(), kDashes.end(), at) != kDashes.end()) text[at++] = '-';
    const auto b = static_cast<uint8_t>(uuid[i]);
    text[at++] = kHex[b >> 4];
    text[at++] = kHex[b & 0xF];
  }
  const size_t n = std::min(out.size(), kUuidTextSize);
  std::memcpy(out.data(), text, n);
  if (out.size() > kUuidTextSize) out[kUuidTextSize] = '\0';
  return kUuidTextSize;
}

bool TextToUuidBytes(std::string_view text, std::span<std::byte, 16> out) {
  if (text.size() == kUuidTextSize + 2 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, kUuidTextSize);
  }
  if (text.size() != kUuidTextSize) return false;
  for (size_t d : kDashes) {
    if (text[d] != '-') return false;
  }
  auto nibble = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
  };
  size_t at = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (std::find(kDashes.begin(), kDashes.end(), at) != kDashes.end()) ++at;
    out[i] = static_cast<std::byte>((nibble(text[at]) << 4) | nibble(text[at + 1]));
    at += 2;
  }
  return true;
}

}  // namespace zm
