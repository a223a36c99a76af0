#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "vexa/core/settings/property_table.h"
#include "vexa/core/sync/locks.h"

namespace vo {

// Results of the store: Windows numbers for the common failures, and the store's own range
// codes. They are returned, never put into the thread's error record.
enum SettingsResult : uint32_t {
  kSettingsOk = 0,
  kSettingsUnknownId = 2,       // ERROR_FILE_NOT_FOUND
  kSettingsRegistryFailed = 3,  // ERROR_PATH_NOT_FOUND
  kSettingsInvalidData = 13,    // ERROR_INVALID_DATA
  kSettingsDisplayOnly = 19,    // ERROR_WRITE_PROTECT
  kSettingsCannotFormat = 122,  // ERROR_INSUFFICIENT_BUFFER
  kSettingsBelowMinimum = 0x80100000,
  kSettingsAboveMaximum = 0x80100001,
  kSettingsNotBoolean = 0x80100002,
  kSettingsNotRecorded = 0x80100003,
  kSettingsValueRequired = 0x80100004,
};

// The display mode that makes a property display only; any other value leaves it changeable.
inline constexpr int32_t kDisplayOnly = 1;

// One local change still to be reported to the server.
struct ChangeRecord {
  uint32_t id = 0;
  std::u16string value;
  std::u16string subfolder;
};

// The application's property store, kept in the current user's registry under
// "Software\Quorvane\VexaClientLib\<sanitised id>\Config" (docs/properties.md). The object holds
// no values: every call reads or writes the registry, so several stores of one application, and
// other processes, see the same values. Credential values are sealed for the user wherever they
// are stored and read back in the clear. Any thread may call; writes under Modified are
// serialised by ModifiedLock(), which the settings exchange takes over its whole change round.
class CClientSettings {
 public:
  using ChangeCallback = void (*)(uint32_t id, PropertyType type, const char16_t* text);

  explicit CClientSettings(std::u16string_view app_id);

  void SetChangeCallback(ChangeCallback callback) { change_callback_ = callback; }
  ChangeCallback change_callback() const { return change_callback_; }
  const std::u16string& app_name() const { return app_name_; }
  const std::u16string& config_path() const { return config_path_; }

  const PropertyDescriptor* FindProperty(uint32_t id) const;

  uint32_t ReadText(uint32_t id, std::u16string* text, std::u16string_view subfolder = {}) const;
  uint32_t DefaultText(uint32_t id, std::u16string* text) const;
  std::u16string GetText(uint32_t id) const;
  uint32_t GetNumber(uint32_t id) const;
  // As GetNumber, for a setting read on every call: a value read recently may stand.
  uint32_t GetRecentNumber(uint32_t id) const;

  // A null text gives kSettingsInvalidData.
  uint32_t Validate(uint32_t id, const char16_t* text) const;
  bool Differs(uint32_t id, std::u16string_view text, std::u16string_view subfolder = {}) const;

  // The application's change: refuses display-only values, validates, records ids below 10000
  // for the server and writes. A failed write leaves the Modified entry as it was.
  uint32_t SetValue(uint32_t id, const char16_t* text);
  // The raw write; the change callback hears of it only when the value was stored.
  uint32_t WriteValue(uint32_t id, std::u16string_view text, std::u16string_view subfolder = {});
  // The server's change: no checks, no Modified entry; Timestamp only moves forward.
  uint32_t ApplyServerChange(uint32_t id, std::u16string_view text, std::u16string_view subfolder,
                             std::u16string_view server_timestamp, int32_t display_mode);

  int32_t GetDisplayMode(uint32_t id) const;
  uint32_t SetDisplayMode(uint32_t id, int32_t mode, std::u16string_view subfolder = {});
  std::u16string ReadTimestamp() const;
  bool IsConfigured() const;

  bool RecordModified(uint32_t id, std::u16string_view text);
  void MarkConnectionModified();
  bool CollectChangeSet(std::vector<ChangeRecord>* records);
  void ClearModified();
  bool ClearAll();
  bool ResetToDefaults();

  // The checked path of provisioning and start-up: display only (19), unchanged (0), Validate,
  // with `record` RecordModified (0x80100003), then WriteValue; the first failing code. A failed
  // write leaves the Modified entry as it was.
  uint32_t StoreChecked(uint32_t id, std::u16string_view text, bool record);

  // Guards every write under the Modified key, process-wide (re-entrant).
  static CvoCriticalSection& ModifiedLock();

 private:
  std::u16string KeyPath(const PropertyDescriptor& row, std::u16string_view subfolder) const;
  std::u16string ModifiedPath() const { return config_path_ + u"\\Modified"; }
  uint32_t WriteRecorded(uint32_t id, std::u16string_view text, bool record);
  uint32_t ReadNumber(uint32_t id, const platform::Registry& registry) const;

  ChangeCallback change_callback_ = nullptr;
  std::u16string app_name_;
  std::u16string config_path_;
  std::map<uint32_t, const PropertyDescriptor*> index_;
};

}  // namespace vo
