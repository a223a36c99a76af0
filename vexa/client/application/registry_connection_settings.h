#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vexa/client/call/connection_settings.h"
#include "vexa/core/settings/client_settings.h"

namespace vo {

// The connection's settings where the application keeps them: values of the Advanced folder
// through the property store (so that the application's property callback hears of them), the
// Modified entries of the store, the server keys of the application, and the device-id archive
// under the messaging client's key. The store is not owned and outlives the object; the
// application object installs it for every connection of the process.
class RegistryConnectionSettings : public ConnectionSettings {
 public:
  explicit RegistryConnectionSettings(CClientSettings* settings) : settings_(settings) {}

  std::u16string ApplicationId() override;
  std::u16string DeviceId() override;
  std::optional<std::u16string> ReadAdvanced(std::u16string_view name) override;
  bool WriteAdvanced(std::u16string_view name, std::u16string_view value) override;
  bool MarkModified(int32_t property_id, std::u16string_view value) override;
  std::optional<std::u16string> ReadKey(Key key) override;
  bool WriteKey(Key key, std::u16string_view value) override;
  std::optional<std::u16string> ReadArchive(std::u16string_view name) override;
  bool WriteArchive(std::u16string_view name, std::u16string_view value) override;

 private:
  // The property of the Advanced folder with that value name, or none.
  const PropertyDescriptor* AdvancedProperty(std::u16string_view name) const;

  CClientSettings* settings_;
};

}  // namespace vo
