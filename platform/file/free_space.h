#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/system_error.h"

namespace platform {

// The room on the volume that holds a path, in bytes.
struct FreeSpace {
  uint64_t capacity = 0;   // the size of the volume
  uint64_t free = 0;       // unused, counting what only the administrator may take
  uint64_t available = 0;  // unused and open to the caller
};

// The room on the volume of path, which must exist.
SystemError FreeSpaceOf(const std::filesystem::path& path, FreeSpace* space);

}  // namespace platform
