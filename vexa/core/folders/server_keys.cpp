#include "vexa/core/folders/server_keys.h"

#include <optional>

#include "platform/registry/registry.h"
#include "vexa/core/settings/settings_keys.h"

namespace vo {
namespace {

using platform::Registry;
using platform::RegistryHive;
using platform::SystemError;

constexpr int32_t kKeyOk = 0;
constexpr int32_t kKeyFailed = -1;
constexpr char16_t kVerificationKeyValue[] = u"ServerVerificationKey";

int32_t Read(const std::optional<std::u16string>& key, const char16_t* name, std::u16string* out) {
  if (!key) return kKeyFailed;
  return Registry(RegistryHive::kCurrentUser).GetString(*key, name, out) == SystemError::kSuccess
             ? kKeyOk
             : kKeyFailed;
}

int32_t Write(const std::optional<std::u16string>& key, const char16_t* name,
              const char16_t* text) {
  if (!key || text == nullptr) return kKeyFailed;
  return Registry(RegistryHive::kCurrentUser).SetString(*key, name, text) == SystemError::kSuccess
             ? kKeyOk
             : kKeyFailed;
}

}  // namespace

int32_t GetServerPublicKey(std::u16string* out) {
  return Read(GetConfigKeyPath(), kServerPublicKeyValue, out);
}
int32_t GetServerAuthKey(std::u16string* out) {
  return Read(GetConfigKeyPath(), kServerAuthKeyValue, out);
}
int32_t GetServerVerificationKey(std::u16string* out) {
  return Read(GetConnectionKeyPath(), kVerificationKeyValue, out);
}
int32_t SetServerPublicKey(const char16_t* text) {
  return Write(GetConfigKeyPath(), kServerPublicKeyValue, text);
}
int32_t SetServerAuthKey(const char16_t* text) {
  return Write(GetConfigKeyPath(), kServerAuthKeyValue, text);
}
int32_t SetServerVerificationKey(const char16_t* text) {
  return Write(GetConnectionKeyPath(), kVerificationKeyValue, text);
}

int32_t DeleteServerPublicKey() {
  const std::optional<std::u16string> key = GetConfigKeyPath();
  if (key) Registry(RegistryHive::kCurrentUser).DeleteValue(*key, kServerPublicKeyValue);
  return kKeyOk;
}

}  // namespace vo
