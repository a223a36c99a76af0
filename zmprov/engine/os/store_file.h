#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file/block_file.h"

namespace zm {

// The file system through which the engine opens its store files; tests replace it.
platform::FileSystem& EngineFileSystem();
void SetEngineFileSystem(platform::FileSystem* file_system);  // Null restores the real one.

// The wait between attempts to reopen a file after a transient failure; tests replace it.
using RetryWait = void (*)();
void SetStoreFileRetryWait(RetryWait wait);  // Null restores the 250 ms sleep.

// A database, mirror or temporary file. Operations record their statuses through the engine
// error state and return false on failure. A transient failure (the medium went away) is
// retried after reopening the file; a file that comes back on another volume, or not at all,
// is reported to the error callback, whose answer 2 retries again.
class StoreFile {
 public:
  // Record -645 (with the system message) on failure.
  static std::unique_ptr<StoreFile> Create(const std::string& path, bool overwrite);
  // A missing file records nothing (missing() tells); a file in use records -816; another
  // failure -82 with the system message.
  static std::unique_ptr<StoreFile> Open(const std::string& path, bool* missing);
  static platform::FileResult Delete(const std::string& path);

  // Failures without a status of their own raise the storage failure with the given reason.
  bool ReadAt(uint64_t offset, std::span<std::byte> out, int32_t reason);
  bool WriteAt(uint64_t offset, std::span<const std::byte> data, int32_t reason);
  bool Flush(int32_t reason);
  bool GetSize(uint64_t& size, int32_t reason);
  bool SetSize(uint64_t size, int32_t reason);

  const std::string& path() const { return path_; }

 private:
  StoreFile(std::string path, std::unique_ptr<platform::BlockFile> file);

  template <typename Step>
  bool Run(Step step, int32_t reason);
  // After a failed step: true when the step should be tried again.
  bool Recover(const platform::FileResult& failure, uint32_t& passes);
  bool Reopen();

  std::string path_;
  std::unique_ptr<platform::BlockFile> file_;
  uint64_t volume_ = 0;
};

}  // namespace zm
