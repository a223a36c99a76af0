#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zmprov/engine/crypto/aes_cbc_cipher.h"

namespace zm::sync {

// The 64 bytes that open a deploy file; integers little-endian. The payload after them is the
// database file as one zlib stream, in an encrypted file AES-256-CBC encrypted and padded,
// its chain continuing from the check block.
struct DeployHeader {
  static constexpr size_t kSize = 64;
  static constexpr size_t kMagicSize = 16;
  static constexpr std::string_view kMagic{"ZemtrafenDeploy\x1A", kMagicSize};
  static constexpr size_t kFlagsOffset = 16;
  static constexpr size_t kSaltOffset = 32;
  static constexpr size_t kSaltSize = 16;
  static constexpr size_t kCheckOffset = 48;
  static constexpr size_t kCheckSize = 16;
  static constexpr uint32_t kFlagWritten = 1;
  static constexpr uint32_t kFlagEncrypted = 2;

  std::array<std::byte, kSize> bytes{};

  bool MagicMatches() const;
  uint32_t Flags() const;
  void SetFlags(uint32_t flags);
  bool Encrypted() const { return (Flags() & kFlagEncrypted) != 0; }
  std::span<const std::byte, kSaltSize> Salt() const {
    return std::span(bytes).subspan<kSaltOffset, kSaltSize>();
  }
  std::span<std::byte, kCheckSize> Check() {
    return std::span(bytes).subspan<kCheckOffset, kCheckSize>();
  }
};

// The known text of the check block. Writers and readers of encrypted deploy files must share
// it: a file made with another text reads as a wrong password.
inline constexpr std::string_view kDeployCheckText{"zmprov-deploy-ok", DeployHeader::kCheckSize};
static_assert(kDeployCheckText.size() == DeployHeader::kCheckSize);

// The smallest file that holds a header and one cipher block.
inline constexpr uint64_t kMinEncryptedDeploySize = DeployHeader::kSize + AesCbcCipher::kBlockSize;
inline constexpr uint32_t kDeployKeyIterations = 5000;
// Pieces in which deploy work copies data.
inline constexpr size_t kDeployPiece = 2048;

// The password used when none is given: the ZMPROV_DEFAULT_DEPLOY_PWD setting, "vorurov" when it
// is unset or empty. Read at each use.
std::string DefaultDeployPassword();

// Whether a text may be a password: not empty, no leading blank or quote, no trailing blank,
// no control character and no ";".
bool DeployPasswordAcceptable(std::string_view password);

// The AES-256 key of a password (the default one for null) and a file's salt.
void DeployKey(const char* password, std::span<const std::byte, DeployHeader::kSaltSize> salt,
               std::span<std::byte, AesCbcCipher::kKeySize> key);

}  // namespace zm::sync
