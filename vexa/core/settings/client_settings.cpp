#include "vexa/core/settings/client_settings.h"

#include <optional>
#include <utility>

#include "platform/data_protection.h"
#include "platform/registry/registry.h"
#include "vexa/core/registry/registry_values.h"
#include "vexa/core/settings/settings_keys.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

using platform::Registry;
using platform::RegistryHive;
using platform::SystemError;

constexpr uint32_t kConversionOverflow = 0xFFFFFFFF;
constexpr std::u16string_view kTimestampValue = u"Timestamp";
constexpr std::u16string_view kDisplayModeSuffix = u"_DisplayMode";
constexpr std::u16string_view kPropIdValue = u"PropId";
constexpr std::u16string_view kValueValue = u"Value";
constexpr std::u16string_view kFolderValue = u"Folder";

Registry UserRegistry() { return Registry(RegistryHive::kCurrentUser); }

bool Ok(SystemError error) { return error == SystemError::kSuccess; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The path of a sub-key below `key`.
std::u16string SubKey(std::u16string_view key, std::u16string_view name) {
  std::u16string path(key);
  path += u'\\';
  path += name;
  return path;
}

// The run time's unsigned conversion, 32 bits wide: blanks, a sign, then the leading digits;
// no digits give 0, overflow gives 0xFFFFFFFF and a minus sign negates.
uint32_t ToUnsigned(std::u16string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  uint64_t value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    value = value * 10 + static_cast<uint64_t>(text[at] - u'0');
    if (value > kConversionOverflow) return kConversionOverflow;
  }
  const auto number = static_cast<uint32_t>(value);
  return negative ? static_cast<uint32_t>(0u - number) : number;
}

bool IsComplete(const PropertyDescriptor& row) {
  return row.folder != nullptr && row.folder[0] != 0 && row.value_name != nullptr &&
         row.value_name[0] != 0;
}

// All values of one key, to put it back as it was.
struct KeySnapshot {
  bool existed = false;
  std::vector<std::pair<std::u16string, platform::RegistryValue>> values;
};

KeySnapshot TakeSnapshot(const std::u16string& key) {
  KeySnapshot snapshot;
  const Registry registry = UserRegistry();
  std::vector<platform::RegistryValueInfo> infos;
  if (!Ok(registry.ListValues(key, &infos))) return snapshot;
  snapshot.existed = true;
  for (const platform::RegistryValueInfo& info : infos) {
    platform::RegistryValue value;
    if (Ok(registry.QueryValue(key, info.name, &value))) {
      snapshot.values.emplace_back(info.name, std::move(value));
    }
  }
  return snapshot;
}

void RestoreSnapshot(const std::u16string& key, const KeySnapshot& snapshot) {
  const Registry registry = UserRegistry();
  registry.DeleteTree(key);
  if (!snapshot.existed) return;
  registry.CreateKey(key);
  for (const auto& [name, value] : snapshot.values) {
    registry.SetValue(key, name, value.type, value.data);
  }
}

// A credential is stored sealed; a value stored in the clear earlier still reads.
std::optional<std::u16string> StoredForm(uint32_t id, std::u16string_view text) {
  if (!IsCredentialProperty(id)) return std::u16string(text);
  return platform::ProtectText(text);
}

std::u16string ClearForm(uint32_t id, std::u16string stored) {
  if (!IsCredentialProperty(id)) return stored;
  std::optional<std::u16string> clear = platform::UnprotectText(stored);
  return clear ? std::move(*clear) : std::move(stored);
}

}  // namespace

// Kept for the whole process, like the queue threads that may still take it while it ends.
CvoCriticalSection& CClientSettings::ModifiedLock() {
  static CvoCriticalSection* const lock = new CvoCriticalSection();
  return *lock;
}

CClientSettings::CClientSettings(std::u16string_view app_id)
    : app_name_(SanitizeName(app_id)), config_path_(ConfigKeyPathOf(app_id)) {
  for (const PropertyDescriptor& row : PropertyTable()) index_.emplace(row.id, &row);
  UserRegistry().CreateKey(config_path_);
}

const PropertyDescriptor* CClientSettings::FindProperty(uint32_t id) const {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : found->second;
}

std::u16string CClientSettings::KeyPath(const PropertyDescriptor& row,
                                        std::u16string_view subfolder) const {
  std::u16string path = config_path_ + u"\\" + row.folder;
  if (!subfolder.empty()) path += u"\\" + EncodeSubfolder(subfolder);
  return path;
}

