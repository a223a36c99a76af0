#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumtrail/config/containers/id_map.h"
#include "lumtrail/config/settings/prop.h"
#include "lumtrail/config/tables/config_tables.h"

namespace com_Telmora_Corrowin {

class CSubfolderSettings;

// The in-memory view of one configuration: its id and its property objects, which it owns.
// A pointer from GetProp stays valid until the next Reload or GetProps, or the object's end.
// Copies hold copies of every property object. Not locked: one thread at a time.
class CSettings {
 public:
  CSettings() = default;
  CSettings(const CSettings& other);
  CSettings& operator=(const CSettings& other);
  virtual ~CSettings() = default;

  // Drops every property object and reads all stored values into cached ones.
  virtual void Reload();
  // The object of the id, else a new uncached one.
  virtual CProp* GetProp(int32_t prop_id);
  // All stored values, completed with every other definition's default (which is stored).
  virtual SettingsList<CProp*> GetProps();

  void EnsureAllProps();
  void CopyValuesFrom(CSettings& other);

  bool GetBool(int32_t prop_id) { return GetProp(prop_id)->GetBool(); }
  int32_t GetInt(int32_t prop_id) { return GetProp(prop_id)->GetInt(); }
  std::u16string GetString(int32_t prop_id) { return GetProp(prop_id)->GetString(); }
  void SetBool(int32_t prop_id, bool value) { GetProp(prop_id)->SetBool(value); }
  void SetInt(int32_t prop_id, int32_t value) { GetProp(prop_id)->SetInt(value); }
  void SetString(int32_t prop_id, const std::u16string& value) {
    GetProp(prop_id)->SetString(value);
  }

  // CArgumentException "Config ID is not defined." for 0, "Config ID already defined." when
  // the object already has one.
  void SetConfigId(int32_t config_id);
  int32_t GetConfigId() const { return configId_; }

  SettingsList<CSubfolderSettings> GetSubfolders();
  CSubfolderSettings GetSubfolder(const std::u16string& name);
  void DeleteSubfolder(const std::u16string& name);

 protected:
  SettingsList<CProp*> PropsInOrder();

  int32_t configId_ = 0;
  PropMap props_;
};

class CTemplateSettings : public CSettings {
 public:
  explicit CTemplateSettings(int32_t template_id);
  // "Template does not exist." when no template has the name.
  explicit CTemplateSettings(const std::u16string& name);

  void SetTemplateId(int32_t template_id);
  int32_t GetTemplateId() const { return templateId_; }
  std::u16string GetName() const { return name_; }
  std::u16string GetDescription() const { return description_; }

 private:
  int32_t templateId_ = 0;
  std::u16string name_;
  std::u16string description_;
};

class CDeviceSettings : public CSettings {
 public:
  explicit CDeviceSettings(int32_t device_id);
  explicit CDeviceSettings(const std::u16string& name);

  void Load(int32_t device_id);
  // Writes the name to the device's row.
  void SetName(const std::u16string& name);
  // Writes name and time to the device's row (a zero time writes the name only).
  void SetLastSettingsUpdate(const dbl::DateTime& time);
  // Reads the row again.
  dbl::DateTime GetLastSettingsUpdate();

  int32_t GetDeviceId() const { return deviceId_; }
  std::u16string GetName() const { return name_; }
  int32_t GetUserId() const { return userId_; }
  std::u16string GetUserName() const { return userName_; }
  std::u16string GetGroupwareUserName() const { return groupwareUserName_; }
  int32_t GetClusterNodeId() const { return clusterNodeId_; }

 private:
  int32_t deviceId_ = 0;
  std::u16string name_;
  int32_t userId_ = 0;
  std::u16string userName_;
  std::u16string groupwareUserName_;
  dbl::DateTime lastSettingsUpdate_;
  int32_t clusterNodeId_ = 0;
};

// The values of one named subfolder of a configuration; reads nothing until asked.
class CSubfolderSettings : public CSettings {
 public:
  CSubfolderSettings(int32_t config_id, const std::u16string& name);

  void Reload() override;
  CProp* GetProp(int32_t prop_id) override;
  // The stored values only, merged into the objects already held.
  SettingsList<CProp*> GetProps() override;
  std::u16string GetName() const { return subfolderName_; }

 private:
  std::u16string subfolderName_;
};

}  // namespace com_Telmora_Corrowin
