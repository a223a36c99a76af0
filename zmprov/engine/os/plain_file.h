#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file/block_file.h"

namespace zm {

// A file read or written from a position, as file transfer and the SQL file reader use it. No
// statuses are recorded: callers report failures with their own messages.
class PlainFile {
 public:
  static constexpr int64_t kFailed = -1;

  // Reading: an existing file, shared with other readers. Writing: created or emptied, or with
  // append kept and written at its end.
  static std::unique_ptr<PlainFile> Open(const std::string& path, bool write, bool append,
                                         platform::SystemError* error = nullptr);

  // Bytes moved (0 at the end of the file), or kFailed.
  int64_t Read(std::span<std::byte> out);
  int64_t Write(std::span<const std::byte> data);
  void Seek(uint64_t offset) { position_ = offset; }
  bool SeekEnd();
  bool Size(uint64_t& size) { return file_->Size(size).ok(); }
  bool Truncate() { return file_->SetSize(0).ok() && (position_ = 0, true); }
  // Makes what was written durable.
  bool Flush() { return file_->Flush().ok(); }

 private:
  explicit PlainFile(std::unique_ptr<platform::BlockFile> file) : file_(std::move(file)) {}
  std::unique_ptr<platform::BlockFile> file_;
  uint64_t position_ = 0;
};

bool FileDelete(const std::string& path);
bool FileMove(const std::string& from, const std::string& to);
bool IsDirectory(const std::string& path);
// 0 when the file cannot be opened.
uint64_t FileSizeByName(const std::string& path);

}  // namespace zm