uint32_t CClientSettings::ReadText(uint32_t id, std::u16string* text,
                                   std::u16string_view subfolder) const {
  const PropertyDescriptor* row = FindProperty(id);
  if (row == nullptr) return kSettingsUnknownId;
  if (!IsComplete(*row)) return kSettingsInvalidData;
  const Registry registry = UserRegistry();
  const std::u16string key = KeyPath(*row, subfolder);
  if (row->type == PropertyType::kString) {
    std::u16string stored;
    if (!Ok(registry.GetString(key, row->value_name, &stored))) return kSettingsRegistryFailed;
    *text = ClearForm(id, std::move(stored));
    return kSettingsOk;
  }
  uint32_t number = 0;
  if (!Ok(registry.GetDword(key, row->value_name, &number))) return kSettingsRegistryFailed;
  *text = DecimalText(number);
  return kSettingsOk;
}

uint32_t CClientSettings::DefaultText(uint32_t id, std::u16string* text) const {
  const PropertyDescriptor* row = FindProperty(id);
  if (row == nullptr) return kSettingsUnknownId;
  if (!row->has_default) return kSettingsInvalidData;
  switch (row->type) {
    case PropertyType::kBoolean:
      *text = row->number != 0 ? u"1" : u"0";
      break;
    case PropertyType::kInteger:
      *text = DecimalText(row->number);
      break;
    case PropertyType::kString:
      if (row->text == nullptr) return kSettingsInvalidData;
      *text = row->text;
      break;
  }
  return kSettingsOk;
}

std::u16string CClientSettings::GetText(uint32_t id) const {
  std::u16string text;
  if (ReadText(id, &text) == kSettingsOk) return text;
  text.clear();
  if (DefaultText(id, &text) == kSettingsOk) return text;
  return std::u16string();
}

uint32_t CClientSettings::GetNumber(uint32_t id) const { return ReadNumber(id, UserRegistry()); }

uint32_t CClientSettings::GetRecentNumber(uint32_t id) const {
  return ReadNumber(id, Registry(RegistryHive::kCurrentUser, kPerCallSettingAge));
}

uint32_t CClientSettings::ReadNumber(uint32_t id, const platform::Registry& registry) const {
  const PropertyDescriptor* row = FindProperty(id);
  if (row == nullptr || row->type == PropertyType::kString) return 0;
  uint32_t number = 0;
  if (IsComplete(*row) && Ok(registry.GetDword(KeyPath(*row, {}), row->value_name, &number))) {
    return number;
  }
  if (!row->has_default) return 0;
  return row->type == PropertyType::kBoolean ? (row->number != 0 ? 1 : 0) : row->number;
}

uint32_t CClientSettings::Validate(uint32_t id, const char16_t* text_pointer) const {
  if (text_pointer == nullptr) return kSettingsInvalidData;
  const PropertyDescriptor* row = FindProperty(id);
  if (row == nullptr) return kSettingsUnknownId;
  const std::u16string_view text(text_pointer);
  const PropertyRange range = row->range;
  const bool unbounded = range.min == 0 && range.max == 0;
  switch (row->type) {
    case PropertyType::kBoolean:
      return text == u"0" || text == u"1" ? kSettingsOk : kSettingsNotBoolean;
    case PropertyType::kInteger: {
      for (const char16_t c : text) {
        if (!IsDigit(c)) return kSettingsInvalidData;
      }
      if (unbounded) return kSettingsOk;
      if (text.empty()) return kSettingsValueRequired;
      const uint32_t number = ToUnsigned(text);
      if (number == kConversionOverflow) return kSettingsAboveMaximum;
      uint32_t result = kSettingsOk;
      if (range.min != 0 && static_cast<uint32_t>(range.min) > number)
        result = kSettingsBelowMinimum;
      if (range.max != 0 && static_cast<uint32_t>(range.max) < number)
        result = kSettingsAboveMaximum;
      return result;
    }
    case PropertyType::kString: {
      if (unbounded) return kSettingsOk;
      const auto length = static_cast<int64_t>(text.size());
      uint32_t result = kSettingsOk;
      if (length < range.min)
        result = text.empty() ? kSettingsValueRequired : kSettingsBelowMinimum;
      if (range.max != 0 && length > range.max) result = kSettingsAboveMaximum;
      return result;
    }
  }
  return kSettingsInvalidData;
}

bool CClientSettings::Differs(uint32_t id, std::u16string_view text,
                              std::u16string_view subfolder) const {
  std::u16string stored;
  if (ReadText(id, &stored, subfolder) != kSettingsOk) return true;
  return stored != text;
}

