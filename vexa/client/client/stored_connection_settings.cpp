#include "vexa/client/client/stored_connection_settings.h"

#include "platform/registry/registry.h"
#include "vexa/core/folders/device_id.h"
#include "vexa/core/folders/server_keys.h"
#include "vexa/core/registry/registry_values.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/settings_keys.h"

namespace vo {
namespace {

constexpr RegRoot kUser = platform::RegistryHive::kCurrentUser;
constexpr char16_t kVerificationKeyValue[] = u"ServerVerificationKey";

std::optional<std::u16string> ReadValue(const std::optional<std::u16string>& key,
                                        std::u16string_view name) {
  std::u16string value;
  if (!key || !RegReadStringValue(kUser, *key, name, &value)) return std::nullopt;
  return value;
}

bool WriteValue(const std::optional<std::u16string>& key, std::u16string_view name,
                std::u16string_view value) {
  return key && RegWriteStringValue(kUser, *key, name, value);
}

}  // namespace

std::u16string StoredConnectionSettings::ApplicationId() { return GetApplicationId(); }

std::u16string StoredConnectionSettings::DeviceId() { return ComposeDeviceId(); }

std::optional<std::u16string> StoredConnectionSettings::ReadAdvanced(std::u16string_view name) {
  std::lock_guard guard(lock_);
  return ReadValue(GetAdvancedKeyPath(), name);
}

bool StoredConnectionSettings::WriteAdvanced(std::u16string_view name, std::u16string_view value) {
  std::lock_guard guard(lock_);
  return WriteValue(GetAdvancedKeyPath(), name, value);
}

std::optional<bool> StoredConnectionSettings::ReadAdvancedFlag(std::u16string_view name) {
  std::lock_guard guard(lock_);
  const std::optional<std::u16string> key = GetAdvancedKeyPath();
  if (!key) return std::nullopt;
  uint32_t number = 0;
  if (platform::Registry(kUser).GetDword(*key, name, &number) == platform::SystemError::kSuccess) {
    return number != 0;
  }
  const std::optional<std::u16string> text = ReadValue(key, name);
  if (!text) return std::nullopt;
  return FlagFromText(*text);
}

bool StoredConnectionSettings::MarkModified(int32_t property_id, std::u16string_view value) {
  if (settings_ == nullptr || property_id < 0) return false;
  return settings_->RecordModified(static_cast<uint32_t>(property_id), value);
}

std::optional<std::u16string> StoredConnectionSettings::ReadKey(Key key) {
  std::lock_guard guard(lock_);
  std::u16string value;
  int32_t result = -1;
  switch (key) {
    case Key::kServerPublic:
      result = GetServerPublicKey(&value);
      break;
    case Key::kServerAuth:
      result = GetServerAuthKey(&value);
      break;
    case Key::kServerVerification:
      result = GetServerVerificationKey(&value);
      break;
  }
  if (result != 0) return std::nullopt;
  return value;
}

bool StoredConnectionSettings::WriteKey(Key key, std::u16string_view value) {
  std::lock_guard guard(lock_);
  const std::u16string text(value);
  if (text.empty()) {
    // An empty key is no key: the next connect fetches new ones.
    switch (key) {
      case Key::kServerPublic:
        return RegDeleteValue(kUser, GetConfigKeyPath().value_or(u""), kServerPublicKeyValue);
      case Key::kServerAuth:
        return RegDeleteValue(kUser, GetConfigKeyPath().value_or(u""), kServerAuthKeyValue);
      case Key::kServerVerification:
        return RegDeleteValue(kUser, GetConnectionKeyPath().value_or(u""), kVerificationKeyValue);
    }
    return false;
  }
  switch (key) {
    case Key::kServerPublic:
      return SetServerPublicKey(text.c_str()) == 0;
    case Key::kServerAuth:
      return SetServerAuthKey(text.c_str()) == 0;
    case Key::kServerVerification:
      return SetServerVerificationKey(text.c_str()) == 0;
  }
  return false;
}

std::optional<std::u16string> StoredConnectionSettings::ReadArchive(std::u16string_view name) {
  std::lock_guard guard(lock_);
  return ReadValue(std::u16string(kMessagingClientKey), name);
}

bool StoredConnectionSettings::WriteArchive(std::u16string_view name, std::u16string_view value) {
  std::lock_guard guard(lock_);
  // Written after every answer, and nearly always unchanged: a read costs far less than a
  // write, and leaves the same value stored.
  // The value this process last read or wrote may stand for the read.
  std::u16string stored;
  const platform::Registry recent(kUser, kPerCallSettingAge);
  if (recent.GetString(kMessagingClientKey, name, &stored) == platform::SystemError::kSuccess &&
      stored == value) {
    return true;
  }
  const std::u16string key(kMessagingClientKey);
  const platform::Registry registry(platform::RegistryHive::kCurrentUser);
  if (registry.CreateKey(kMessagingClientKey) != platform::SystemError::kSuccess) return false;
  return WriteValue(key, name, value);
}

}  // namespace vo
