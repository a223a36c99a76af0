#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

// A log file opened for appending. Each Append is one write at the end of the file, so lines of
// threads and processes never tear. While open the file is held shared, which tells a clean-up
// (FileIsUnheld) that a writer still uses it. One user at a time.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile() { Close(); }

  // Opens or creates (private to its owner). False with the system error left for
  // LastSystemError.
  bool Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The end of the file, or -1.
  int64_t End() const;
  // Whether `path` leads to the open file, and the file still has a name at all.
  bool IsNamedBy(const std::filesystem::path& path) const;
  // Writes all bytes in one call; false on a short or failed write (a full disk among them),
  // which never waits for room.
  bool Append(std::string_view bytes);
  // Hands the written bytes to the device.
  bool Flush();

 private:
  int fd_ = -1;
};

// Creates the file when missing (private to its owner) and closes it again.
bool TouchFile(const std::filesystem::path& path);

// True when no AppendFile holds the file open; a file that cannot be opened counts as unheld.
bool FileIsUnheld(const std::filesystem::path& path);

// A seam for tests, the free space that appends see: asked before every Append of the process.
// When it answers that the bytes do not fit, that append fails as on a full disk (kDiskFull),
// writing nothing. Install it before the appending threads start or between their appends; it
// must outlive its use, and may be asked from several threads at once.
class AppendSpace {
 public:
  virtual ~AppendSpace() = default;
  virtual bool Fits(size_t bytes) = 0;
};
void SetAppendSpaceForTesting(AppendSpace* space);

}  // namespace platform
