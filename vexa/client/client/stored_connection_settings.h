#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vexa/client/call/connection_settings.h"
#include "vexa/core/settings/client_settings.h"

namespace vo {

// The connection's settings kept in the registry: the Advanced folder and Modified entries of
// the application's property store, the server keys under its Config and Connection keys, and
// the device id and its archive under the messaging client's key. The property store is not
// owned and must outlive every connection; install the object with SetConnectionSettings once
// the store exists, and remove it (null) before the store goes.
class StoredConnectionSettings : public ConnectionSettings {
 public:
  explicit StoredConnectionSettings(CClientSettings* settings) : settings_(settings) {}

  std::u16string ApplicationId() override;
  std::u16string DeviceId() override;
  std::optional<std::u16string> ReadAdvanced(std::u16string_view name) override;
  bool WriteAdvanced(std::u16string_view name, std::u16string_view value) override;
  // The property store keeps booleans as numbers; one written as text is read as text.
  std::optional<bool> ReadAdvancedFlag(std::u16string_view name) override;
  bool MarkModified(int32_t property_id, std::u16string_view value) override;
  std::optional<std::u16string> ReadKey(Key key) override;
  bool WriteKey(Key key, std::u16string_view value) override;
  std::optional<std::u16string> ReadArchive(std::u16string_view name) override;
  bool WriteArchive(std::u16string_view name, std::u16string_view value) override;

 private:
  CClientSettings* settings_;
  std::mutex lock_;
};

}  // namespace vo
