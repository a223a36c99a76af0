/*
 * Fills a DeviceProfile from two places: the user name from the device's settings, and the
 * application id, domain and security configuration as text from its property map.
 */
#include "lumtrail/trace/forward/config_device_profile.h"

#include "lumtrail/config/settings/device_property_map.h"
#include "lumtrail/config/settings/settings.h"

namespace lumtrail {
namespace {

enum DevicePropertyId : int32_t {
  kDomainProperty = 7,
  kSecurityConfProperty = 2900,
  kApplicationIdProperty = 2902,
};

}  // namespace

DeviceProfile ConfigDeviceProfileSource::ReadDeviceProfile(int32_t device_id) {
  const com_Telmora_Corrowin::DevicePropertyMap values(device_id);
  DeviceProfile profile;
  // Only the user name depends on a real device; the property lookups below also run for id 0.
  if (device_id != 0) {
    profile.user_name = com_Telmora_Corrowin::CDeviceSettings(device_id).GetUserName();
  }
  profile.application_id = values.Get(kApplicationIdProperty).GetText();
  profile.domain = values.Get(kDomainProperty).GetText();
  profile.security_conf = values.Get(kSecurityConfProperty).GetText();
  return profile;
}

}  // namespace lumtrail
