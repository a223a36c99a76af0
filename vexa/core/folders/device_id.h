#pragma once

#include <string>

#include "vexa/core/text/vo_string.h"

namespace vo {

// The device's id: 32 lower-case hex digits made once and kept as "DeviceID" under the current
// user's "software\Quorvane\Messaging Client" key, then, when an application id is set, "__" and
// the id (or "_" and the id when the application gave a prefix and its id holds "__"). Empty
// when the digits cannot be stored. Two threads never make two ids.
std::u16string ComposeDeviceId();
void GetDeviceId(CvoString* out);

}  // namespace vo
