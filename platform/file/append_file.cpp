#include "platform/file/append_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

constexpr mode_t kPrivateMode = 0600;

std::atomic<AppendSpace*> g_space{nullptr};

int OpenForAppend(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool AppendFile::Open(const std::filesystem::path& path) {
  Close();
  fd_ = OpenForAppend(path);
  if (fd_ < 0) return false;
  // Shared: every writer of the file may hold it; only a clean-up wants it alone. flock, unlike
  // fcntl locks, also conflicts between two opens inside one process.
  ::flock(fd_, LOCK_SH | LOCK_NB);
  return true;
}

void AppendFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t AppendFile::End() const {
  if (fd_ < 0) return -1;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool AppendFile::IsNamedBy(const std::filesystem::path& path) const {
  struct stat named {};
  struct stat held {};
  if (fd_ < 0 || ::stat(path.c_str(), &named) != 0 || ::fstat(fd_, &held) != 0) return false;
  return held.st_nlink > 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool AppendFile::Append(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (AppendSpace* space = g_space.load(std::memory_order_acquire);
      space != nullptr && !space->Fits(bytes.size())) {
    errno = ENOSPC;
    return false;
  }
  ssize_t written;
  do {
    written = ::write(fd_, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  return written >= 0 && static_cast<size_t>(written) == bytes.size();
}

bool AppendFile::Flush() { return fd_ >= 0 && ::fdatasync(fd_) == 0; }

bool TouchFile(const std::filesystem::path& path) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool FileIsUnheld(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return unheld;
}

void SetAppendSpaceForTesting(AppendSpace* space) {
  g_space.store(space, std::memory_order_release);
}

}  // namespace platform
