#include "lumtrail/config/settings/settings.h"

#include "lumtrail/config/config.h"
#include "lumtrail/db/value/exceptions.h"

namespace com_Telmora_Corrowin {
namespace {

CConfigTables& Tables() { return CConfig::GetInstance()->Tables(); }

}  // namespace

CSettings::CSettings(const CSettings& other) : configId_(other.configId_) {
  for (const auto& [id, prop] : other.props_) props_.SetAt(id, prop->Clone());
}

CSettings& CSettings::operator=(const CSettings& other) {
  if (this == &other) return *this;
  configId_ = other.configId_;
  props_.RemoveAll();
  for (const auto& [id, prop] : other.props_) props_.SetAt(id, prop->Clone());
  return *this;
}

void CSettings::Reload() {
  props_.RemoveAll();
  Tables().Values().ReadAll(configId_, props_);
}

CProp* CSettings::GetProp(int32_t prop_id) {
  if (auto* found = props_.Lookup(prop_id)) return found->get();
  std::unique_ptr<CProp>* stored = nullptr;
  props_.SetAt(prop_id, std::make_unique<CProp>(prop_id, configId_, false), &stored);
  return stored->get();
}

SettingsList<CProp*> CSettings::PropsInOrder() {
  SettingsList<CProp*> list;
  for (const auto& [id, prop] : props_) list.AddTail(prop.get());
  return list;
}

SettingsList<CProp*> CSettings::GetProps() {
  Reload();
  if (props_.GetCount() < CConfig::GetInstance()->GetPropDefs().GetCount()) EnsureAllProps();
  return PropsInOrder();
}

void CSettings::EnsureAllProps() {
  for (const auto& [id, definition] : CConfig::GetInstance()->GetPropDefs()) {
    GetProp(id)->GetValueText();
  }
}

void CSettings::CopyValuesFrom(CSettings& other) {
  SettingsList<CProp*> source = other.GetProps();
  for (CProp* const& prop : source) GetProp(prop->GetId())->SetValueText(prop->GetValueText());
}

void CSettings::SetConfigId(int32_t config_id) {
  if (config_id == 0) throw CArgumentException(u"Config ID is not defined.");
  if (configId_ != 0) throw CArgumentException(u"Config ID already defined.");
  configId_ = config_id;
}

SettingsList<CSubfolderSettings> CSettings::GetSubfolders() {
  return Tables().SubfolderValues().ListSubfolders(configId_);
}

CSubfolderSettings CSettings::GetSubfolder(const std::u16string& name) {
  return CSubfolderSettings(configId_, name);
}

void CSettings::DeleteSubfolder(const std::u16string& name) {
  Tables().SubfolderValues().DeleteSubfolder(configId_, name);
}

CTemplateSettings::CTemplateSettings(int32_t template_id) { SetTemplateId(template_id); }

CTemplateSettings::CTemplateSettings(const std::u16string& name) {
  SetTemplateId(Tables().Templates().GetTemplateId(name));
}

void CTemplateSettings::SetTemplateId(int32_t template_id) {
  Tables().Templates().ReadTemplate(template_id, name_, description_);
  templateId_ = template_id;
  SetConfigId(Tables().ConfigIds().GetTemplateConfigId(template_id));
}

CDeviceSettings::CDeviceSettings(int32_t device_id) { Load(device_id); }

CDeviceSettings::CDeviceSettings(const std::u16string& name) : name_(name) {
  Load(Tables().Devices().GetDeviceId(name));
}

void CDeviceSettings::Load(int32_t device_id) {
  CConfigTables& tables = Tables();
  deviceId_ = device_id;
  SetConfigId(tables.ConfigIds().GetDeviceConfigId(device_id));
  tables.Devices().ReadDeviceInfo(device_id, name_, lastSettingsUpdate_, clusterNodeId_);
  userId_ = tables.UserDevices().GetUserId(device_id);
  tables.Users().ReadUserNames(userId_, userName_, groupwareUserName_);
}

void CDeviceSettings::SetName(const std::u16string& name) {
  name_ = name;
  Tables().Devices().WriteDeviceInfo(deviceId_, name_, dbl::DateTime());
}

void CDeviceSettings::SetLastSettingsUpdate(const dbl::DateTime& time) {
  lastSettingsUpdate_ = time;
  Tables().Devices().WriteDeviceInfo(deviceId_, name_, time);
}

dbl::DateTime CDeviceSettings::GetLastSettingsUpdate() {
  Tables().Devices().ReadDeviceInfo(deviceId_, name_, lastSettingsUpdate_, clusterNodeId_);
  return lastSettingsUpdate_;
}

CSubfolderSettings::CSubfolderSettings(int32_t config_id, const std::u16string& name)
    : subfolderName_(name) {
  configId_ = config_id;
}

void CSubfolderSettings::Reload() {
  props_.RemoveAll();
  Tables().SubfolderValues().ReadAll(configId_, subfolderName_, props_);
}

CProp* CSubfolderSettings::GetProp(int32_t prop_id) {
  if (auto* found = props_.Lookup(prop_id)) return found->get();
  std::unique_ptr<CProp>* stored = nullptr;
  props_.SetAt(prop_id, std::make_unique<CSubfolderProp>(prop_id, configId_, subfolderName_, false),
               &stored);
  return stored->get();
}

SettingsList<CProp*> CSubfolderSettings::GetProps() {
  Tables().SubfolderValues().ReadAll(configId_, subfolderName_, props_);
  return PropsInOrder();
}

}  // namespace com_Telmora_Corrowin
