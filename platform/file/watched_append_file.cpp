#include "platform/file/watched_append_file.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// What can part a name from the file: a removal or a replacement (both change its links), a
// move away, and the end of the file.
constexpr uint32_t kNameNotices = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr size_t kNoticeBytes = 4096;

}  // namespace

bool WatchedAppendFile::Open(const std::filesystem::path& path) {
  Close();
  if (!file_.Open(path)) return false;
  path_ = path;
  notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The notices must be about the file just opened, not one that took its name meanwhile.
  if (notices_ >= 0 &&
      (::inotify_add_watch(notices_, path.c_str(), kNameNotices) < 0 || !file_.IsNamedBy(path))) {
    ::close(notices_);
    notices_ = -1;
  }
  return true;
}

void WatchedAppendFile::Close() {
  if (notices_ >= 0) ::close(notices_);
  notices_ = -1;
  file_.Close();
}

bool WatchedAppendFile::StillNamed() {
  if (!file_.IsOpen()) return false;
  if (notices_ < 0) return file_.IsNamedBy(path_);
  alignas(inotify_event) char notices[kNoticeBytes];
  const ssize_t got = ::read(notices_, notices, sizeof notices);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  // Something happened to the file (a change of its mode is a notice too): a look tells what.
  return file_.IsNamedBy(path_);
}

}  // namespace platform
