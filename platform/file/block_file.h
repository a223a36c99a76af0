#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/system_error.h"

namespace platform {

// The outcome of one file operation: the Windows number of the failure, and whether the same
// operation may pass when tried again later (a device or medium that went away). Never
// transient for end of file.
struct FileResult {
  SystemError error = SystemError::kSuccess;
  bool transient = false;

  bool ok() const { return error == SystemError::kSuccess; }
  static FileResult Ok() { return {}; }
};

// An open file read and written at offsets, as the database engine uses its files. Reads and
// writes move exactly the bytes asked for or fail; a read past the end fails with kHandleEof.
// Nothing written is durable until Flush succeeds. Not thread-safe: one user at a time.
class BlockFile {
 public:
  virtual ~BlockFile() = default;
  virtual FileResult ReadAt(uint64_t offset, std::span<std::byte> out) = 0;
  virtual FileResult WriteAt(uint64_t offset, std::span<const std::byte> data) = 0;
  virtual FileResult Flush() = 0;
  virtual FileResult Size(uint64_t& size) = 0;
  // Grows the file (allocating the space, so that a full disk shows now) or cuts it.
  virtual FileResult SetSize(uint64_t size) = 0;
  // An identity of the volume that holds the file, to tell a medium that was exchanged.
  virtual uint64_t VolumeId() const = 0;
};

enum class OpenMode : uint8_t {
  kOpenExisting,
  kCreateNew,     // Fails with kFileExists when the file is there.
  kCreateAlways,  // Creates or empties; refuses to follow a symbolic link.
  kOpenAlways,    // Opens, or creates when missing.
  kReadShared,    // An existing file for reading only, not held: others may open it too.
};

// Opening, deleting and flushing by path. Every file but a kReadShared one is opened for
// reading and writing and held exclusively: a second open of the same file, from this process or
// another, fails with kSharingViolation until the first is closed. Tests replace the file system to
// make operations fail or to lose unflushed writes.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual FileResult Open(const std::string& path, OpenMode mode,
                          std::unique_ptr<BlockFile>& file) = 0;
  // Deletes a file that nobody holds open (kSharingViolation otherwise).
  virtual FileResult Delete(const std::string& path) = 0;
  // Makes the creation and deletion of files in the folder of path durable.
  virtual FileResult FlushFolderOf(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  virtual FileResult Move(const std::string& from, const std::string& to) = 0;
};

// The real file system.
FileSystem& LocalFileSystem();

}  // namespace platform
