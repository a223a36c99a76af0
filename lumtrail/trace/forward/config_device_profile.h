#pragma once

#include "lumtrail/trace/forward/domain_log.h"

namespace lumtrail {

// The configuration store's view of a device: its user from the device's settings and the
// properties from its effective values. A device id of 0 (no such device) has no settings, so
// it gets an empty user name and the properties' defaults.
class ConfigDeviceProfileSource : public DeviceProfileSource {
 public:
  DeviceProfile ReadDeviceProfile(int32_t device_id) override;
};

}  // namespace lumtrail
