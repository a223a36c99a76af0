/*
 * Implements the in-memory disk: FakeFileSystem keeps the named files, and each open FakeBlockFile
 * is a handle onto one of them. A write or resize goes through Record, which changes the visible
 * bytes and queues the change as pending; Flush copies visible to durable and empties the queue.
 * PowerCut rebuilds the visible bytes from the durable ones and the pending changes it is told to
 * keep. Both it and ProcessDeath raise the generation number, which kills the handles opened
 * before.
 */
#include "fake_file_system.h"

#include <algorithm>
#include <cstring>

namespace qv_test {

using platform::FileResult;
using platform::SystemError;

namespace {

// Used for the visible bytes and again for the durable ones in PowerCut, where earlier changes may
// have been dropped. A write past the end therefore fills the gap with zeros: 4 bytes at offset 4
// of an empty file give 8 bytes, the first 4 zero.
void Apply(std::vector<std::byte>& bytes, const FakeFileSystem::Change& change) {
  if (change.resize) {
    bytes.resize(change.offset);
    return;
  }
  const uint64_t end = change.offset + change.data.size();
  if (bytes.size() < end) bytes.resize(end);
  std::copy(change.data.begin(), change.data.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(change.offset));
}

}  // namespace

class FakeBlockFile final : public platform::BlockFile {
 public:
  FakeBlockFile(FakeFileSystem& fs, std::shared_ptr<FakeFileSystem::FakeFile> file, bool holds)
      : fs_(fs), file_(std::move(file)), generation_(fs.generation_), holds_(holds) {}
  ~FakeBlockFile() override {
    // A dead handle leaves the flag alone, because a newer handle may hold the file by now. A
    // shared reader never set it.
    if (Alive() && holds_) file_->open = false;
  }

  FileResult ReadAt(uint64_t offset, std::span<std::byte> out) override {
    if (!Alive()) return {SystemError::kInvalidHandle, false};
    const auto& bytes = file_->visible;
    // There are no short reads: 4 bytes at offset 8 of a 10-byte file fail and copy nothing.
    if (offset + out.size() > bytes.size()) return {SystemError::kHandleEof, false};
    std::memcpy(out.data(), bytes.data() + offset, out.size());
    return FileResult::Ok();
  }

  FileResult WriteAt(uint64_t offset, std::span<const std::byte> data) override {
    FakeFileSystem::Change change;
    change.offset = offset;
    change.data.assign(data.begin(), data.end());
    return Record(std::move(change));
  }

  FileResult Flush() override {
    FileResult result;
    if (!Alive()) return {SystemError::kInvalidHandle, false};
    // A flush that fails leaves the pending changes as they were, still open to loss in a power
    // cut.
    if (!fs_.CountChange(result)) return result;
    file_->durable = file_->visible;
    file_->pending.clear();
    return result;
  }

  FileResult Size(uint64_t& size) override {
    if (!Alive()) return {SystemError::kInvalidHandle, false};
    size = file_->visible.size();
    return FileResult::Ok();
  }

  FileResult SetSize(uint64_t size) override {
    FakeFileSystem::Change change;
    change.resize = true;
    change.offset = size;
    return Record(std::move(change));
  }

  uint64_t VolumeId() const override { return file_->volume; }

 private:
  bool Alive() const { return generation_ == fs_.generation_; }

  // Only a change that passes both checks gets a sequence number, so a failed write leaves no
  // trace in visible or pending.
  FileResult Record(FakeFileSystem::Change change) {
    FileResult result;
    if (!Alive()) return {SystemError::kInvalidHandle, false};
    if (!fs_.CountChange(result)) return result;
    change.sequence = fs_.NextSequence();
    Apply(file_->visible, change);
    file_->pending.push_back(std::move(change));
    return result;
  }

