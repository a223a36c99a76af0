#include "platform/window/message_window.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/home.h"

namespace platform {
namespace {

constexpr char kWindowsFolder[] = "windows";
constexpr int kPidShift = 32;
constexpr size_t kNumberAt = 0;
constexpr size_t kReservedAt = 4;
constexpr size_t kFirstAt = 8;
constexpr size_t kSecondAt = 16;
constexpr int kByteBits = 8;
using Datagram = std::array<unsigned char, kWindowDatagramSize>;

// Plain statics: a library that holds this code and is unloaded must take them along.
std::mutex& ClassMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::u16string>& Classes() {
  static std::set<std::u16string> classes;
  return classes;
}

// Class names ignore the case of letters.
std::u16string ClassKey(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  return key;
}

template <typename Value>
void Store(Datagram& bytes, size_t at, Value value) {
  for (size_t i = 0; i < sizeof(Value); ++i) {
    bytes[at + i] = static_cast<unsigned char>(value >> (i * kByteBits));
  }
}

template <typename Value>
Value Load(const Datagram& bytes, size_t at) {
  Value value = 0;
  for (size_t i = 0; i < sizeof(Value); ++i) {
    value = static_cast<Value>(value | (static_cast<Value>(bytes[at + i]) << (i * kByteBits)));
  }
  return value;
}

bool SocketAddress(uint64_t id, sockaddr_un& address, std::string* path_out) {
  std::filesystem::path folder;
  if (EnsureHomeFolder(HomeFolder::kRuntime, &folder) != SystemError::kSuccess) return false;
  folder /= kWindowsFolder;
  if (CreatePrivateFolders(folder) != SystemError::kSuccess) return false;
  char name[2 * sizeof(uint64_t) + 1];
  std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(id));
  const std::string path = (folder / name).string();
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (path_out != nullptr) *path_out = path;
  return true;
}

uint64_t NewWindowId() {
  static std::atomic<uint32_t> counter{0};
  return (static_cast<uint64_t>(::getpid()) << kPidShift) | ++counter;
}

}  // namespace

std::unique_ptr<MessageWindow> MessageWindow::Create(std::u16string_view class_name) {
  if (class_name.empty()) return nullptr;
  {
    const std::lock_guard<std::mutex> lock(ClassMutex());
    if (!Classes().insert(ClassKey(class_name)).second) return nullptr;
  }
  const uint64_t id = NewWindowId();
  sockaddr_un address;
  std::string path;
  int fd = -1;
  if (SocketAddress(id, address, &path)) {
    fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());  // a window of a process that died with this id
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    UnregisterWindowClass(class_name);
    return nullptr;
  }
  return std::unique_ptr<MessageWindow>(new MessageWindow(id, fd, path));
}

MessageWindow::~MessageWindow() {
  if (fd_ >= 0) CloseAndDrain();
}

std::optional<WindowMessage> MessageWindow::Receive(int flags) {
  for (;;) {
    Datagram bytes{};
    const ssize_t n = ::recv(fd_, bytes.data(), bytes.size(), flags | MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) != kWindowDatagramSize || Load<uint32_t>(bytes, kReservedAt) != 0) {
      continue;
    }
    return WindowMessage{Load<uint32_t>(bytes, kNumberAt), Load<uint64_t>(bytes, kFirstAt),
                         Load<uint64_t>(bytes, kSecondAt)};
  }
}

std::optional<WindowMessage> MessageWindow::Wait() {
  if (fd_ < 0) return std::nullopt;
  return Receive(0);
}

uint32_t MessageWindow::CloseAndDrain() {
  if (fd_ < 0) return 0;
  ::unlink(path_.c_str());
  uint32_t drained = 0;
  while (Receive(MSG_DONTWAIT)) ++drained;
  ::close(fd_);
  fd_ = -1;
  return drained;
}

bool PostWindowMessage(uint64_t window_id, const WindowMessage& message) {
  sockaddr_un address;
  if (!SocketAddress(window_id, address, nullptr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  Datagram bytes{};
  Store(bytes, kNumberAt, message.number);
  Store(bytes, kFirstAt, message.first);
  Store(bytes, kSecondAt, message.second);
  const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  ::close(fd);
  return sent == static_cast<ssize_t>(bytes.size());
}

bool UnregisterWindowClass(std::u16string_view class_name) {
  const std::lock_guard<std::mutex> lock(ClassMutex());
  return Classes().erase(ClassKey(class_name)) > 0;
}

}  // namespace platform
