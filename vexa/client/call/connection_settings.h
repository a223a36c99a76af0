#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

// What the connection and the server-version record need of the client's stored settings: the
// Advanced property folder, the Modified folder, the server keys, the device id and the
// device-id archive. The property store installs its registry-backed form at library start;
// until then (and in tests) a process-wide in-memory form serves. Implementations lock
// themselves: any thread may call.
class ConnectionSettings {
 public:
  virtual ~ConnectionSettings() = default;

  virtual std::u16string ApplicationId() = 0;
  // The device id as the server knows it (id and application suffix).
  virtual std::u16string DeviceId() = 0;
  // A value of the Advanced property folder; none when it is not stored.
  virtual std::optional<std::u16string> ReadAdvanced(std::u16string_view name) = 0;
  virtual bool WriteAdvanced(std::u16string_view name, std::u16string_view value) = 0;
  // A boolean of the Advanced property folder; none when it is not stored.
  virtual std::optional<bool> ReadAdvancedFlag(std::u16string_view name) = 0;
  // Marks a property modified with the value to send (an entry of the Modified folder).
  virtual bool MarkModified(int32_t property_id, std::u16string_view value) = 0;

  enum class Key { kServerPublic, kServerAuth, kServerVerification };
  virtual std::optional<std::u16string> ReadKey(Key key) = 0;
  virtual bool WriteKey(Key key, std::u16string_view value) = 0;

  // The device-id archive of the messaging-client key, by value name.
  virtual std::optional<std::u16string> ReadArchive(std::u16string_view name) = 0;
  virtual bool WriteArchive(std::u16string_view name, std::u16string_view value) = 0;
};

// A boolean kept as text: "0" and "false" are false, anything else true.
bool FlagFromText(std::u16string_view text);

// The settings in force; never null.
ConnectionSettings& GetConnectionSettings();
// Installs settings (not owned; they outlive every connection); null restores the in-memory
// form.
void SetConnectionSettings(ConnectionSettings* settings);

// Names of the Advanced folder's values that the call layer reads and writes.
inline constexpr std::u16string_view kCompressionEnabledValue = u"CompressionEnabled";
inline constexpr std::u16string_view kEncryptionEnabledValue = u"EncryptionEnabled";
inline constexpr std::u16string_view kUrlPrefixValue = u"URLPrefix";
inline constexpr std::u16string_view kServerVersionValue = u"ServerVer";
inline constexpr std::u16string_view kVersionRefreshTimeValue = u"VerRefreshTime";
// The property id of URLPrefix, marked modified when the working prefix changes.
inline constexpr int32_t kUrlPrefixPropertyId = 1305;

}  // namespace vo

namespace vo {

// The in-memory settings: what serves before the property store is installed, and in tests.
class MemoryConnectionSettings : public ConnectionSettings {
 public:
  std::u16string ApplicationId() override;
  std::u16string DeviceId() override;
  std::optional<std::u16string> ReadAdvanced(std::u16string_view name) override;
  bool WriteAdvanced(std::u16string_view name, std::u16string_view value) override;
  std::optional<bool> ReadAdvancedFlag(std::u16string_view name) override;
  bool MarkModified(int32_t property_id, std::u16string_view value) override;
  std::optional<std::u16string> ReadKey(Key key) override;
  bool WriteKey(Key key, std::u16string_view value) override;
  std::optional<std::u16string> ReadArchive(std::u16string_view name) override;
  bool WriteArchive(std::u16string_view name, std::u16string_view value) override;

  void SetApplicationId(std::u16string id);
  void SetDeviceId(std::u16string id);
  std::optional<std::u16string> Modified(int32_t property_id);

 private:
  std::mutex lock_;
  std::u16string application_id_;
  std::u16string device_id_;
  std::map<std::u16string, std::u16string, std::less<>> advanced_;
  std::map<int32_t, std::u16string> modified_;
  std::map<Key, std::u16string> keys_;
  std::map<std::u16string, std::u16string, std::less<>> archive_;
};

}  // namespace vo
