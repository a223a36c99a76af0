/*
 * Wraps a few system calls for a log file that several writers share, and for facts about the
 * thread and the host. AppendFile and TouchFile both open through OpenForAppend, so either one
 * creates a missing file with the same mode. AppendFile asks for a shared flock when it opens, and
 * FileIsFree detects such holders by trying for an exclusive one.
 */
#include "lumtrail/trace/os/trace_os.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error.h"
#include "platform/text/utf.h"

namespace lumtrail::os {
namespace {

constexpr mode_t kLogFileMode = 0600;
constexpr size_t kComputerNameChars = 15;
constexpr size_t kHostNameBytes = 256;

int OpenForAppend(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, kLogFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool AppendFile::Open(const std::filesystem::path& path) {
  // Dropping the old descriptor first keeps a reopened object from leaking it or its lock; if the
  // new open fails, fd_ is negative and the object counts as closed.
  Close();
  fd_ = OpenForAppend(path);
  if (fd_ < 0) return false;
  // Shared: every writer of the file may hold it; only the clean-up wants it alone.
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

bool AppendFile::Append(std::string_view bytes) {
  if (fd_ < 0) return false;
  ssize_t written;
  do {
    written = ::write(fd_, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  // A short write is reported and not resumed, because the remainder would need a second write and
  // another writer's line could land in between.
  return written >= 0 && static_cast<size_t>(written) == bytes.size();
}

bool AppendFile::Flush() { return fd_ >= 0 && ::fdatasync(fd_) == 0; }

bool TouchFile(const std::filesystem::path& path) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool FileIsFree(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  // The lock belongs to this open of the file, so an AppendFile in the same process conflicts too;
  // closing fd gives it up again.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

void LowerCurrentThreadPriority() {
  constexpr int kBelowNormal = 5;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBelowNormal);
}

uint32_t CurrentThreadId() {
  thread_local const uint32_t id = static_cast<uint32_t>(::gettid());
  return id;
}

std::u16string ComputerName() {
  char name[kHostNameBytes] = {};
  // The zeroed buffer and the size less one guarantee a terminating zero even when the name is
  // truncated.
  if (::gethostname(name, sizeof(name) - 1) != 0) return u"localhost";
  std::string text(name);
  const size_t dot = text.find('.');
  if (dot != std::string::npos) text.resize(dot);
  if (text.size() > kComputerNameChars) text.resize(kComputerNameChars);
  return platform::Utf8ToUtf16(text);
}

uint32_t LastSystemError() { return static_cast<uint32_t>(platform::LastSystemError()); }

}  // namespace lumtrail::os
