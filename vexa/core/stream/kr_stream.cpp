#include "vexa/core/stream/kr_stream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/file/path_change.h"
#include "platform/file/private_stream.h"
#include "platform/file/stream_mode.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

std::atomic<uint64_t> g_next_memory_stream{1};

int32_t ClampCount(size_t count) {
  return count > static_cast<size_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(count);
}

void RemoveFile(const std::u16string& name) { platform::RemovePath(NativePath(name)); }

// Announced counts come from outside: memory grows by what arrives, a chunk at a time.
constexpr int32_t kReadChunk = 64 * 1024;
constexpr int kByteBits = 8;

}  // namespace

int32_t KrStream::ReadByteArray(int32_t n, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (n < 0) return n;
  int32_t total = 0;
  while (total < n) {
    const int32_t want = std::min(kReadChunk, n - total);
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(want));
    const int32_t got = Read(bytes.data() + at, want);
    if (got < 0) {
      bytes.clear();
      return got;
    }
    bytes.resize(at + static_cast<size_t>(got));
    total += got;
    if (got < want) break;
  }
  return total;
}

int32_t KrStream::ReadWideString(int32_t n, std::u16string& text) {
  text.clear();
  if (n < 0) return n;
  std::vector<uint8_t> bytes;
  const int64_t wanted = int64_t{n} * 2;
  const int32_t got = ReadByteArray(
      static_cast<int32_t>(std::min<int64_t>(wanted, std::numeric_limits<int32_t>::max())), bytes);
  if (got < 0) return got;
  text.reserve((bytes.size() + 1) / 2);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const uint8_t high = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    text.push_back(static_cast<char16_t>(bytes[i] | high << kByteBits));
  }
  return got;
}

int32_t KrStream::WriteWideString(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> kByteBits));
  }
  return Write(bytes.data(), ClampCount(bytes.size()));
}

KrFile::~KrFile() { KrFile::Close(); }

int32_t KrFile::Open(std::u16string_view path, const char* mode) {
  Close();
  const std::optional<platform::StreamAccess> access =
      platform::ParseStreamMode(mode == nullptr ? "" : mode);
  if (!access) {
    last_open_errno_ = EINVAL;
    return kOpenFailed;
  }
  errno = 0;
  // Files that this stream makes are the user's alone from the moment they exist.
  file_ = platform::OpenPrivateStream(NativePath(path), *access);
  if (file_ == nullptr) {
    last_open_errno_ = errno;
    return kOpenFailed;
  }
  path_.assign(path);
  return 0;
}

int32_t KrFile::Close() {
  int32_t result = 0;
  if (file_ != nullptr && std::fclose(file_) != 0) result = kOpenFailed;
  file_ = nullptr;
  path_.clear();
  return result;
}

int32_t KrFile::Read(void* buffer, int32_t n) {
  if (file_ == nullptr || n <= 0) return 0;
  return ClampCount(std::fread(buffer, 1, static_cast<size_t>(n), file_));
}

int32_t KrFile::Write(const void* buffer, int32_t n) {
  if (file_ == nullptr || n <= 0) return 0;
  const size_t done = std::fwrite(buffer, 1, static_cast<size_t>(n), file_);
  if (flush_after_write_) std::fflush(file_);
  return ClampCount(done);
}