  // Must outlive the handle, whose destructor reads the generation.
  FakeFileSystem& fs_;
  // Shared, so a reader keeps its bytes even after Delete has removed the name.
  std::shared_ptr<FakeFileSystem::FakeFile> file_;
  uint64_t generation_;
  bool holds_;
};

FileResult FakeFileSystem::Open(const std::string& path, platform::OpenMode mode,
                                std::unique_ptr<platform::BlockFile>& file) {
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (mode == platform::OpenMode::kOpenExisting || mode == platform::OpenMode::kReadShared) {
      return {SystemError::kFileNotFound, false};
    }
    it = files_.emplace(path, std::make_shared<FakeFile>()).first;
  } else if (mode == platform::OpenMode::kCreateNew) {
    return {SystemError::kFileExists, false};
  }
  FakeFile& f = *it->second;
  // A shared reader gets in even while another handle holds the file, and does not hold it itself.
  if (mode == platform::OpenMode::kReadShared) {
    file = std::make_unique<FakeBlockFile>(*this, it->second, false);
    return FileResult::Ok();
  }
  if (f.open) return {SystemError::kSharingViolation, false};
  // Emptying the file is a pending change too, so a power cut may bring the old bytes back. It is
  // not counted as a changing operation.
  if (mode == platform::OpenMode::kCreateAlways && !f.visible.empty()) {
    Change change;
    change.resize = true;
    change.sequence = NextSequence();
    Apply(f.visible, change);
    f.pending.push_back(change);
  }
  f.open = true;
  file = std::make_unique<FakeBlockFile>(*this, it->second, true);
  return FileResult::Ok();
}

FileResult FakeFileSystem::Delete(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return {SystemError::kFileNotFound, false};
  if (it->second->open) return {SystemError::kSharingViolation, false};
  files_.erase(it);
  return FileResult::Ok();
}

FileResult FakeFileSystem::Move(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return {SystemError::kFileNotFound, false};
  // The file record itself moves, with its pending changes and open flag. The new name takes
  // effect at once and survives a power cut.
  files_[to] = it->second;
  files_.erase(from);
  return FileResult::Ok();
}

FileResult FakeFileSystem::FlushFolderOf(const std::string&) { return FileResult::Ok(); }

void FakeFileSystem::FailAfter(uint64_t n, SystemError error, bool transient, uint64_t count) {
  // Relative to now: with 5 changes counted and n = 2, the limit is 7, so two more pass and the
  // third fails.
  fail_after_ = changes_ + n;
  fail_with_ = {error, transient};
  failures_left_ = count;
}

// A failure does not raise changes_, so the limit stays reached and later operations fail too
// until failures_left_ is used up.
bool FakeFileSystem::CountChange(FileResult& result) {
  if (changes_ >= fail_after_ && failures_left_ > 0) {
    ++failures_;
    --failures_left_;
    result = fail_with_;
    return false;
  }
  ++changes_;
  result = FileResult::Ok();
  return true;
}

void FakeFileSystem::PowerCut(const std::function<bool(uint64_t)>& keep) {
  ++generation_;
  for (auto& [path, file] : files_) {
    for (const Change& change : file->pending) {
      if (keep(change.sequence)) Apply(file->durable, change);
    }
    file->pending.clear();
    // What was not kept vanishes from view as well, as after a restart.
    file->visible = file->durable;
    file->open = false;
  }
  StopFailing();
}

void FakeFileSystem::ProcessDeath() {
  ++generation_;
  for (auto& [path, file] : files_) file->open = false;
  StopFailing();
}

std::vector<uint64_t> FakeFileSystem::PendingSequences() const {
  std::vector<uint64_t> out;
  for (const auto& [path, file] : files_) {
    for (const Change& change : file->pending) out.push_back(change.sequence);
  }
  // The map is ordered by path, while the sequence numbers run across all files.
  std::sort(out.begin(), out.end());
  return out;
}

FakeFileSystem::FakeFile* FakeFileSystem::Find(const std::string& path) {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second.get();
}

}  // namespace qv_test
