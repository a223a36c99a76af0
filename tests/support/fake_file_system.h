#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file/block_file.h"

namespace qv_test {

// An in-memory file system that models a disk cache: every write and resize is visible at once
// but becomes durable only with a flush of its file. PowerCut keeps any chosen subset of the
// unflushed changes, as a power cut may; PowerLossKeepingAll keeps them all.
// Operations can be cut off after a count, so that a sweep can stop a writer at every step.
class FakeFileSystem final : public platform::FileSystem {
 public:
  struct Change {
    bool resize = false;
    uint64_t offset = 0;  // The new size for a resize.
    std::vector<std::byte> data;
    uint64_t sequence = 0;
  };
  struct FakeFile {
    std::vector<std::byte> durable;
    std::vector<std::byte> visible;
    std::vector<Change> pending;
    bool open = false;
    uint64_t volume = 1;
  };

  platform::FileResult Open(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::BlockFile>& file) override;
  platform::FileResult Delete(const std::string& path) override;
  platform::FileResult FlushFolderOf(const std::string& path) override;
  bool Exists(const std::string& path) override { return files_.count(path) != 0; }
  bool IsDirectory(const std::string&) override { return false; }
  platform::FileResult Move(const std::string& from, const std::string& to) override;

  // Changing operations (writes, resizes and flushes) counted so far.
  uint64_t ChangeCount() const { return changes_; }
  // From now on, every changing operation after the first n fails with error.
  // With a count, only that many operations fail; then they pass again.
  void FailAfter(uint64_t n, platform::SystemError error = platform::SystemError::kIoDevice,
                 bool transient = false, uint64_t count = UINT64_MAX);
  void StopFailing() { fail_after_ = UINT64_MAX; }
  uint64_t FailuresSeen() const { return failures_; }

  // Every open file is dropped as by a crash; of the unflushed changes, those whose sequence
  // number keep() accepts reach the disk, in order. Kill() keeps every change.
  void PowerCut(const std::function<bool(uint64_t sequence)>& keep);
  void Kill() {
    PowerCut([](uint64_t) { return true; });
  }
  // The writer dies but the machine keeps running: handles die, unflushed changes stay
  // visible and still unflushed.
  void ProcessDeath();
  // Sequence numbers of all unflushed changes, oldest first.
  std::vector<uint64_t> PendingSequences() const;

  FakeFile* Find(const std::string& path);
  std::vector<std::byte>& Bytes(const std::string& path) { return files_.at(path)->visible; }
  void SetVolume(const std::string& path, uint64_t volume) { files_.at(path)->volume = volume; }

  // Used by the open files.
  bool CountChange(platform::FileResult& result);
  uint64_t NextSequence() { return ++sequence_; }

 private:
  std::map<std::string, std::shared_ptr<FakeFile>> files_;
  uint64_t changes_ = 0;
  uint64_t sequence_ = 0;
  uint64_t fail_after_ = UINT64_MAX;
  platform::FileResult fail_with_;
  uint64_t failures_ = 0;
  uint64_t failures_left_ = UINT64_MAX;
  uint64_t generation_ = 0;  // Handles from before a power cut are dead.

  friend class FakeBlockFile;
};

}  // namespace qv_test
