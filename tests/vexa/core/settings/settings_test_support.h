#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/temp_home.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/client_settings.h"

namespace vo::test {

inline const std::u16string kConfig = u"Software\\Quorvane\\VexaClientLib\\My_App_1\\Config";

// A fresh home with the application "My App.1" set, and raw access to its registry.
struct SettingsFixture {
  qv_test::TempHome home;
  CClientSettings settings{(SetApplicationId(u"My App.1"), u"My App.1")};
  platform::Registry registry{platform::RegistryHive::kCurrentUser};

  ~SettingsFixture() { SetApplicationId(u""); }

  bool Has(const std::u16string& key, const std::u16string& name) const {
    platform::RegistryValue value;
    return registry.QueryValue(kConfig + key, name, &value) == platform::SystemError::kSuccess;
  }
  std::u16string String(const std::u16string& key, const std::u16string& name) const {
    std::u16string text;
    registry.GetString(kConfig + key, name, &text);
    return text;
  }
  uint32_t Dword(const std::u16string& key, const std::u16string& name) const {
    uint32_t value = 0xDEADBEEF;
    registry.GetDword(kConfig + key, name, &value);
    return value;
  }
  bool KeyExists(const std::u16string& key) const {
    return registry.KeyExists(kConfig + key) == platform::SystemError::kSuccess;
  }
};

}  // namespace vo::test
