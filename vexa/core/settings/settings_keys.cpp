#include "vexa/core/settings/settings_keys.h"

#include "platform/library.h"
#include "platform/registry/registry.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

using platform::Registry;
using platform::RegistryHive;
using platform::SystemError;

std::optional<std::u16string> EnsureKey(std::u16string path) {
  const Registry registry(RegistryHive::kCurrentUser);
  if (registry.KeyExists(path) != SystemError::kSuccess) registry.CreateKey(path);
  return path;
}

std::optional<std::u16string> ChildOfConfig(std::u16string_view child) {
  const std::optional<std::u16string> config = GetConfigKeyPath();
  if (!config) return std::nullopt;
  return EnsureKey(*config + u"\\" + std::u16string(child));
}

}  // namespace

std::u16string ConfigKeyPathOf(std::u16string_view app_id) {
  return std::u16string(kLibraryKey) + u"\\" + SanitizeName(app_id) + u"\\Config";
}

std::optional<std::u16string> GetLibraryKeyPath() {
  const std::u16string app_id = GetApplicationId();
  if (app_id.empty()) return std::nullopt;
  return EnsureKey(std::u16string(kLibraryKey) + u"\\" + SanitizeName(app_id));
}

std::optional<std::u16string> GetConfigKeyPath() {
  const std::optional<std::u16string> library = GetLibraryKeyPath();
  if (!library) return std::nullopt;
  return EnsureKey(*library + u"\\Config");
}

std::optional<std::u16string> GetConnectionKeyPath() { return ChildOfConfig(u"Connection"); }
std::optional<std::u16string> GetAdvancedKeyPath() { return ChildOfConfig(u"Advanced"); }
std::optional<std::u16string> GetModifiedKeyPath() { return ChildOfConfig(u"Modified"); }

std::u16string EncodeSubfolder(std::u16string_view subfolder) {
  return ReplaceAllText(ReplaceAllText(std::u16string(subfolder), u"%", u"%25"), u"\\", u"%5C");
}

std::u16string GetAppPath() {
  std::u16string path;
  if (Registry(RegistryHive::kCurrentUser).GetString(kLibraryKey, u"AppPath", &path) ==
      SystemError::kSuccess) {
    return path;
  }
  const std::filesystem::path program = platform::ExecutablePath();
  if (program.empty()) return std::u16string();
  return WidePath(program.parent_path().string());
}

}  // namespace vo
