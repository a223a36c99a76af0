#include "zmprov/engine/os/plain_file.h"

#include <algorithm>

#include "zmprov/engine/os/store_file.h"

namespace zm {

std::unique_ptr<PlainFile> PlainFile::Open(const std::string& path, bool write, bool append,
                                           platform::SystemError* error) {
  const platform::OpenMode mode = !write   ? platform::OpenMode::kReadShared
                                  : append ? platform::OpenMode::kOpenAlways
                                           : platform::OpenMode::kCreateAlways;
  std::unique_ptr<platform::BlockFile> file;
  const platform::FileResult result = EngineFileSystem().Open(path, mode, file);
  if (error != nullptr) *error = result.error;
  if (!result.ok()) return nullptr;
  std::unique_ptr<PlainFile> plain(new PlainFile(std::move(file)));
  if (append && !plain->SeekEnd()) return nullptr;
  return plain;
}

int64_t PlainFile::Read(std::span<std::byte> out) {
  uint64_t size = 0;
  if (!file_->Size(size).ok()) return kFailed;
  if (position_ >= size) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), size - position_));
  if (!file_->ReadAt(position_, out.first(n)).ok()) return kFailed;
  position_ += n;
  return static_cast<int64_t>(n);
}

int64_t PlainFile::Write(std::span<const std::byte> data) {
  if (!file_->WriteAt(position_, data).ok()) return kFailed;
  position_ += data.size();
  return static_cast<int64_t>(data.size());
}

bool PlainFile::SeekEnd() {
  uint64_t size = 0;
  if (!file_->Size(size).ok()) return false;
  position_ = size;
  return true;
}

bool FileDelete(const std::string& path) { return EngineFileSystem().Delete(path).ok(); }

bool FileMove(const std::string& from, const std::string& to) {
  return EngineFileSystem().Move(from, to).ok();
}

bool IsDirectory(const std::string& path) { return EngineFileSystem().IsDirectory(path); }

uint64_t FileSizeByName(const std::string& path) {
  std::unique_ptr<platform::BlockFile> file;
  if (!EngineFileSystem().Open(path, platform::OpenMode::kReadShared, file).ok()) return 0;
  uint64_t size = 0;
  return file->Size(size).ok() ? size : 0;
}

}  // namespace zm