uint32_t CClientSettings::SetValue(uint32_t id, const char16_t* text) {
  if (GetDisplayMode(id) == kDisplayOnly) return kSettingsDisplayOnly;
  if (text == nullptr) return kSettingsInvalidData;
  if (!Differs(id, text)) return kSettingsOk;
  const uint32_t invalid = Validate(id, text);
  if (invalid != kSettingsOk) return invalid;
  if (id == kPropRegistrationCode) return kSettingsOk;  // accepted, never stored
  return WriteRecorded(id, text, id < kFirstLocalPropertyId);
}

uint32_t CClientSettings::StoreChecked(uint32_t id, std::u16string_view text, bool record) {
  if (GetDisplayMode(id) == kDisplayOnly) return kSettingsDisplayOnly;
  if (!Differs(id, text)) return kSettingsOk;
  const std::u16string terminated(text);
  const uint32_t invalid = Validate(id, terminated.c_str());
  if (invalid != kSettingsOk) return invalid;
  return WriteRecorded(id, text, record);
}

uint32_t CClientSettings::WriteRecorded(uint32_t id, std::u16string_view text, bool record) {
  if (!record) return WriteValue(id, text);
  CvoAutoLock lock(&ModifiedLock());
  const std::u16string entry = ModifiedPath() + u"\\" + DecimalText(id);
  const KeySnapshot before = TakeSnapshot(entry);
  if (!RecordModified(id, text)) return kSettingsNotRecorded;
  const uint32_t written = WriteValue(id, text);
  if (written != kSettingsOk) RestoreSnapshot(entry, before);
  return written;
}

uint32_t CClientSettings::WriteValue(uint32_t id, std::u16string_view text,
                                     std::u16string_view subfolder) {
  if (!Differs(id, text, subfolder)) return kSettingsOk;
  const PropertyDescriptor* row = FindProperty(id);
  if (row == nullptr) return kSettingsUnknownId;
  if (!IsComplete(*row)) return kSettingsInvalidData;
  const Registry registry = UserRegistry();
  const std::u16string key = KeyPath(*row, subfolder);
  registry.CreateKey(key);
  uint32_t result = kSettingsOk;
  switch (row->type) {
    case PropertyType::kBoolean:
      if (text.size() != 1) {
        result = kSettingsNotBoolean;
      } else if (!Ok(registry.SetDword(key, row->value_name, text[0] == u'0' ? 0 : 1))) {
        result = kSettingsRegistryFailed;
      }
      break;
    case PropertyType::kInteger: {
      const uint32_t number = ToUnsigned(text);
      if (number == kConversionOverflow) {
        result = kSettingsAboveMaximum;
      } else if (!Ok(registry.SetDword(key, row->value_name, number))) {
        result = kSettingsRegistryFailed;
      }
      break;
    }
    case PropertyType::kString: {
      const std::optional<std::u16string> stored = StoredForm(id, text);
      if (!stored || !Ok(registry.SetString(key, row->value_name, *stored))) {
        result = kSettingsRegistryFailed;
      }
      break;
    }
  }
  if (result == kSettingsOk && change_callback_ != nullptr) {
    const std::u16string terminated(text);
    change_callback_(id, row->type, terminated.c_str());
  }
  return result;
}

uint32_t CClientSettings::ApplyServerChange(uint32_t id, std::u16string_view text,
                                            std::u16string_view subfolder,
                                            std::u16string_view server_timestamp,
                                            int32_t display_mode) {
  const std::u16string stored = ReadTimestamp();
  if (stored.empty() || stored < server_timestamp) {
    UserRegistry().SetString(config_path_, kTimestampValue, server_timestamp);
  }
  if (id != kPropRegistrationCode) {
    const uint32_t written = WriteValue(id, text, subfolder);
    if (written != kSettingsOk) return written;
  }
  return SetDisplayMode(id, display_mode, subfolder);
}

int32_t CClientSettings::GetDisplayMode(uint32_t id) const {
  const PropertyDescriptor* row = FindProperty(id);
  if (row == nullptr || !IsComplete(*row)) return 0;
  uint32_t mode = 0;
  const std::u16string name = std::u16string(row->value_name) + std::u16string(kDisplayModeSuffix);
  if (!Ok(UserRegistry().GetDword(KeyPath(*row, {}), name, &mode))) return 0;
  return static_cast<int32_t>(mode);
}

uint32_t CClientSettings::SetDisplayMode(uint32_t id, int32_t mode, std::u16string_view subfolder) {
  const PropertyDescriptor* row = FindProperty(id);
  if (row == nullptr) return kSettingsUnknownId;
  if (!IsComplete(*row)) return kSettingsInvalidData;
  const Registry registry = UserRegistry();
  const std::u16string key = KeyPath(*row, subfolder);
  registry.CreateKey(key);
  const std::u16string name = std::u16string(row->value_name) + std::u16string(kDisplayModeSuffix);
  if (!Ok(registry.SetDword(key, name, static_cast<uint32_t>(mode)))) {
    return kSettingsRegistryFailed;
  }
  return kSettingsOk;
}

