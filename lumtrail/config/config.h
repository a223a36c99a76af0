#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "lumtrail/config/containers/id_map.h"
#include "lumtrail/config/definitions/prop_def.h"
#include "lumtrail/config/settings/settings.h"
#include "lumtrail/config/tables/config_tables.h"

namespace com_Telmora_Corrowin {

// Where the installation's groupware type is read from (HKEY_LOCAL_MACHINE).
inline constexpr char16_t kGroupwareTypeKey[] = u"software\\Quorvane\\Quorvane Messaging Server";
inline constexpr char16_t kGroupwareTypeValue[] = u"GroupwareType";

// Property ids that the store itself sets.
enum ConfigPropId : int32_t {
  kPropCalendarEnabled = 100,
  kPropContactsEnabled = 200,
  kPropInboxEnabled = 300,
  kPropSubfoldersEnabled = 400,
  kPropMemoEnabled = 500,
  kPropOutboxEnabled = 600,
  kPropSentItemsEnabled = 700,
  kPropTasksEnabled = 800,
  kPropFolderEnabled = 1500,
  kPropGroupwareType = 2000,
  kPropCorporateDirectory = 2200,
};

// The process's configuration store: the one connection that settings objects read and write
// through, the property definitions and rules (read once), the groupware type, and the
// template and device operations. Created by the first GetInstance and kept until the process
// ends; settings objects must not outlive it.
class CConfig {
 public:
  // Throws what construction throws; the next call tries again.
  static CConfig* GetInstance();
  // Deletes the instance, so that the next GetInstance builds a new one (tests only).
  static void DestroyInstanceForTests();

  virtual ~CConfig();
  CConfig(const CConfig&) = delete;
  CConfig& operator=(const CConfig&) = delete;

  // CArgumentException "Property doesn't exist.".
  const CPropDef& GetPropDef(int32_t prop_id) const;
  const PropDefMap& GetPropDefs() const { return propDefs_; }
  bool IsGroupwareNone() const;
  bool IsGroupwareEmail() const;
  bool IsGroupwareExchange() const;
  bool IsGroupwareDomino() const;

  CTemplateSettings CreateTemplate(const std::u16string& name, const std::u16string& description,
                                   const std::u16string& base);
  CTemplateSettings CreateTemplate(const std::u16string& name, const std::u16string& description);
  CDeviceSettings CreateDevice(const std::u16string& template_name);
  void DeleteTemplate(int32_t template_id);
  void DeleteTemplate(const std::u16string& name);
  void DeleteDevice(int32_t device_id);
  void DeleteDevice(const std::u16string& name);
  SettingsList<CTemplateSettings> GetTemplates();
  SettingsList<CDeviceSettings> GetDevices();
  SettingsList<CDeviceSettings> GetGroupwareDevices();
  SettingsList<CDeviceSettings> GetGroupwareDevicesOfNode(int32_t node_id);

  // This computer's load-balancing node, registered when missing; cached once not 0.
  static int32_t GetLocalNodeId();

  CConfigTables& Tables() { return tables_; }

 private:
  CConfig();
  void LoadDefinitions();
  void ApplyGroupwarePreset(CTemplateSettings& settings);
  void ApplyEmailPreset(CTemplateSettings& settings);
  void ApplyNonePreset(CTemplateSettings& settings);
  void ApplyPreset(CTemplateSettings& settings, const char16_t* type, const int32_t* ids,
                   size_t count);

  PropDefMap propDefs_;
  ValidationRuleMap validationRules_;
  std::recursive_mutex apiLock_;
  CConfigTables tables_;
  std::u16string groupwareType_;
};

}  // namespace com_Telmora_Corrowin
