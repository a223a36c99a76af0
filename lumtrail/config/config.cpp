#include "lumtrail/config/config.h"

#include <atomic>
#include <memory>

#include "common/registry/registry_helpers.h"
#include "lumtrail/config/nodes/lb_nodes.h"
#include "lumtrail/db/value/exceptions.h"
#include "platform/text/wide_chars.h"

namespace com_Telmora_Corrowin {
namespace {

constexpr char16_t kGroupwareNone[] = u"None";
constexpr char16_t kGroupwareEmail[] = u"Email";
constexpr char16_t kGroupwareExchange[] = u"Exchange";
constexpr char16_t kGroupwareDomino[] = u"Domino";
// The display mode that the presets give the folders they switch off.
constexpr int32_t kPresetDisplayMode = 1;

constexpr int32_t kEmailPresetFolders[] = {
    kPropCalendarEnabled, kPropContactsEnabled,  kPropSubfoldersEnabled,
    kPropMemoEnabled,     kPropSentItemsEnabled, kPropTasksEnabled,
};
constexpr int32_t kNonePresetFolders[] = {
    kPropCalendarEnabled, kPropContactsEnabled,  kPropSubfoldersEnabled,
    kPropMemoEnabled,     kPropSentItemsEnabled, kPropTasksEnabled,
    kPropInboxEnabled,    kPropOutboxEnabled,    kPropFolderEnabled,
};

std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<CConfig>& InstanceHolder() {
  static std::unique_ptr<CConfig> holder;
  return holder;
}

std::atomic<CConfig*> published{nullptr};
std::atomic<int32_t> local_node_id{0};

bool EqualsNoCase(const std::u16string& a, const char16_t* b) {
  return platform::CompareWideNoCase(a.c_str(), b) == 0;
}

}  // namespace

CConfig* CConfig::GetInstance() {
  if (CConfig* config = published.load(std::memory_order_acquire)) return config;
  std::lock_guard<std::mutex> hold(InstanceLock());
  std::unique_ptr<CConfig>& holder = InstanceHolder();
  if (holder == nullptr) {
    std::unique_ptr<CConfig> made(new CConfig());
    // Definitions are read through the instance's own tables, which need not be published.
    made->LoadDefinitions();
    holder = std::move(made);
    published.store(holder.get(), std::memory_order_release);
  }
  return holder.get();
}

void CConfig::DestroyInstanceForTests() {
  std::lock_guard<std::mutex> hold(InstanceLock());
  published.store(nullptr);
  InstanceHolder().reset();
  local_node_id.store(0);
}

CConfig::CConfig() {
  CWideString type;
  if (ReadRegistryString(kGroupwareTypeKey, kGroupwareTypeValue, type,
                         RegistryRoot::kLocalMachine)) {
    groupwareType_ = std::u16string(type.View());
  }
}

CConfig::~CConfig() = default;

void CConfig::LoadDefinitions() {
  tables_.Definitions().LoadDefinitions(propDefs_);
  tables_.Rules().LoadRules(validationRules_);
  LinkRules(propDefs_, validationRules_);
}

const CPropDef& CConfig::GetPropDef(int32_t prop_id) const {
  const CPropDef* definition = propDefs_.Lookup(prop_id);
  if (definition == nullptr) throw CArgumentException(u"Property doesn't exist.");
  return *definition;
}

bool CConfig::IsGroupwareNone() const { return EqualsNoCase(groupwareType_, kGroupwareNone); }
bool CConfig::IsGroupwareEmail() const { return EqualsNoCase(groupwareType_, kGroupwareEmail); }
bool CConfig::IsGroupwareExchange() const {
  return EqualsNoCase(groupwareType_, kGroupwareExchange);
}
bool CConfig::IsGroupwareDomino() const { return EqualsNoCase(groupwareType_, kGroupwareDomino); }

void CConfig::ApplyPreset(CTemplateSettings& settings, const char16_t* type, const int32_t* ids,
                          size_t count) {
  settings.SetString(kPropGroupwareType, type);
  for (size_t i = 0; i < count; ++i) {
    CProp* prop = settings.GetProp(ids[i]);
    prop->SetBool(false);
    prop->SetDisplayMode(kPresetDisplayMode);
  }
  settings.SetBool(kPropCorporateDirectory, false);
}

void CConfig::ApplyEmailPreset(CTemplateSettings& settings) {
  ApplyPreset(settings, kGroupwareEmail, kEmailPresetFolders, std::size(kEmailPresetFolders));
}

void CConfig::ApplyNonePreset(CTemplateSettings& settings) {
  ApplyPreset(settings, kGroupwareNone, kNonePresetFolders, std::size(kNonePresetFolders));
}

void CConfig::ApplyGroupwarePreset(CTemplateSettings& settings) {
  settings.SetString(kPropGroupwareType, groupwareType_);
  if (IsGroupwareEmail()) {
    ApplyEmailPreset(settings);
  } else if (IsGroupwareNone()) {
    ApplyNonePreset(settings);
  }
}

CTemplateSettings CConfig::CreateTemplate(const std::u16string& name,
                                          const std::u16string& description,
                                          const std::u16string& base) {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  const int32_t base_id = tables_.Templates().GetTemplateId(base);
  if (base_id == 0) throw CArgumentException(u"Base template does not exist.");
  CTemplateSettings base_settings(base_id);
  const int32_t id = tables_.Templates().CreateTemplate(name, description);
  tables_.ConfigIds().CreateTemplateConfigId(id);
  CTemplateSettings settings(id);
  settings.CopyValuesFrom(base_settings);
  ApplyGroupwarePreset(settings);
  return settings;
}

CTemplateSettings CConfig::CreateTemplate(const std::u16string& name,
                                          const std::u16string& description) {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  const int32_t id = tables_.Templates().CreateTemplate(name, description);
  tables_.ConfigIds().CreateTemplateConfigId(id);
  CTemplateSettings settings(id);
  settings.EnsureAllProps();
  ApplyGroupwarePreset(settings);
  return settings;
}

CDeviceSettings CConfig::CreateDevice(const std::u16string& template_name) {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  const int32_t template_id = tables_.Templates().GetTemplateId(template_name);
  if (template_id == 0) throw CArgumentException(u"Template does not exist.");
  CTemplateSettings template_settings(template_id);
  const int32_t id = tables_.Devices().CreateDevice(std::u16string());
  tables_.ConfigIds().CreateDeviceConfigId(id);
  CDeviceSettings device(id);
  device.CopyValuesFrom(template_settings);
  return device;
}

void CConfig::DeleteTemplate(int32_t template_id) {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  tables_.Templates().DeleteTemplate(template_id);
}

void CConfig::DeleteTemplate(const std::u16string& name) {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  DeleteTemplate(tables_.Templates().GetTemplateId(name));
}

void CConfig::DeleteDevice(int32_t device_id) {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  tables_.Devices().DeleteDevice(device_id);
}

void CConfig::DeleteDevice(const std::u16string& name) {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  DeleteDevice(tables_.Devices().GetDeviceId(name));
}

SettingsList<CTemplateSettings> CConfig::GetTemplates() {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  return tables_.Templates().ListTemplates();
}

SettingsList<CDeviceSettings> CConfig::GetDevices() {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  return tables_.Devices().ListActiveDevices();
}

SettingsList<CDeviceSettings> CConfig::GetGroupwareDevices() {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  SettingsList<CDeviceSettings> all = tables_.Devices().ListActiveDevices();
  SettingsList<CDeviceSettings> list;
  for (const CDeviceSettings& device : all) {
    if (!device.GetGroupwareUserName().empty()) list.AddTail(device);
  }
  return list;
}

SettingsList<CDeviceSettings> CConfig::GetGroupwareDevicesOfNode(int32_t node_id) {
  std::lock_guard<std::recursive_mutex> hold(apiLock_);
  SettingsList<CDeviceSettings> all = tables_.Devices().ListActiveDevices();
  SettingsList<CDeviceSettings> list;
  for (const CDeviceSettings& device : all) {
    if (!device.GetGroupwareUserName().empty() && device.GetClusterNodeId() == node_id) {
      list.AddTail(device);
    }
  }
  return list;
}

int32_t CConfig::GetLocalNodeId() {
  const int32_t cached = local_node_id.load();
  if (cached != 0) return cached;
  const int32_t id = LBNodes::RegisterLocalNode();
  local_node_id.store(id);
  return id;
}

}  // namespace com_Telmora_Corrowin
