#include "vexa/core/store/table_file.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/system_error.h"

namespace vo {
namespace {

TableWriteFault& WriteFault() {
  static TableWriteFault fault;
  return fault;
}

CompactionPause& Pause() {
  static CompactionPause pause;
  return pause;
}

int32_t LastSystemError() { return SystemErrorNumber(errno == 0 ? EIO : errno); }

}  // namespace

int32_t SystemErrorNumber(int errno_value) {
  return static_cast<int32_t>(platform::SystemErrorFromErrno(errno_value));
}

void SetTableWriteFaultForTesting(TableWriteFault fault) { WriteFault() = std::move(fault); }
void SetCompactionPauseForTesting(CompactionPause pause) { Pause() = std::move(pause); }

void CompactionSleep(int32_t milliseconds) {
  if (Pause()) {
    Pause()(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

int32_t TableFile::Open(const std::string& path, Access access) {
  Close();
  errno = 0;
  file_ = std::fopen(path.c_str(), access == Access::kRead ? "rb" : "r+b");
  return file_ == nullptr ? LastSystemError() : 0;
}

int32_t TableFile::Create(const std::string& path) {
  Close();
  errno = 0;
  file_ = std::fopen(path.c_str(), "w+b");
  return file_ == nullptr ? LastSystemError() : 0;
}

int32_t TableFile::Close() {
  if (file_ == nullptr) return 0;
  errno = 0;
  const int closed = std::fclose(file_);
  file_ = nullptr;
  return closed == 0 ? 0 : LastSystemError();
}

int32_t TableFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
  if (file_ == nullptr) return SystemErrorNumber(EBADF);
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return LastSystemError();
  if (bytes.empty()) return 0;
  return std::fread(bytes.data(), 1, bytes.size(), file_) == bytes.size() ? 0 : kShortTransfer;
}

int32_t TableFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (file_ == nullptr) return SystemErrorNumber(EBADF);
  if (WriteFault()) {
    if (const int32_t fault = WriteFault()(bytes.size()); fault != 0) return fault;
  }
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return LastSystemError();
  if (bytes.empty()) return 0;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return 0;
  return errno != 0 ? LastSystemError() : kShortTransfer;
}

int32_t TableFile::Append(std::span<const uint8_t> bytes, uint64_t* offset) {
  const int64_t end = Size();
  if (end < 0) return LastSystemError();
  *offset = static_cast<uint64_t>(end);
  return WriteAt(*offset, bytes);
}

int32_t TableFile::Flush() {
  if (file_ == nullptr) return 0;
  errno = 0;
  return std::fflush(file_) == 0 ? 0 : LastSystemError();
}

int64_t TableFile::Size() {
  if (file_ == nullptr || std::fseek(file_, 0, SEEK_END) != 0) return -1;
  return std::ftell(file_);
}

}  // namespace vo
