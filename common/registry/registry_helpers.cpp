#include "common/registry/registry_helpers.h"

#include <string>
#include <vector>

namespace {

using platform::Registry;
using platform::RegistryValue;
using platform::SystemError;

constexpr size_t kDwordBytes = 4;
constexpr uint32_t kTrue = 1;
constexpr uint32_t kFalse = 0;
constexpr char16_t kKeySeparator = u'\\';

std::u16string_view ViewOf(const char16_t* text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

bool Query(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
           RegistryValue* value) {
  return Registry(root).QueryValue(ViewOf(key_path), ViewOf(value_name), value) ==
         SystemError::kSuccess;
}

bool ReadDword(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
               uint32_t* value) {
  RegistryValue stored;
  if (!Query(root, key_path, value_name, &stored) || stored.data.size() > kDwordBytes) {
    return false;
  }
  *value = static_cast<uint32_t>(platform::RegistryNumber(stored.data));
  return true;
}

// The text of a value read whole, ending at its first zero character or at its end.
bool ReadText(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
              size_t most_bytes, CWideString& out) {
  RegistryValue stored;
  if (!Query(root, key_path, value_name, &stored) || stored.data.size() > most_bytes) {
    return false;
  }
  out = CWideString(std::u16string_view(platform::RegistryText(stored.data)));
  return true;
}

bool ReadAnyText(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                 CWideString& out) {
  return ReadText(root, key_path, value_name, SIZE_MAX, out);
}

}  // namespace

bool ReadRegistryDword(const char16_t* key_path, const char16_t* value_name, uint32_t* value,
                       RegistryRoot root) {
  return ReadDword(root, key_path, value_name, value);
}

bool ReadRegistryString(const char16_t* key_path, const char16_t* value_name, CWideString& out,
                        RegistryRoot root) {
  return ReadText(root, key_path, value_name, kRegistryStringBufferBytes, out);
}

void ReadRegistryStringValue(CWideString& out, RegistryRoot root, const char16_t* key_path,
                             const char16_t* value_name) {
  if (!ReadAnyText(root, key_path, value_name, out)) out.Empty();
}

bool TryReadRegistryDword(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                          uint32_t* value) {
  return ReadDword(root, key_path, value_name, value);
}

bool TryReadRegistryString(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                           CWideString& out) {
  return ReadAnyText(root, key_path, value_name, out);
}

bool TryReadRegistryBool(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                         bool* flag) {
  uint32_t value = 0;
  if (!ReadDword(root, key_path, value_name, &value)) return false;
  *flag = value != 0;
  return true;
}

bool ReadRegistryDwordWithDefault(RegistryRoot root, const char16_t* key_path,
                                  const char16_t* value_name, uint32_t default_value,
                                  uint32_t* out) {
  if (ReadDword(root, key_path, value_name, out)) return true;
  *out = default_value;
  return false;
}

bool ReadRegistryStringWithDefault(RegistryRoot root, const char16_t* key_path,
                                   const char16_t* value_name, const CWideString& default_value,
                                   CWideString& out) {
  if (ReadAnyText(root, key_path, value_name, out)) return true;
  out = default_value;
  return false;
}

bool ReadRegistryBoolWithDefault(RegistryRoot root, const char16_t* key_path,
                                 const char16_t* value_name, bool default_value, bool* out) {
  if (TryReadRegistryBool(root, key_path, value_name, out)) return true;
  *out = default_value;
  return false;
}

uint32_t ReadRegistryDwordOrDefault(RegistryRoot root, const char16_t* key_path,
                                    const char16_t* value_name, uint32_t default_value) {
  uint32_t value = 0;
  return ReadDword(root, key_path, value_name, &value) ? value : default_value;
}

CWideString ReadRegistryStringOrDefault(RegistryRoot root, const char16_t* key_path,
                                        const char16_t* value_name, const char16_t* default_value) {
  CWideString value;
  if (ReadAnyText(root, key_path, value_name, value)) return value;
  return CWideString(default_value);
}

bool ReadRegistryBoolOrDefault(RegistryRoot root, const char16_t* key_path,
                               const char16_t* value_name, bool default_value) {
  bool flag = false;
  return TryReadRegistryBool(root, key_path, value_name, &flag) ? flag : default_value;
}

bool WriteRegistryDword(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                        uint32_t value) {
  return Registry(root).SetDword(ViewOf(key_path), ViewOf(value_name), value) ==
         SystemError::kSuccess;
}

bool WriteRegistryBool(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                       bool flag) {
  return WriteRegistryDword(root, key_path, value_name, flag ? kTrue : kFalse);
}

bool WriteRegistryString(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                         const CWideString& value) {
  return Registry(root).SetString(ViewOf(key_path), ViewOf(value_name), value.View()) ==
         SystemError::kSuccess;
}

bool RegistryKeyExists(RegistryRoot root, const char16_t* key_path) {
  return Registry(root).KeyExists(ViewOf(key_path)) == SystemError::kSuccess;
}

bool DeleteRegistryValue(RegistryRoot root, const char16_t* key_path, const char16_t* value_name) {
  return Registry(root).DeleteValue(ViewOf(key_path), ViewOf(value_name)) == SystemError::kSuccess;
}

bool DeleteRegistryKey(RegistryRoot root, const char16_t* key_path) {
  return Registry(root).DeleteKey(ViewOf(key_path)) == SystemError::kSuccess;
}

bool DeleteRegistryKeyTree(RegistryRoot root, const char16_t* key_path) {
  // The whole tree goes in one step, so a failure leaves it as it was.
  if (ViewOf(key_path).empty()) return false;
  return Registry(root).DeleteTree(ViewOf(key_path)) == SystemError::kSuccess;
}

bool CreateRegistrySubKey(RegistryRoot root, const char16_t* parent_path, const char16_t* sub_key) {
  const Registry registry(root);
  if (registry.KeyExists(ViewOf(parent_path)) != SystemError::kSuccess) return false;
  std::u16string path(ViewOf(parent_path));
  path.push_back(kKeySeparator);
  path.append(ViewOf(sub_key));
  return registry.CreateKey(path) == SystemError::kSuccess;
}

CWideStringList EnumRegistrySubKeys(RegistryRoot root, const char16_t* key_path) {
  CWideStringList list;
  std::vector<std::u16string> names;
  if (Registry(root).ListSubKeys(ViewOf(key_path), &names) != SystemError::kSuccess) return list;
  for (const std::u16string& name : names) {
    if (list.AddTail(CWideString(std::u16string_view(name))) != kCommonOk) break;
  }
  return list;
}
