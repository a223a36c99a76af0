/*
 * Reads and stamps the header of a deploy file and turns a password into its AES key. The header
 * is kept as raw bytes, so its fields are loaded and stored at their offsets on demand. The key
 * depends on the salt as well as the password, so a file's header has to be at hand before
 * DeployKey can run.
 */
#include "zmprov/sync/deploy/deploy_format.h"

#include <algorithm>
#include <cstring>

#include "platform/environment.h"
#include "zmprov/engine/crypto/key_derivation.h"
#include "zmprov/engine/file/little_endian.h"

namespace zm::sync {
namespace {

constexpr const char* kDeployPasswordVariable = "ZMPROV_DEFAULT_DEPLOY_PWD";
constexpr const char* kDeliveredDeployPassword = "vorurov";
constexpr char kControlLimit = ' ';
constexpr char kDelete = '\x7F';

}  // namespace

bool DeployHeader::MagicMatches() const {
  return std::memcmp(bytes.data(), kMagic.data(), kMagicSize) == 0;
}

uint32_t DeployHeader::Flags() const {
  return LoadLittle<uint32_t>(std::span<const std::byte>(bytes), kFlagsOffset);
}

// Replaces the whole flags word, so a caller that adds one flag has to merge it with Flags()
// first.
void DeployHeader::SetFlags(uint32_t flags) {
  StoreLittle(std::span<std::byte>(bytes), kFlagsOffset, flags);
}

std::string DefaultDeployPassword() {
  std::string value = platform::EnvironmentVariable(kDeployPasswordVariable).value_or("");
  return value.empty() ? std::string(kDeliveredDeployPassword) : value;
}

bool DeployPasswordAcceptable(std::string_view password) {
  if (password.empty()) return false;
  const char first = password.front();
  if (first == ' ' || first == '"' || first == '\'') return false;
  if (password.back() == ' ') return false;
  // The unsigned cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as control
  // characters where char is signed.
  return std::none_of(password.begin(), password.end(), [](char c) {
    return (static_cast<unsigned char>(c) < kControlLimit) || c == kDelete || c == ';';
  });
}

void DeployKey(const char* password, std::span<const std::byte, DeployHeader::kSaltSize> salt,
               std::span<std::byte, AesCbcCipher::kKeySize> key) {
  const std::string text = password != nullptr ? std::string(password) : DefaultDeployPassword();
  DeriveKeyPbkdf2(std::as_bytes(std::span(text.data(), text.size())), salt, kDeployKeyIterations,
                  key);
}

}  // namespace zm::sync
