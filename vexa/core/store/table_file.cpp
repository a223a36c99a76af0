/*
 * Reads and writes a table file at given offsets through a C stream and reports failures as system
 * error numbers or kShortTransfer. ReadAt and WriteAt go through MoveTo, which remembers the
 * stream's place and last operation and seeks only when one of them changes. The file size is
 * taken once at opening and then grown by writes, and Append relies on it to find the end. Two
 * replaceable hooks let tests make writes fail and stand in for the pause in CompactionSleep.
 */
#include "vexa/core/store/table_file.h"

#include <algorithm>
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

// A failed call may leave errno at 0; EIO then stands in, so that the failure is not translated
// from a success code.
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

// Closes a file that is still open, then finds the size by going to the end. A failure after the
// stream was opened closes it again, so file_ is not left half set up.
int32_t TableFile::Open(const std::string& path, Access access, Share share) {
  Close();
  const platform::StreamOpen how =
      access == Access::kRead ? platform::StreamOpen::kRead : platform::StreamOpen::kReadWrite;
  if (const auto error = platform::OpenSharedStream(path, how, share, &file_);
      error != platform::SystemError::kSuccess) {
    return static_cast<int32_t>(error);
  }
  share_ = share;
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    const int32_t error = LastSystemError();
    Close();
    return error;
  }
  size_ = std::ftell(file_);
  position_ = static_cast<uint64_t>(size_);
  // With no last operation recorded, the first read or write has to seek.
  last_ = LastOp::kNone;
  return 0;
}

int32_t TableFile::Create(const std::string& path) {
  Close();
  if (const auto error =
          platform::OpenSharedStream(path, platform::StreamOpen::kCreate, Share::kNone, &file_);
      error != platform::SystemError::kSuccess) {
    return static_cast<int32_t>(error);
  }
  share_ = Share::kNone;
  size_ = 0;
  position_ = 0;
  last_ = LastOp::kNone;
  return 0;
}

int32_t TableFile::HoldAlone() {
  if (file_ == nullptr) return SystemErrorNumber(EBADF);
  return static_cast<int32_t>(platform::HoldStreamAlone(file_));
}

void TableFile::ReleaseAlone() {
  // Passes the sharing mode remembered from opening, which the hold replaced for a while.
  if (file_ != nullptr) platform::ReleaseStreamAlone(file_, share_);
}

int32_t TableFile::MoveTo(uint64_t offset, LastOp op) {
  // Going on in the same direction from the same place needs no seek. Changing between reading and
  // writing does, even at the same offset, because a C update stream requires a reposition in
  // between.
  if (last_ == op && position_ == offset) return 0;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
    last_ = LastOp::kNone;
    return LastSystemError();
  }
  position_ = offset;
  last_ = op;
  return 0;
}

int32_t TableFile::Close() {
  if (file_ == nullptr) return 0;
  errno = 0;
  const int closed = std::fclose(file_);
  // Cleared even if fclose fails, since the stream must not be used again after that call.
  file_ = nullptr;
  size_ = -1;
  last_ = LastOp::kNone;
  return closed == 0 ? 0 : LastSystemError();
}

int32_t TableFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
  if (file_ == nullptr) return SystemErrorNumber(EBADF);
  if (const int32_t moved = MoveTo(offset, LastOp::kRead); moved != 0) return moved;
  if (bytes.empty()) return 0;
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file_);
  position_ += got;
  if (got == bytes.size()) return 0;
  // Makes the next access seek, which also clears the stream's end-of-file state.
  last_ = LastOp::kNone;
  return kShortTransfer;
}

int32_t TableFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (file_ == nullptr) return SystemErrorNumber(EBADF);
  // The hook sees the byte count and may return an error, in which case the file is not touched.
  if (WriteFault()) {
    if (const int32_t fault = WriteFault()(bytes.size()); fault != 0) return fault;
  }
  if (const int32_t moved = MoveTo(offset, LastOp::kWrite); moved != 0) return moved;
  if (bytes.empty()) return 0;
  // Reset so that an errno left by an earlier call is not reported as the reason for a short
  // write.
  errno = 0;
  const size_t done = std::fwrite(bytes.data(), 1, bytes.size(), file_);
  position_ += done;
  // The size only grows: with 100 bytes, writing 20 at offset 90 makes it 110, while writing 10 at
  // offset 40 leaves it at 100.
  size_ = std::max<int64_t>(size_, static_cast<int64_t>(position_));
  if (done == bytes.size()) return 0;
  last_ = LastOp::kNone;
  return errno != 0 ? LastSystemError() : kShortTransfer;
}

// Gives back the offset at which the bytes start; it is filled in before the write, so it has a
// meaning only when 0 is returned.
int32_t TableFile::Append(std::span<const uint8_t> bytes, uint64_t* offset) {
  const int64_t end = Size();
  if (end < 0) return LastSystemError();
  *offset = static_cast<uint64_t>(end);
  return WriteAt(*offset, bytes);
}

// Hands the stream's buffer to the system, whereas Sync goes through the platform's own call. Both
// succeed without doing anything when no file is open.
int32_t TableFile::Flush() {
  if (file_ == nullptr) return 0;
  errno = 0;
  return std::fflush(file_) == 0 ? 0 : LastSystemError();
}

int32_t TableFile::Sync() {
  if (file_ == nullptr) return 0;
  return static_cast<int32_t>(platform::SyncStream(file_));
}

int64_t TableFile::Size() { return file_ == nullptr ? -1 : size_; }

}  // namespace vo
