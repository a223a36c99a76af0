#include "vexa/core/registry/registry_values.h"

#include "common/registry/registry_helpers.h"
#include "common/text/wide_string.h"

namespace vo {
namespace {

std::u16string Terminated(std::u16string_view text) { return std::u16string(text); }

}  // namespace

bool RegReadStringValue(RegRoot root, std::u16string_view key, std::u16string_view name,
                        std::u16string* out) {
  CWideString text;
  if (!TryReadRegistryString(root, Terminated(key).c_str(), Terminated(name).c_str(), text)) {
    return false;
  }
  out->assign(text.View());
  return true;
}

bool RegReadDwordValue(RegRoot root, std::u16string_view key, std::u16string_view name,
                       uint32_t* out) {
  return TryReadRegistryDword(root, Terminated(key).c_str(), Terminated(name).c_str(), out);
}

bool RegReadBoolValue(RegRoot root, std::u16string_view key, std::u16string_view name, bool* out) {
  return TryReadRegistryBool(root, Terminated(key).c_str(), Terminated(name).c_str(), out);
}

bool RegReadBoolValueWithDefault(RegRoot root, std::u16string_view key, std::u16string_view name,
                                 bool default_value, bool* out) {
  return ReadRegistryBoolWithDefault(root, Terminated(key).c_str(), Terminated(name).c_str(),
                                     default_value, out);
}

bool RegCreateSubKey(RegRoot root, std::u16string_view key, std::u16string_view sub_key) {
  const platform::Registry registry(root);
  if (registry.KeyExists(key) != platform::SystemError::kSuccess) return false;
  std::u16string path(key);
  if (!path.empty() && !sub_key.empty()) path += u'\\';
  path += sub_key;
  return registry.CreateKey(path) == platform::SystemError::kSuccess;
}

bool RegDeleteValue(RegRoot root, std::u16string_view key, std::u16string_view name) {
  return DeleteRegistryValue(root, Terminated(key).c_str(), Terminated(name).c_str());
}

bool RegWriteStringValue(RegRoot root, std::u16string_view key, std::u16string_view name,
                         std::u16string_view value) {
  return WriteRegistryString(root, Terminated(key).c_str(), Terminated(name).c_str(),
                             CWideString(value));
}

bool RegWriteDwordValue(RegRoot root, std::u16string_view key, std::u16string_view name,
                        uint32_t value) {
  return WriteRegistryDword(root, Terminated(key).c_str(), Terminated(name).c_str(), value);
}

}  // namespace vo
