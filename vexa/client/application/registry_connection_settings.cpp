/*
 * Maps each setting that a connection reads or writes to its storage: the property store for known
 * Advanced values, plain registry values for other Advanced names, the server key functions for
 * keys, and the messaging client's key for archived device ids. AdvancedProperty chooses between
 * store and registry for both directions, so a value is read from the place it was written to.
 * Absence and failure look alike to the caller: an empty optional on reading, false on writing.
 */
#include "vexa/client/application/registry_connection_settings.h"

#include "platform/registry/registry.h"
#include "vexa/core/folders/device_id.h"
#include "vexa/core/folders/server_keys.h"
#include "vexa/core/registry/registry_values.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/property_table.h"
#include "vexa/core/settings/settings_keys.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr std::u16string_view kAdvancedFolder = u"Advanced";

}  // namespace

std::u16string RegistryConnectionSettings::ApplicationId() { return GetApplicationId(); }

std::u16string RegistryConnectionSettings::DeviceId() { return ComposeDeviceId(); }

const PropertyDescriptor* RegistryConnectionSettings::AdvancedProperty(
    std::u16string_view name) const {
  for (const PropertyDescriptor& row : PropertyTable()) {
    // The comparison with a string view compares characters, not addresses. The folder must match
    // exactly, the value name in any letter case. Rows with a null folder or name are passed over
    // first, as a view cannot be made from null.
    if (row.folder != nullptr && row.value_name != nullptr && row.folder == kAdvancedFolder &&
        EqualsIgnoreCase(row.value_name, name)) {
      return &row;
    }
  }
  return nullptr;
}

std::optional<std::u16string> RegistryConnectionSettings::ReadAdvanced(std::u16string_view name) {
  if (const PropertyDescriptor* row = AdvancedProperty(name); row != nullptr) {
    std::u16string text;
    // A known property that the store cannot read ends here; the registry is not tried as a second
    // source.
    if (settings_->ReadText(row->id, &text) != kSettingsOk) return std::nullopt;
    return text;
  }
  const std::optional<std::u16string> key = GetAdvancedKeyPath();
  std::u16string text;
  if (!key || !RegReadStringValue(RegRoot::kCurrentUser, *key, name, &text)) return std::nullopt;
  return text;
}

bool RegistryConnectionSettings::WriteAdvanced(std::u16string_view name,
                                               std::u16string_view value) {
  if (const PropertyDescriptor* row = AdvancedProperty(name); row != nullptr) {
    return settings_->WriteValue(row->id, value) == kSettingsOk;
  }
  const std::optional<std::u16string> key = GetAdvancedKeyPath();
  // Without a path for the Advanced key nothing is written and the result is false.
  return key && RegWriteStringValue(RegRoot::kCurrentUser, *key, name, value);
}

bool RegistryConnectionSettings::MarkModified(int32_t property_id, std::u16string_view value) {
  return settings_->RecordModified(static_cast<uint32_t>(property_id), value);
}

std::optional<std::u16string> RegistryConnectionSettings::ReadKey(Key key) {
  std::u16string text;
  // Stays -1 unless one of the readers answers, so a key value outside the switch also gives
  // nothing.
  int32_t result = -1;
  switch (key) {
    case Key::kServerPublic:
      result = GetServerPublicKey(&text);
      break;
    case Key::kServerAuth:
      result = GetServerAuthKey(&text);
      break;
    case Key::kServerVerification:
      result = GetServerVerificationKey(&text);
      break;
  }
  if (result != 0) return std::nullopt;
  return text;
}

bool RegistryConnectionSettings::WriteKey(Key key, std::u16string_view value) {
  // The setters take a terminated string, which a view does not promise.
  const std::u16string text(value);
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

std::optional<std::u16string> RegistryConnectionSettings::ReadArchive(std::u16string_view name) {
  std::u16string text;
  if (!RegReadStringValue(RegRoot::kCurrentUser, kMessagingClientKey, name, &text)) {
    return std::nullopt;
  }
  return text;
}

bool RegistryConnectionSettings::WriteArchive(std::u16string_view name, std::u16string_view value) {
  // The key is made first, so that the first archived id has a place to go. Only the write decides
  // the result.
  platform::Registry(platform::RegistryHive::kCurrentUser).CreateKey(kMessagingClientKey);
  return RegWriteStringValue(RegRoot::kCurrentUser, kMessagingClientKey, name, value);
}

}  // namespace vo
