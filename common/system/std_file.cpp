/*
 * Wraps one C stream together with the path it was opened from. Open validates the mode before it
 * touches the file system, and the other operations check for an open stream first, so calls on a
 * closed object fail softly.
 */
#include "common/system/std_file.h"

#include <optional>
#include <string>

#include "platform/file/private_stream.h"
#include "platform/file/stream_mode.h"
#include "platform/path.h"

namespace {

constexpr char16_t kLastAscii = 0x7F;

// Mode texts are ASCII; anything else is a mode the run-time refuses.
std::optional<platform::StreamAccess> ParseMode(std::u16string_view mode) {
  std::string narrow;
  for (const char16_t c : mode) {
    if (c > kLastAscii) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  return platform::ParseStreamMode(narrow);
}

}  // namespace

CStdFile::~CStdFile() {
  // Closes the stream directly: during destruction a virtual call could no longer reach a derived
  // class's Close.
  if (stream_ != nullptr) std::fclose(stream_);
}

int CStdFile::Open(const char16_t* path, const char16_t* mode) {
  // Comes before the argument checks, so a failed Open also leaves the previous file closed.
  Close();
  if (path == nullptr || mode == nullptr) return kFailed;
  const std::optional<platform::StreamAccess> access = ParseMode(mode);
  if (!access) return kFailed;
  stream_ = platform::OpenPrivateStream(platform::NativePath(std::u16string_view(path)), *access);
  if (stream_ == nullptr) return kFailed;
  path_ = path;
  return kOk;
}

int CStdFile::Close() {
  int result = kOk;
  if (stream_ != nullptr && std::fclose(stream_) != 0) result = kFailed;
  // Cleared even after a failed fclose, because the stream may not be used again in either case.
  stream_ = nullptr;
  path_.clear();
  return result;
}

size_t CStdFile::Read(void* buffer, size_t count) {
  if (stream_ == nullptr || buffer == nullptr) return 0;
  // With an element size of 1, the element count that fread returns is a byte count.
  return std::fread(buffer, 1, count, stream_);
}

size_t CStdFile::Write(const void* data, size_t count) {
  if (stream_ == nullptr || data == nullptr) return 0;
  const size_t written = std::fwrite(data, 1, count, stream_);
  if (auto_flush_) std::fflush(stream_);
  return written;
}

int64_t CStdFile::GetLength() {
  if (stream_ == nullptr) return -1;
  const long position = std::ftell(stream_);
  if (position < 0 || std::fseek(stream_, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(stream_);
  std::fseek(stream_, position, SEEK_SET);
  return end;
}

int CStdFile::Seek(int64_t offset) {
  if (stream_ == nullptr) return kFailed;
  // kSeekToEnd is -1, so it must be tested before negative offsets are refused.
  if (offset == kSeekToEnd) return std::fseek(stream_, 0, SEEK_END) == 0 ? kOk : kFailed;
  if (offset < 0) return kFailed;
  return std::fseek(stream_, static_cast<long>(offset), SEEK_SET) == 0 ? kOk : kFailed;
}
