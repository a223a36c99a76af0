#pragma once

#include <cstdint>

namespace lumtrail {

// The id of the live device of that name, on a new connection; 0 for a null name or when the
// lookup fails (a database failure is printed on the debugger output).
int32_t LookupDeviceId(const char16_t* device_name);

}  // namespace lumtrail