std::u16string CClientSettings::ReadTimestamp() const {
  std::u16string text;
  if (!Ok(UserRegistry().GetString(config_path_, kTimestampValue, &text))) return std::u16string();
  return text;
}

bool CClientSettings::IsConfigured() const {
  for (const uint32_t id : {kPropServerName, kPropServerPort, kPropUserName, kPropActivationCode}) {
    std::u16string text;
    if (ReadText(id, &text) != kSettingsOk || text.empty()) return false;
  }
  return true;
}

bool CClientSettings::RecordModified(uint32_t id, std::u16string_view text) {
  CvoAutoLock lock(&ModifiedLock());
  const Registry registry = UserRegistry();
  const std::u16string entry = ModifiedPath() + u"\\" + DecimalText(id);
  const std::optional<std::u16string> stored = StoredForm(id, text);
  if (stored && Ok(registry.CreateKey(entry)) && Ok(registry.SetDword(entry, kPropIdValue, id)) &&
      Ok(registry.SetString(entry, kValueValue, *stored))) {
    return true;
  }
  registry.DeleteTree(entry);
  return false;
}

void CClientSettings::MarkConnectionModified() {
  for (const uint32_t id : {kPropServerName, kPropServerPort, kPropCompanyId}) {
    std::u16string text;
    if (ReadText(id, &text) == kSettingsOk) RecordModified(id, text);
  }
}

bool CClientSettings::CollectChangeSet(std::vector<ChangeRecord>* records) {
  CvoAutoLock lock(&ModifiedLock());
  records->clear();
  const Registry registry = UserRegistry();
  const std::u16string modified = ModifiedPath();
  std::vector<std::u16string> names;
  registry.ListSubKeys(modified, &names);
  for (const std::u16string& name : names) {
    const std::u16string entry = SubKey(modified, name);
    uint32_t id = 0;
    registry.GetDword(entry, kPropIdValue, &id);
    if (id == 0) {
      registry.DeleteTree(entry);
      continue;
    }
    if (id == kPropDomain) continue;  // the domain stays on the device
    ChangeRecord record;
    record.id = id;
    std::u16string value;
    if (Ok(registry.GetString(entry, kValueValue, &value))) record.value = ClearForm(id, value);
    registry.GetString(entry, kFolderValue, &record.subfolder);
    records->push_back(std::move(record));
  }
  return true;
}

void CClientSettings::ClearModified() {
  CvoAutoLock lock(&ModifiedLock());
  const Registry registry = UserRegistry();
  const std::u16string modified = ModifiedPath();
  std::vector<std::u16string> names;
  if (!Ok(registry.ListSubKeys(modified, &names))) return;
  for (const std::u16string& name : names) registry.DeleteTree(SubKey(modified, name));
}

bool CClientSettings::ClearAll() {
  CvoAutoLock lock(&ModifiedLock());
  const Registry registry = UserRegistry();
  registry.SetString(config_path_, kTimestampValue, u"");
  std::vector<std::u16string> names;
  if (!Ok(registry.ListSubKeys(config_path_, &names))) return false;
  bool result = true;
  for (const std::u16string& name : names) {
    if (!Ok(registry.DeleteTree(config_path_ + u"\\" + name))) result = false;
  }
  return result;
}

bool CClientSettings::ResetToDefaults() {
  static constexpr uint32_t kKept[] = {kPropServerName,
                                       kPropServerPort,
                                       kPropCompanyId,
                                       kPropUserName,
                                       kPropActivationCode,
                                       kPropServerVerificationKey,
                                       kPropAutoRegistrationHint,
                                       kPropRestoreState,
                                       kPropRestoreReasonMsg,
                                       kPropUrlPrefix,
                                       kPropUseHttps,
                                       kPropAppSupportKta,
                                       kPropAppSupportPwdPol,
                                       kPropAppSupportCallable,
                                       kPropZarnSdkVersion,
                                       kPropAppVersion};
  std::vector<std::pair<uint32_t, std::u16string>> kept;
  for (const uint32_t id : kKept) kept.emplace_back(id, GetText(id));
  const std::u16string model = GetText(kPropModel);

  bool result = ClearAll();
  for (const auto& [id, text] : kept) {
    if (WriteValue(id, text) != kSettingsOk) result = false;
  }
  StoreChecked(kPropClientCwVersion, kClientVersionText, true);
  if (StoreChecked(kPropModel, model, true) != kSettingsOk) result = false;
  return result;
}

}  // namespace vo
