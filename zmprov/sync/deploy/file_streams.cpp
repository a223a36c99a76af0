/*
 * Reads and writes files at explicit positions for the stream chains. Both classes keep their own
 * offset and pass it to the file layer with every transfer. Both raise failures in the shared
 * status_, which reads and writes test before they touch the file. The errors take the file name
 * from status_.name, so it has to be set before Open.
 */
#include "zmprov/sync/deploy/file_streams.h"

#include <algorithm>

#include "zmprov/engine/os/store_file.h"

namespace zm::sync {
namespace {

std::string ErrorText(platform::SystemError error) {
  return std::to_string(static_cast<uint32_t>(error));
}

}  // namespace

void ZMFileIStream::Fail(platform::SystemError error) {
  status_.RaiseText2(SqlCode::kFileCannotOpen, status_.name, ErrorText(error));
}

bool ZMFileIStream::Open(const std::string& path) {
  const platform::FileResult result =
      EngineFileSystem().Open(path, platform::OpenMode::kReadShared, file_);
  if (!result.ok()) {
    file_.reset();
    Fail(result.error);
    return false;
  }
  position_ = 0;
  return Size(size_);
}

bool ZMFileIStream::Size(uint64_t& size) {
  if (file_ == nullptr) return false;
  const platform::FileResult result = file_->Size(size);
  if (!result.ok()) {
    Fail(result.error);
    return false;
  }
  return true;
}

// Returns 0 at the end of the file and also on failure, so a caller tells the two apart by
// status_.failed. The end is the size measured in Open: with size_ 100 and position_ 90, a request
// for 64 bytes gives 10.
size_t ZMFileIStream::Read(std::span<std::byte> out) {
  if (status_.failed || file_ == nullptr || position_ >= size_) return 0;
  const auto n = static_cast<size_t>(std::min<uint64_t>(out.size(), size_ - position_));
  const platform::FileResult result = file_->ReadAt(position_, out.first(n));
  if (!result.ok()) {
    Fail(result.error);
    return 0;
  }
  position_ += n;
  return n;
}

void ZMFileOStream::Fail(platform::SystemError error) {
  status_.RaiseText2(SqlCode::kFileCannotOpen, status_.name, ErrorText(error));
}

bool ZMFileOStream::Open(const std::string& path, FileOpenMode mode) {
  // Append and write-existing both open this way; they differ in position_, which only append
  // moves to the end.
  platform::OpenMode open = platform::OpenMode::kOpenExisting;
  if (mode == FileOpenMode::kCreateNew) open = platform::OpenMode::kCreateNew;
  if (mode == FileOpenMode::kCreateOrTruncate) open = platform::OpenMode::kCreateAlways;
  platform::FileResult result = EngineFileSystem().Open(path, open, file_);
  position_ = 0;
  if (result.ok() && mode == FileOpenMode::kAppend) result = file_->Size(position_);
  if (!result.ok()) {
    file_.reset();
    Fail(result.error);
    return false;
  }
  return true;
}

void ZMFileOStream::Write(std::span<const std::byte> data) {
  if (status_.failed || data.empty()) return;
  if (file_ == nullptr) {
    Fail(platform::SystemError::kInvalidHandle);
    return;
  }
  platform::FileResult result = file_->WriteAt(position_, data);
  if (result.ok() && commit_) result = file_->Flush();
  if (!result.ok()) {
    Fail(result.error);
    return;
  }
  position_ += data.size();
}

void ZMFileOStream::Close() {
  // Tests failed but not cancelled, so an interrupted download is still flushed and can be
  // continued.
  if (file_ != nullptr && !status_.failed) {
    const platform::FileResult result = file_->Flush();
    if (!result.ok()) Fail(result.error);
  }
  file_.reset();
}

}  // namespace zm::sync
