#pragma once

#include <cstdint>

namespace platform {

// Numbered system errors as callers of the libraries see them: the Windows numbering, which
// stored state and peers rely on. Only the codes that some caller tests for are named here.
enum class SystemError : uint32_t {
  kSuccess = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidData = 13,
  kOutOfMemory = 14,
  kInvalidDrive = 15,
  kWriteProtect = 19,
  kNotReady = 21,
  kCrc = 23,
  kSeek = 25,
  kWriteFault = 29,
  kReadFault = 30,
  kGenFailure = 31,
  kSharingViolation = 32,
  kLockViolation = 33,
  kHandleEof = 38,
  kHandleDiskFull = 39,
  kNotSupported = 50,
  kBadNetPath = 53,
  kNetworkBusy = 54,
  kUnexpectedNetError = 59,
  kFileExists = 80,
  kCannotMake = 82,
  kInvalidParameter = 87,
  kBrokenPipe = 109,
  kDiskFull = 112,
  kInsufficientBuffer = 122,
  kInvalidName = 123,
  kDirNotEmpty = 145,
  kBusy = 170,
  kAlreadyExists = 183,
  kFilenameTooLong = 206,
  kMoreData = 234,
  kNoMoreItems = 259,
  kDirectory = 267,
  kTimeout = 1460,
  kDeviceNotConnected = 1167,
  kNoMediaInDrive = 1112,
  kIoDevice = 1117,
  kConnectionRefused = 1225,
  kNotFound = 1168,
};

// The Windows number for an errno value; unknown values give kGenFailure.
SystemError SystemErrorFromErrno(int errno_value);

// The Windows number of the calling thread's last errno.
SystemError LastSystemError();

// True for the errors that may pass if the operation is tried again later: a device or medium
// that went away, a stale network handle or a time-out. Never true for end of file.
bool IsTransientSystemError(int errno_value);

}  // namespace platform
