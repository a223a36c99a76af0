#include "platform/system_error.h"

#include <cerrno>
#include <iterator>

namespace platform {
namespace {

struct ErrnoMapping {
  int errno_value;
  SystemError error;
};

// The one table from errno to the Windows numbering.
constexpr ErrnoMapping kErrnoTable[] = {
    {0, SystemError::kSuccess},
    {EPERM, SystemError::kAccessDenied},
    {ENOENT, SystemError::kFileNotFound},
    {ESRCH, SystemError::kNotFound},
    {EINTR, SystemError::kGenFailure},
    {EIO, SystemError::kIoDevice},
    {ENXIO, SystemError::kDeviceNotConnected},
    {E2BIG, SystemError::kInvalidParameter},
    {EBADF, SystemError::kInvalidHandle},
    {EAGAIN, SystemError::kLockViolation},
    {ENOMEM, SystemError::kNotEnoughMemory},
    {EACCES, SystemError::kAccessDenied},
    {EFAULT, SystemError::kInvalidParameter},
    {EBUSY, SystemError::kBusy},
    {EEXIST, SystemError::kFileExists},
    {EXDEV, SystemError::kNotSupported},
    {ENODEV, SystemError::kNotReady},
    {ENOTDIR, SystemError::kPathNotFound},
    {EISDIR, SystemError::kDirectory},
    {EINVAL, SystemError::kInvalidParameter},
    {ENFILE, SystemError::kTooManyOpenFiles},
    {EMFILE, SystemError::kTooManyOpenFiles},
    {EFBIG, SystemError::kDiskFull},
    {ENOSPC, SystemError::kDiskFull},
    {ESPIPE, SystemError::kSeek},
    {EROFS, SystemError::kWriteProtect},
    {EPIPE, SystemError::kBrokenPipe},
    {ENAMETOOLONG, SystemError::kFilenameTooLong},
    {ENOSYS, SystemError::kInvalidFunction},
    {ENOTEMPTY, SystemError::kDirNotEmpty},
    {ELOOP, SystemError::kInvalidName},
    {EDQUOT, SystemError::kDiskFull},
    {ESTALE, SystemError::kUnexpectedNetError},
    {ETIMEDOUT, SystemError::kTimeout},
    {ECONNREFUSED, SystemError::kConnectionRefused},
    {ENOMEDIUM, SystemError::kNoMediaInDrive},
    {EOPNOTSUPP, SystemError::kNotSupported},
};

}  // namespace

SystemError SystemErrorFromErrno(int errno_value) {
  for (const ErrnoMapping& mapping : kErrnoTable) {
    if (mapping.errno_value == errno_value) return mapping.error;
  }
  return SystemError::kGenFailure;
}

SystemError LastSystemError() { return SystemErrorFromErrno(errno); }

bool IsTransientSystemError(int errno_value) {
  switch (errno_value) {
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case ESTALE:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

}  // namespace platform