int32_t KrFile::GetSize() {
  if (file_ == nullptr) return -1;
  const long here = std::ftell(file_);
  if (std::fseek(file_, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return size > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(size);
}

int64_t KrFile::GetPosition() { return file_ == nullptr ? -1 : std::ftell(file_); }

int32_t KrFile::Seek(int64_t offset) {
  if (file_ == nullptr) return -1;
  if (offset == kSeekEnd) return std::fseek(file_, 0, SEEK_END);
  if (offset < 0) return -1;
  return std::fseek(file_, static_cast<long>(offset), SEEK_SET);
}

KrMemoryFile::KrMemoryFile() : identity_(g_next_memory_stream++) {}

KrMemoryFile::KrMemoryFile(std::vector<uint8_t> content)
    : content_(std::move(content)), identity_(g_next_memory_stream++) {}

KrMemoryFile::~KrMemoryFile() { DropBackingFile(true); }

void KrMemoryFile::DropBackingFile(bool delete_on_disk) {
  if (backing_ == nullptr) return;
  backing_->Close();
  backing_.reset();
  if (delete_on_disk && !backing_name_.empty()) RemoveFile(backing_name_);
  backing_name_.clear();
  backing_reopened_ = false;
}

int32_t KrMemoryFile::Open(std::u16string_view /*path*/, const char* mode) {
  const std::string_view m(mode == nullptr ? "" : mode);
  if (m.find('w') != std::string_view::npos && m.find('+') == std::string_view::npos) {
    content_.clear();
  }
  position_ = 0;
  backing_reopened_ = false;
  return 0;
}

int32_t KrMemoryFile::Close() {
  if (backing_ != nullptr) backing_->Close();
  return 0;
}

int32_t KrMemoryFile::Read(void* buffer, int32_t n) {
  if (buffer == nullptr) return GetSize();
  if (backing_ != nullptr) {
    if (!backing_reopened_) {
      // The backing file was written through; read it from the start.
      backing_->Close();
      if (backing_->Open(backing_name_, "rb") != 0) return 0;
      backing_reopened_ = true;
    }
    return backing_->Read(buffer, n);
  }
  if (n <= 0 || position_ >= content_.size()) return 0;
  const size_t count = std::min(static_cast<size_t>(n), content_.size() - position_);
  std::memcpy(buffer, content_.data() + position_, count);
  position_ += count;
  return static_cast<int32_t>(count);
}

int32_t KrMemoryFile::Write(const void* buffer, int32_t n) {
  if (backing_ != nullptr) return backing_->Write(buffer, n);
  if (n <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  content_.insert(content_.end(), bytes, bytes + n);
  return n;
}

const std::u16string* KrMemoryFile::GetName() const {
  return backing_ != nullptr ? &backing_name_ : nullptr;
}

int32_t KrMemoryFile::ReleaseBackingStore() {
  if (backing_ != nullptr) {
    DropBackingFile(true);
  } else {
    content_.clear();
  }
  position_ = 0;
  return 0;
}

int32_t KrMemoryFile::GetSize() {
  if (backing_ != nullptr) return backing_->GetSize();
  return ClampCount(content_.size());
}

int64_t KrMemoryFile::GetPosition() {
  if (backing_ != nullptr) return backing_->GetPosition();
  return static_cast<int64_t>(position_);
}

int32_t KrMemoryFile::Seek(int64_t offset) {
  if (backing_ != nullptr) {
    if (!backing_reopened_) {
      backing_->Close();
      if (backing_->Open(backing_name_, "rb") != 0) return -1;
      backing_reopened_ = true;
    }
    return backing_->Seek(offset);
  }
  if (offset < 0 || static_cast<uint64_t>(offset) >= content_.size()) return -1;
  position_ = static_cast<size_t>(offset);
  return 0;
}

std::vector<uint8_t> KrMemoryFile::TakeContent() {
  std::vector<uint8_t> out = std::move(content_);
  content_.clear();
  position_ = 0;
  return out;
}

std::u16string KrMemoryFile::SaveToFile(std::u16string_view folder) {
  if (backing_ == nullptr) {
    auto file = std::make_unique<KrFile>();
    std::u16string name;
    // The stream's number first; a file left by an earlier process moves it on, never over.
    for (uint64_t number = identity_;; number = g_next_memory_stream++) {
      const std::string digits = std::to_string(number);
      name.assign(folder);
      name += u"\\memfile";
      name.append(digits.begin(), digits.end());
      if (file->Open(name, "wbx") == 0) break;
      if (file->last_open_errno() != EEXIST) return u"";
    }
    // A short write (a full disk) keeps the content and leaves no partial file behind.
    const int32_t size = ClampCount(content_.size());
    const bool written = file->Write(content_.data(), size) == size;
    if (file->Close() != 0 || !written) {
      RemoveFile(name);
      return u"";
    }
    content_.clear();
    position_ = 0;
    return name;
  }
  std::u16string result = backing_name_;
  DropBackingFile(false);
  Close();
  position_ = 0;
  return result;
}

}  // namespace vo
