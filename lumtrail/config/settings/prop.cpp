#include "lumtrail/config/settings/prop.h"

#include "lumtrail/config/config.h"
#include "lumtrail/config/settings/prop_cipher.h"
#include "lumtrail/db/value/exceptions.h"

namespace com_Telmora_Corrowin {
namespace {

constexpr char16_t kFalseText[] = u"0";
constexpr char16_t kTrueText[] = u"1";

std::u16string IntText(int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

CProp::CProp(int32_t prop_id, int32_t config_id, bool cached)
    : propId_(prop_id),
      configId_(config_id),
      definition_(&CConfig::GetInstance()->GetPropDef(prop_id)),
      cached_(cached) {}

void CProp::CheckType(int32_t type) const {
  if (definition_->type != type) throw CArgumentException(u"Invalid property type.");
}

void CProp::ReadIfNeeded() {
  if (!cached_ || !loaded_) Load();
}

std::u16string CProp::ValueAsText() const {
  switch (definition_->type) {
    case kPropTypeBool:
      return boolValue_ ? kTrueText : kFalseText;
    case kPropTypeInt:
      return IntText(intValue_);
    case kPropTypeString:
      return textValue_;
    default:
      return std::u16string();
  }
}

void CProp::AssignText(const std::u16string& text) {
  switch (definition_->type) {
    case kPropTypeBool:
      boolValue_ = text != kFalseText;
      break;
    case kPropTypeInt:
      intValue_ = ParseLeadingInt(text);
      break;
    case kPropTypeString:
      textValue_ = text;
      break;
    default:
      break;
  }
  loaded_ = true;
}

void CProp::AssignStored(const StoredValue& value) {
  AssignText(value.text);
  lastUpdate_ = value.lastUpdate;
  displayMode_ = value.displayMode;
}

void CProp::Load() {
  StoredValue stored;
  if (CConfig::GetInstance()->Tables().Values().ReadValue(propId_, configId_, stored)) {
    if (definition_->encrypted) stored.text = DecryptPropValue(stored.text);
    AssignStored(stored);
    return;
  }
  AssignText(definition_->initialValue);
  displayMode_ = definition_->initialDisplayMode;
  SaveOrForget();
}

void CProp::Save() {
  std::u16string text = ValueAsText();
  if (definition_->encrypted) text = EncryptPropValue(text);
  CConfig::GetInstance()->Tables().Values().WriteValue(propId_, configId_, text, lastUpdate_,
                                                       displayMode_);
}

void CProp::SaveOrForget() {
  try {
    Save();
  } catch (...) {
    loaded_ = false;
    throw;
  }
}

template <typename T, typename Equal, typename Store>
void CProp::SetValue(const T& value, Equal equal, Store store) {
  ReadIfNeeded();
  if (equal(value)) return;
  store(value);
  loaded_ = true;
  SaveOrForget();
}

bool CProp::GetBool() {
  CheckType(kPropTypeBool);
  ReadIfNeeded();
  return boolValue_;
}

int32_t CProp::GetInt() {
  CheckType(kPropTypeInt);
  ReadIfNeeded();
  return intValue_;
}

std::u16string CProp::GetString() {
  CheckType(kPropTypeString);
  ReadIfNeeded();
  return textValue_;
}

void CProp::SetBool(bool value) {
  CheckType(kPropTypeBool);
  SetValue(
      value, [&](bool v) { return v == boolValue_; }, [&](bool v) { boolValue_ = v; });
}

void CProp::SetInt(int32_t value) {
  CheckType(kPropTypeInt);
  ValidateInt(*definition_, value);
  SetValue(
      value, [&](int32_t v) { return v == intValue_; }, [&](int32_t v) { intValue_ = v; });
}

void CProp::SetString(const std::u16string& value) {
  CheckType(kPropTypeString);
  ValidateString(*definition_, value);
  SetValue(
      value, [&](const std::u16string& v) { return v == textValue_; },
      [&](const std::u16string& v) { textValue_ = v; });
}

std::u16string CProp::GetValueText() {
  ReadIfNeeded();
  return ValueAsText();
}

void CProp::SetValueText(const std::u16string& text) {
  switch (definition_->type) {
    case kPropTypeBool:
      SetBool(text != kFalseText);
      break;
    case kPropTypeInt:
      SetInt(ParseLeadingInt(text));
      break;
    case kPropTypeString:
      SetString(text);
      break;
    default:
      break;
  }
}

void CProp::SetDisplayMode(int32_t mode) {
  ReadIfNeeded();
  displayMode_ = mode;
  SaveOrForget();
}

int32_t CProp::GetDisplayMode() {
  ReadIfNeeded();
  return displayMode_;
}

dbl::DateTime CProp::GetLastUpdate() {
  Load();
  return lastUpdate_;
}

CSubfolderProp::CSubfolderProp(int32_t prop_id, int32_t config_id, const std::u16string& subfolder,
                               bool cached)
    : CProp(prop_id, config_id, cached), subfolderName_(subfolder) {}

void CSubfolderProp::Load() {
  StoredValue stored;
  if (CConfig::GetInstance()->Tables().SubfolderValues().ReadValue(propId_, configId_,
                                                                   subfolderName_, stored)) {
    AssignStored(stored);
    return;
  }
  AssignText(definition_->initialValue);
  displayMode_ = definition_->initialDisplayMode;
  SaveOrForget();
}

void CSubfolderProp::Save() {
  CConfig::GetInstance()->Tables().SubfolderValues().WriteValue(
      propId_, configId_, subfolderName_, ValueAsText(), lastUpdate_, displayMode_);
}

}  // namespace com_Telmora_Corrowin
