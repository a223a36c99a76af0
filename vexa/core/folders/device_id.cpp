#include "vexa/core/folders/device_id.h"

#include <mutex>

#include "platform/registry/registry.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/settings_keys.h"

namespace vo {
namespace {

using platform::Registry;
using platform::RegistryHive;
using platform::SystemError;

constexpr std::u16string_view kDeviceIdValue = u"DeviceID";

std::u16string StoredOrNewDigits() {
  const Registry registry(RegistryHive::kCurrentUser);
  std::u16string digits;
  if (registry.GetString(kMessagingClientKey, kDeviceIdValue, &digits) == SystemError::kSuccess &&
      !digits.empty()) {
    return digits;
  }
  digits = CreateGuidText();
  if (digits.empty() || registry.CreateKey(kMessagingClientKey) != SystemError::kSuccess ||
      registry.SetString(kMessagingClientKey, kDeviceIdValue, digits) != SystemError::kSuccess) {
    return std::u16string();
  }
  return digits;
}

}  // namespace

std::u16string ComposeDeviceId() {
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  std::u16string id = StoredOrNewDigits();
  const std::u16string app_id = GetApplicationId();
  if (!app_id.empty()) {
    const bool prefixed =
        !GetApplicationPrefix().empty() && app_id.find(u"__") != std::u16string::npos;
    id += (prefixed ? u"_" : u"__") + app_id;
  }
  return id;
}

void GetDeviceId(CvoString* out) { *out = ComposeDeviceId(); }

}  // namespace vo
