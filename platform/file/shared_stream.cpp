/*
 * Opens C streams whose descriptors carry an advisory flock, so the sharing binds only programs
 * that take the same lock. The order is open, lock, empty, wrap: contents are touched only once
 * the lock is held. The lock belongs to the open file, so closing the stream ends it.
 */
#include "platform/file/shared_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr mode_t kPrivateMode = 0600;

int LockOperation(StreamShare share) { return share == StreamShare::kNone ? LOCK_EX : LOCK_SH; }

// flock, unlike fcntl locks, also conflicts between two opens inside one process, as two table
// objects on one file must.
SystemError Lock(int fd, int operation) {
  // LOCK_NB makes a conflict return at once instead of waiting; only an interrupted call is
  // repeated.
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? SystemError::kSharingViolation : SystemErrorFromErrno(errno);
  }
  return SystemError::kSuccess;
}

int OpenFlags(StreamOpen how) {
  switch (how) {
    case StreamOpen::kRead:
      return O_RDONLY | O_CLOEXEC;
    case StreamOpen::kReadWrite:
      return O_RDWR | O_CLOEXEC;
    case StreamOpen::kCreate:
      // O_TRUNC is left out on purpose: it would empty the file before the lock is held, under a
      // holder that keeps this open out.
      return O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  }
  return O_RDWR | O_CLOEXEC;
}

}  // namespace

SystemError OpenSharedStream(const std::string& path, StreamOpen how, StreamShare share,
                             std::FILE** file) {
  *file = nullptr;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), OpenFlags(how), kPrivateMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return SystemErrorFromErrno(errno);
  SystemError error = Lock(fd, LockOperation(share));
  if (error == SystemError::kSuccess && how == StreamOpen::kCreate) {
    // fchmod also makes a file private that existed with wider permissions.
    if (::ftruncate(fd, 0) != 0 || ::fchmod(fd, kPrivateMode) != 0) {
      error = SystemErrorFromErrno(errno);
    }
  }
  if (error == SystemError::kSuccess) {
    *file = ::fdopen(fd, how == StreamOpen::kRead ? "rb" : "r+b");
    if (*file == nullptr) error = SystemErrorFromErrno(errno);
  }
  // Up to here the descriptor is still ours, as no stream took it over; the error is already
  // stored, so close cannot change it.
  if (error != SystemError::kSuccess) ::close(fd);
  return error;
}

SystemError HoldStreamAlone(std::FILE* file) { return Lock(::fileno(file), LOCK_EX); }

void ReleaseStreamAlone(std::FILE* file, StreamShare share) {
  Lock(::fileno(file), LockOperation(share));
}

SystemError SyncStream(std::FILE* file) {
  // fsync reaches only what the kernel has, so the stream's own buffer must be flushed first.
  if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) return SystemErrorFromErrno(errno);
  return SystemError::kSuccess;
}

}  // namespace platform
