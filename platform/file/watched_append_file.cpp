#include "platform/file/watched_append_file.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr mode_t kPrivateMode = 0600;
// What can part a name from the file: a removal or a replacement (both change its links), a
// move away, and the end of the file.
constexpr uint32_t kNameNotices = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr size_t kNoticeBytes = 4096;

}  // namespace

bool WatchedAppendFile::Open(const std::filesystem::path& path) {
  Close();
  do {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateMode);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return false;
  path_ = path;
  notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The notices must be about the file just opened, not one that took its name meanwhile.
  if (notices_ >= 0 &&
      (::inotify_add_watch(notices_, path.c_str(), kNameNotices) < 0 || !NameLeadsHere())) {
    ::close(notices_);
    notices_ = -1;
  }
  return true;
}

void WatchedAppendFile::Close() {
  if (notices_ >= 0) ::close(notices_);
  if (fd_ >= 0) ::close(fd_);
  notices_ = -1;
  fd_ = -1;
}

bool WatchedAppendFile::StillNamed() {
  if (fd_ < 0) return false;
  if (notices_ < 0) return NameLeadsHere();
  alignas(inotify_event) char notices[kNoticeBytes];
  const ssize_t got = ::read(notices_, notices, sizeof notices);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  // Something happened to the file (a change of its mode is a notice too): a look tells what.
  return NameLeadsHere();
}

bool WatchedAppendFile::NameLeadsHere() const {
  struct stat named {};
  struct stat held {};
  if (::stat(path_.c_str(), &named) != 0 || ::fstat(fd_, &held) != 0) return false;
  return held.st_nlink > 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

int64_t WatchedAppendFile::End() const {
  if (fd_ < 0) return -1;
  return static_cast<int64_t>(::lseek(fd_, 0, SEEK_END));
}

bool WatchedAppendFile::Append(std::string_view bytes) {
  if (fd_ < 0) return false;
  ssize_t written;
  do {
    written = ::write(fd_, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  return written >= 0 && static_cast<size_t>(written) == bytes.size();
}

}  // namespace platform
