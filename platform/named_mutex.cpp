#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/home.h"
#include "platform/text/ascii.h"
#include "platform/text/utf.h"

namespace platform {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr char kLockFileSuffix[] = ".lock";
constexpr mode_t kLockFileMode = 0600;

// One per name in the process: threads of the process queue on the recursive mutex, and the
// holder of the outermost lock holds the file lock for the process.
struct NameLock {
  std::mutex guard;
  std::condition_variable released;
  std::thread::id holder;
  int fd = -1;
  int depth = 0;
  pid_t owner = 0;  // a forked child opens its own file, or it would share the parent's lock
};

// Names become file names: anything but letters, digits, '-' and '.' becomes '_'.
std::string FileNameOf(const std::u16string& name) {
  std::string out;
  for (const char c : Utf16ToUtf8(name)) {
    const bool plain = IsAsciiLetterOrDigit(c) || c == '-' || c == '.';
    out += plain ? c : '_';
  }
  return out + kLockFileSuffix;
}

// Never freed: a lock may be in use while the process ends.
NameLock* FindNameLock(const std::string& path) {
  static std::mutex* guard = new std::mutex;
  static auto* locks = new std::map<std::string, NameLock*>;
  std::lock_guard<std::mutex> hold(*guard);
  NameLock*& found = (*locks)[path];
  if (found == nullptr || found->owner != ::getpid()) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kLockFileMode);
    if (fd < 0) return nullptr;
    found = new NameLock;
    found->fd = fd;
    found->owner = ::getpid();
  }
  return found;
}

}  // namespace

struct NamedMutex::State {
  NameLock* lock = nullptr;
};

NamedMutex::NamedMutex(std::unique_ptr<State> state) : state_(std::move(state)) {}
NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::Open(const std::u16string& name) {
  std::filesystem::path folder;
  if (EnsureHomeFolder(HomeFolder::kState, &folder) != SystemError::kSuccess) return nullptr;
  NameLock* lock = FindNameLock((folder / FileNameOf(name)).string());
  if (lock == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  state->lock = lock;
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(state)));
}

bool NamedMutex::Lock(int32_t timeout_ms) {
  NameLock& lock = *state_->lock;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::thread::id self = std::this_thread::get_id();
  {
    std::unique_lock<std::mutex> hold(lock.guard);
    if (lock.depth > 0 && lock.holder == self) {
      ++lock.depth;
      return true;
    }
    if (!lock.released.wait_until(hold, deadline, [&] { return lock.depth == 0; })) return false;
    // Claimed for this thread; the file lock is taken without the guard, so that other
    // threads can time out meanwhile.
    lock.holder = self;
    lock.depth = 1;
  }
  while (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      std::lock_guard<std::mutex> hold(lock.guard);
      lock.depth = 0;
      lock.holder = std::thread::id();
      lock.released.notify_one();
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

void NamedMutex::Unlock() {
  NameLock& lock = *state_->lock;
  std::lock_guard<std::mutex> hold(lock.guard);
  if (--lock.depth > 0) return;
  ::flock(lock.fd, LOCK_UN);
  lock.holder = std::thread::id();
  lock.released.notify_one();
}

}  // namespace platform
