#include "platform/window/window_message_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/home.h"
#include "platform/text/utf.h"

namespace platform {
namespace {

constexpr char kTableFile[] = "window-messages";
constexpr mode_t kTableFileMode = 0600;
constexpr uint32_t kTableCapacity = kLastRegisteredMessage - kFirstRegisteredMessage + 1;
constexpr char kLineEnd = '\n';
// A table larger than a full one of longest names is not ours to read.
constexpr size_t kMaxUtf8PerUnit = 3;
constexpr off_t kMaxTableBytes =
    off_t{kTableCapacity} * (kMaxMessageNameChars * kMaxUtf8PerUnit + 1);
constexpr size_t kReadChunk = 4096;

char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

// The file lock, held for one look-up and its append.
class TableLock {
 public:
  explicit TableLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_APPEND, kTableFileMode)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) Close();
  }
  ~TableLock() { Close(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  int fd() const { return fd_; }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    fd_ = -1;
  }
  int fd_;
};

bool ReadTable(int fd, std::string& text) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0 || size > kMaxTableBytes) return false;
  text.clear();
  char chunk[kReadChunk];
  for (off_t at = 0; at < size;) {
    const ssize_t n = ::pread(fd, chunk, sizeof(chunk), at);
    if (n <= 0) return false;
    text.append(chunk, static_cast<size_t>(n));
    at += n;
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

uint32_t RegisterWindowMessage(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxMessageNameChars) return 0;
  if (name.find(u'\n') != std::u16string_view::npos) return 0;
  const std::string stored = Utf16ToUtf8(name);
  if (Utf8ToUtf16(stored) != name) return 0;  // a lone surrogate could never be found again
  std::filesystem::path folder;
  if (EnsureHomeFolder(HomeFolder::kRuntime, &folder) != SystemError::kSuccess) return 0;
  const TableLock lock(folder / kTableFile);
  std::string text;
  if (lock.fd() < 0 || !ReadTable(lock.fd(), text)) return 0;
  // Every line holds a number, also one that is not a valid name, so numbers never shift. A
  // last line without its end (a writer that died) is ended first.
  if (!text.empty() && text.back() != kLineEnd) {
    if (!WriteAll(lock.fd(), std::string(1, kLineEnd))) return 0;
    text += kLineEnd;
  }
  uint32_t index = 0;
  for (size_t start = 0; start < text.size(); ++index) {
    const size_t end = text.find(kLineEnd, start);
    if (SameName(Utf8ToUtf16(std::string_view(text).substr(start, end - start)), name)) {
      return kFirstRegisteredMessage + index;
    }
    start = end + 1;
  }
  if (index >= kTableCapacity) return 0;
  if (!WriteAll(lock.fd(), stored + kLineEnd)) return 0;
  return kFirstRegisteredMessage + index;
}

}  // namespace platform
