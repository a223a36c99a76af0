/*
 * Changes names and permission bits through direct system calls, and turns a failure into a
 * SystemError straight after the failed call, before another one can replace errno.
 */
#include "platform/file/path_change.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

SystemError RemovePath(const std::filesystem::path& path) {
  // unlink does not follow a symbolic link, so a link to a folder loses only the link. When rmdir
  // was tried and failed too, its error is the one reported.
  if (::unlink(path.c_str()) == 0) return SystemError::kSuccess;
  // unlink refuses a folder with EISDIR; rmdir takes it when it is empty.
  if (errno == EISDIR && ::rmdir(path.c_str()) == 0) return SystemError::kSuccess;
  return LastSystemError();
}

SystemError RenamePath(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? SystemError::kSuccess : LastSystemError();
}

SystemError SetPathPermissions(const std::filesystem::path& path, std::filesystem::perms mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? SystemError::kSuccess
                                                               : LastSystemError();
}

}  // namespace platform
