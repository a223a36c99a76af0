#include "platform/file/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>

namespace platform {

SystemError FreeSpaceOf(const std::filesystem::path& path, FreeSpace* space) {
  struct statvfs volume {};
  int rc = 0;
  do {
    rc = ::statvfs(path.c_str(), &volume);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return LastSystemError();
  const uint64_t block = volume.f_frsize;
  space->capacity = static_cast<uint64_t>(volume.f_blocks) * block;
  space->free = static_cast<uint64_t>(volume.f_bfree) * block;
  space->available = static_cast<uint64_t>(volume.f_bavail) * block;
  return SystemError::kSuccess;
}

}  // namespace platform
