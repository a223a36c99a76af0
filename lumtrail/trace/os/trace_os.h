#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The few operating-system services the trace engine needs beyond the standard library: an
// append-only log file, the thread id, the computer name and the last system error.
namespace lumtrail::os {

// A log file opened for appending. Each Append is one write(2) with O_APPEND, so lines of
// threads and processes never tear. While open the file holds a shared flock, which tells the
// clean-up that a writer still uses it. One owner at a time (the module lock).
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile() { Close(); }

  // Opens or creates (mode 0600). False with the system error kept in LastError.
  bool Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The end of the file, or -1.
  int64_t End() const;
  // Writes all bytes in one call; false on a short or failed write.
  bool Append(std::string_view bytes);
  bool Flush();

 private:
  int fd_ = -1;
};

// Creates the file when missing (mode 0600) and closes it again.
bool TouchFile(const std::filesystem::path& path);

// True when no writer holds the file (an exclusive flock can be taken at once); a file that
// cannot be opened counts as free.
bool FileIsFree(const std::filesystem::path& path);

// Gives the calling thread a lower scheduling priority (below normal); failures are ignored.
void LowerCurrentThreadPriority();

// The calling thread's kernel id.
uint32_t CurrentThreadId();

// The short host name, at most 15 characters.
std::u16string ComputerName();

// The last system error of the calling thread, as a Windows number.
uint32_t LastSystemError();

}  // namespace lumtrail::os
