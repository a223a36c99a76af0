#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/file/block_file.h"
#include "platform/file/path_status.h"

namespace platform {
namespace {

constexpr mode_t kFileMode = 0600;

FileResult FromErrno(int errno_value) {
  return {SystemErrorFromErrno(errno_value), IsTransientSystemError(errno_value)};
}

FileResult LastError() { return FromErrno(errno); }

class LocalBlockFile final : public BlockFile {
 public:
  LocalBlockFile(int fd, uint64_t volume) : fd_(fd), volume_(volume) {}
  ~LocalBlockFile() override { ::close(fd_); }
  LocalBlockFile(const LocalBlockFile&) = delete;
  LocalBlockFile& operator=(const LocalBlockFile&) = delete;

  FileResult ReadAt(uint64_t offset, std::span<std::byte> out) override {
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      if (n == 0) return {SystemError::kHandleEof, false};
      done += static_cast<size_t>(n);
    }
    return FileResult::Ok();
  }

  FileResult WriteAt(uint64_t offset, std::span<const std::byte> data) override {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n =
          ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      if (n == 0) return {SystemError::kHandleDiskFull, false};
      done += static_cast<size_t>(n);
    }
    return FileResult::Ok();
  }

  FileResult Flush() override {
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) return LastError();
    }
    return FileResult::Ok();
  }

  FileResult Size(uint64_t& size) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return LastError();
    size = static_cast<uint64_t>(st.st_size);
    return FileResult::Ok();
  }

  FileResult SetSize(uint64_t size) override {
    uint64_t current = 0;
    if (FileResult r = Size(current); !r.ok()) return r;
    if (size > current) {
      const int rc =
          ::posix_fallocate(fd_, static_cast<off_t>(current), static_cast<off_t>(size - current));
      if (rc == 0) return FileResult::Ok();
      if (rc != EOPNOTSUPP && rc != EINVAL) return FromErrno(rc);
      // A file system without allocation: extend without reserving.
    }
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return LastError();
    }
    return FileResult::Ok();
  }

  uint64_t VolumeId() const override { return volume_; }

 private:
  int fd_;
  uint64_t volume_;
};

int OpenFlags(OpenMode mode) {
  const int common = O_RDWR | O_CLOEXEC;
  switch (mode) {
    case OpenMode::kOpenExisting:
      return common;
    case OpenMode::kCreateNew:
      return common | O_CREAT | O_EXCL;
    case OpenMode::kCreateAlways:
      return common | O_CREAT | O_NOFOLLOW;
    case OpenMode::kOpenAlways:
      return common | O_CREAT;
    case OpenMode::kReadShared:
      return O_RDONLY | O_CLOEXEC;
  }
  return common;
}

// flock, unlike fcntl locks, also conflicts between two opens inside one process.
bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class LocalFileSystemImpl final : public FileSystem {
 public:
  FileResult Open(const std::string& path, OpenMode mode,
                  std::unique_ptr<BlockFile>& file) override {
    int fd = -1;
    do {
      fd = ::open(path.c_str(), OpenFlags(mode), kFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastError();
    if (mode != OpenMode::kReadShared && !LockExclusive(fd)) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) return {SystemError::kSharingViolation, false};
      return FromErrno(e);
    }
    // Emptied only once the lock shows that nobody else uses the file.
    if (mode == OpenMode::kCreateAlways && ::ftruncate(fd, 0) != 0) {
      const FileResult r = LastError();
      ::close(fd);
      return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const FileResult r = LastError();
      ::close(fd);
      return r;
    }
    file = std::make_unique<LocalBlockFile>(fd, static_cast<uint64_t>(st.st_dev));
    return FileResult::Ok();
  }

  FileResult Delete(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return LastError();
    if (!LockExclusive(fd)) {
      const int e = errno;
      ::close(fd);
      return e == EWOULDBLOCK ? FileResult{SystemError::kSharingViolation, false} : FromErrno(e);
    }
    const int rc = ::unlink(path.c_str());
    const int e = errno;
    ::close(fd);
    return rc == 0 ? FileResult::Ok() : FromErrno(e);
  }

  FileResult FlushFolderOf(const std::string& path) override {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    int rc = 0;
    do {
      rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int e = errno;
    ::close(fd);
    return rc == 0 ? FileResult::Ok() : FromErrno(e);
  }

  bool Exists(const std::string& path) override { return PathExists(path); }

  bool IsDirectory(const std::string& path) override { return IsFolder(path); }

  FileResult Move(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? FileResult::Ok() : LastError();
  }
};

}  // namespace

FileSystem& LocalFileSystem() {
  static LocalFileSystemImpl file_system;
  return file_system;
}

}  // namespace platform
